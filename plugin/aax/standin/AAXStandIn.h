// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Our own stand-in for the AAX platform interface, which is not available to this project: the
// seven module entry points, the description interfaces through which a module describes its
// effect to a host, and the values such a description uses. Written from what the converter's
// AAX module needs; the module implements the entry points, a host (or a test acting as one)
// implements the description interfaces and includes this header as well.
//
// Ownership: every object that a `new...` call returns belongs to the host. Strings passed to
// the host are only valid during the call.

#include <cstdint>

namespace tessaphone::aax
{
using Result = std::int32_t;
using TypeID = std::uint32_t;
using PropertyValue = std::int32_t;

// Result codes of the entry points and the description calls.
inline constexpr Result success = 0;
inline constexpr Result busy = 1;                   // ACFCanUnloadNow: the module still has live objects
inline constexpr Result errorNullObject = -1;       // a required object or pointer was null
inline constexpr Result errorNotStarted = -2;       // ACFShutdown without a matching ACFStartup
inline constexpr Result errorNoMoreComponents = -3; // ACFRegisterComponent past the last component
inline constexpr Result errorUnknownClass = -4;     // ACFGetClassFactory for a class the module lacks

// A four-character code read as a big-endian 32-bit number: fourCC ("Manu") == 0x4D616E75.
constexpr TypeID fourCC (const char (&code)[5]) noexcept
{
    return (TypeID) (unsigned char) code[0] << 24 | (TypeID) (unsigned char) code[1] << 16
        | (TypeID) (unsigned char) code[2] << 8 | (TypeID) (unsigned char) code[3];
}

// The interface version this layer stands in for (2.3.2), as major << 32 | minor << 16 | revision.
inline constexpr std::uint64_t interfaceVersion = (2ull << 32) | (3ull << 16) | 2ull;

// Stem formats (channel layouts of a main bus). Each value is also the layout's number in the
// plug-in ID rule (native ID = 'jcaa' + 256 x input number + output number).
enum class StemFormat : std::int32_t
{
    none = 0,
    mono = 1,
    stereo = 2,
    lcr = 3,
    lcrs = 4,
    quad = 5,
    surround50 = 6,
    surround51 = 7,
    surround60 = 8,
    surround61 = 9,
    surround70 = 10, // 7.0 in DTS order
    surround71 = 11, // 7.1 in DTS order
    surround70Sdds = 12,
    surround71Sdds = 13,
    surround702 = 14,
    surround712 = 15,
    ambisonics1 = 16, // first order, ACN
    ambisonics2 = 17, // second order, ACN
    ambisonics3 = 18  // third order, ACN
};

inline constexpr int numStemFormats = 18; // mono to ambisonics3; none is not a format of its own

constexpr int channelCount (StemFormat format) noexcept
{
    constexpr int counts[] = { 0, 1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8, 7, 8, 9, 10, 4, 9, 16 };
    const auto index = (int) format;
    return index >= 0 && index <= numStemFormats ? counts[index] : 0;
}

// Effect categories (bit fields).
inline constexpr std::uint32_t categorySoundField = 0x200;

// Properties of a component (one main input / main output pairing of the effect).
enum class Property : std::int32_t
{
    manufacturerId = 1,
    productId = 2,
    plugInIdNative = 3,
    plugInIdAudioSuite = 4,
    inputStemFormat = 5,
    outputStemFormat = 6,
    canBypass = 7,
    multiMonoSupport = 8
};

// Kinds of the factory functions that an effect description registers.
enum class ProcPtr : std::int32_t
{
    createEffectParameters = 1,
    createEffectGUI = 2
};

// Kinds of resource files an effect description may name.
enum class ResourceType : std::int32_t
{
    pageTable = 1
};

// What the factory functions create: objects that the host releases when done with them.
class EffectObject
{
public:
    virtual void release() = 0;

protected:
    ~EffectObject() = default;
};

// The effect's parameter object: it owns one instance of the effect.
class EffectParameters : public EffectObject
{
public:
    virtual const char* getEffectName() const = 0;
    virtual int getNumParameters() const = 0;

protected:
    ~EffectParameters() = default;
};

// The effect's window: opened for one parameter object at a time. Several windows may be open on
// one parameter object; releasing the parameter object closes the windows open on it.
class EffectGUI : public EffectObject
{
public:
    // Creates an editor of the effect for the parameter object (closing what the window showed
    // before); errorNullObject without one.
    virtual Result open (EffectParameters* parameters) = 0;
    virtual Result getViewSize (int* width, int* height) const = 0;
    virtual void close() = 0;

protected:
    ~EffectGUI() = default;
};

using CreateEffectParametersFunction = EffectParameters* (*) ();
using CreateEffectGUIFunction = EffectGUI* (*) ();

//==============================================================================
// Description interfaces, implemented by the host.

class PropertyMap
{
public:
    virtual Result addProperty (Property property, PropertyValue value) = 0;

protected:
    ~PropertyMap() = default;
};

class ComponentDescriptor
{
public:
    virtual PropertyMap* newPropertyMap() = 0;
    // The properties under which this component is offered.
    virtual Result setProperties (PropertyMap* properties) = 0;

protected:
    ~ComponentDescriptor() = default;
};

class EffectDescriptor
{
public:
    virtual Result addName (const char* name) = 0;
    virtual Result addCategory (std::uint32_t category) = 0;
    virtual Result addProcPtr (void* function, ProcPtr kind) = 0;
    virtual Result addResourceInfo (ResourceType type, const char* fileName) = 0;
    virtual Result addMeterDescription (TypeID meterId, const char* name) = 0;
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual Result addComponent (ComponentDescriptor* component) = 0;

protected:
    ~EffectDescriptor() = default;
};

class Collection
{
public:
    virtual EffectDescriptor* newDescriptor() = 0;
    virtual Result addEffect (const char* effectIdentifier, EffectDescriptor* effect) = 0;
    virtual Result setManufacturerName (const char* name) = 0;
    virtual Result addPackageName (const char* name) = 0;
    virtual Result setPackageVersion (std::uint32_t version) = 0;

protected:
    ~Collection() = default;
};

//==============================================================================
// Module entry points. `host` is the host's context; the module keeps no reference to it.
//
// ACFStartup / ACFShutdown   start and stop the module (counted; the last shutdown stops it).
// ACFGetSDKVersion           the interface version the module was built against.
// ACFRegisterPlugin          describes the module's effect into the host's collection.
// ACFRegisterComponent       component registrations beyond the effect description, by index.
// ACFGetClassFactory         factories of classes registered through ACFRegisterComponent.
// ACFCanUnloadNow            success when no object created by the module is alive, else busy.

struct ComponentRegistration
{
    TypeID classId;
    const char* name;
};

using ClassFactoryFunction = void* (*) ();

using ACFStartupFunction = Result (*) (void* host);
using ACFShutdownFunction = Result (*) (void* host);
using ACFGetSDKVersionFunction = Result (*) (std::uint64_t* version);
using ACFRegisterPluginFunction = Result (*) (void* host, Collection* collection);
using ACFRegisterComponentFunction = Result (*) (void* host, std::uint32_t index, ComponentRegistration* registration);
using ACFGetClassFactoryFunction = Result (*) (void* host, TypeID classId, ClassFactoryFunction* factory);
using ACFCanUnloadNowFunction = Result (*) (void* host);
} // namespace tessaphone::aax
