// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a host brings to a VST3 module, through the SDK's interface headers alone: the module
// entered and its factory, the objects the host hands over (a state stream, parameter changes),
// an instance of the audio component run block by block, and the edit controller's parameter
// IDs. Shared by the host-side processing tests of both plug-ins.

#include "LoadedModule.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace test::vst3
{
using namespace Steinberg;

using ClassId = std::array<unsigned char, 16>;

// A class ID of four words as the module lays it out: a Windows module lays the first two
// COM-compatibly (the first word, then two half-words, little-endian), Linux every word
// big-endian (see Vst3FactoryTest.cpp).
constexpr ClassId classId (std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3)
{
    const auto byte = [] (std::uint32_t word, int shift) { return (unsigned char) ((word >> shift) & 0xff); };
#if defined(_WIN32)
    return
    {
        byte (w0, 0), byte (w0, 8), byte (w0, 16), byte (w0, 24), byte (w1, 16), byte (w1, 24), byte (w1, 0), byte (w1, 8),
#else
    return { byte (w0, 24), byte (w0, 16), byte (w0, 8), byte (w0, 0), byte (w1, 24), byte (w1, 16), byte (w1, 8), byte (w1, 0),
#endif
            byte (w2, 24), byte (w2, 16), byte (w2, 8), byte (w2, 0), byte (w3, 24), byte (w3, 16), byte (w3, 8), byte (w3, 0)
    };
}

inline const char* asTuid (const ClassId& id) { return reinterpret_cast<const char*> (id.data()); }

inline bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The module loaded, entered as hosts enter it, and its factory: InitDll and ExitDll in a
// Windows DLL; ModuleEntry (given the module's handle) and ModuleExit in a Linux shared object.
// The module stays loaded, as in most hosts: its framework keeps threads until exit.
class Module
{
public:
    explicit Module (const char* path) : module (path)
    {
        if (! module.isLoaded())
            return;

#if defined(_WIN32)
        auto* entry = module.function<bool (*)()> ("InitDll");
        entered = entry != nullptr && entry();
#else
        auto* entry = module.function<bool (*) (void*)> ("ModuleEntry");
        entered = entry != nullptr && entry (module.nativeHandle());
#endif
        if (auto* getFactory = module.function<IPluginFactory* (*) ()> ("GetPluginFactory"))
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
#if defined(_WIN32)
        if (auto* exit = module.function<bool (*)()> ("ExitDll"))
            exit();
#else
        if (auto* exit = module.function<bool (*)()> ("ModuleExit"))
            exit();
#endif
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    LoadedModule module;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// Objects the host hands to the module live on the test's stack: counting is not needed.
template <typename Interface>
class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameId (iid, FUnknown_iid) || sameId (iid, interfaceId()))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    static const char* interfaceId();
};

template <>
inline const char* HostObject<IBStream>::interfaceId()
{
    return IBStream_iid;
}
template <>
inline const char* HostObject<Vst::IParamValueQueue>::interfaceId()
{
    return Vst::IParamValueQueue_iid;
}
template <>
inline const char* HostObject<Vst::IParameterChanges>::interfaceId()
{
    return Vst::IParameterChanges_iid;
}

// A host's state stream: bytes in memory.
class MemoryStream final : public HostObject<IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> content) : bytes (std::move (content)) {}

    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        const auto available = (int32) std::min<std::size_t> ((std::size_t) std::max (count, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (std::size_t) available);
        position += (std::size_t) available;
        if (done != nullptr)
            *done = available;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
        if (count < 0)
            return kInvalidArgument;
        if (position + (std::size_t) count > bytes.size())
            bytes.resize (position + (std::size_t) count);
        std::memcpy (bytes.data() + position, buffer, (std::size_t) count);
        position += (std::size_t) count;
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                      : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kInvalidArgument;
        position = (std::size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

    std::vector<char> bytes;

private:
    std::size_t position = 0;
};

// One parameter change at the start of a block.
class SinglePointQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    SinglePointQueue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& valueOut) override
    {
        if (index != 0)
            return kInvalidArgument;
        offset = 0;
        valueOut = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

class Changes final : public HostObject<Vst::IParameterChanges>
{
public:
    explicit Changes (SinglePointQueue* queueIn) : queue (queueIn) {}

    int32 PLUGIN_API getParameterCount() override { return queue != nullptr ? 1 : 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 0 ? queue : nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    SinglePointQueue* queue;
};

inline std::string fromUtf16 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 0x80 ? (char) *text : '?';
    return result;
}

// One call of process with the given buffers (null where the host passes none).
inline tresult processCall (Vst::IAudioProcessor* processor, std::vector<float*> in, std::vector<float*> out, int numSamples,
                            Vst::IParameterChanges* changes, bool withBuses = true)
{
    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = (int32) in.size();
    inBus.channelBuffers32 = in.data();
    outBus.numChannels = (int32) out.size();
    outBus.channelBuffers32 = out.data();

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = withBuses ? 1 : 0;
    data.numOutputs = withBuses ? 1 : 0;
    data.inputs = withBuses ? &inBus : nullptr;
    data.outputs = withBuses ? &outBus : nullptr;
    data.inputParameterChanges = changes;
    return processor->process (data);
}

// One instance of an audio component: created and initialised; then arranged and started as
// the caller asks.
class Instance
{
public:
    Instance (IPluginFactory* factory, const ClassId& componentId)
    {
        void* created = nullptr;
        if (factory->createInstance (asTuid (componentId), Vst::IComponent_iid, &created) != kResultOk)
            return;
        component = static_cast<Vst::IComponent*> (created);
        if (component->initialize (nullptr) != kResultOk)
            return;

        void* queried = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor_iid, &queried) != kResultOk)
            return;
        processor = static_cast<Vst::IAudioProcessor*> (queried);
    }

    ~Instance()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool arrange (Vst::SpeakerArrangement in, Vst::SpeakerArrangement out)
    {
        return processor != nullptr && processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
    }

    // Main buses on, processing set up for 32-bit blocks of `blockSize` at `rate`, active and
    // processing.
    bool start (int blockSize, double rate)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
        if (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
            || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
            || processor->canProcessSampleSize (Vst::kSample32) != kResultTrue || processor->setupProcessing (setup) != kResultOk
            || component->setActive (true) != kResultOk)
            return false;
        active = true;
        processor->setProcessing (true);
        return true;
    }

    // Processes one block of the inputs' length into the outputs.
    tresult process (std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs, Vst::IParameterChanges* changes)
    {
        std::vector<float*> in, out;
        for (auto& channel : inputs)
            in.push_back (channel.data());
        for (auto& channel : outputs)
            out.push_back (channel.data());
        return processCall (processor, in, out, inputs.empty() ? 0 : (int) inputs[0].size(), changes);
    }

    std::vector<char> state()
    {
        MemoryStream stream;
        return component->getState (&stream) == kResultOk ? stream.bytes : std::vector<char> {};
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool active = false;
};

// An audio component with its edit controller, initialised and connected to each other as hosts
// connect the two: the controller learns the parameters and programs from the component.
class ConnectedController
{
public:
    ConnectedController (IPluginFactory* factory, const ClassId& componentId, const ClassId& controllerId)
        : component (factory, componentId)
    {
        void* created = nullptr;
        if (component.component == nullptr
            || factory->createInstance (asTuid (controllerId), Vst::IEditController_iid, &created) != kResultOk)
            return;
        controller = static_cast<Vst::IEditController*> (created);
        controller->initialize (nullptr);

        void* point = nullptr;
        if (component.component->queryInterface (Vst::IConnectionPoint_iid, &point) == kResultOk)
            fromComponent = static_cast<Vst::IConnectionPoint*> (point);
        if (controller->queryInterface (Vst::IConnectionPoint_iid, &point) == kResultOk)
            fromController = static_cast<Vst::IConnectionPoint*> (point);
        if (isConnected())
        {
            fromComponent->connect (fromController);
            fromController->connect (fromComponent);
        }
    }

    ~ConnectedController()
    {
        if (isConnected())
        {
            fromController->disconnect (fromComponent);
            fromComponent->disconnect (fromController);
        }
        if (fromComponent != nullptr)
            fromComponent->release();
        if (fromController != nullptr)
            fromController->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
    }

    ConnectedController (const ConnectedController&) = delete;
    ConnectedController& operator= (const ConnectedController&) = delete;

    bool isConnected() const { return fromComponent != nullptr && fromController != nullptr; }

    Instance component;
    Vst::IEditController* controller = nullptr;

private:
    Vst::IConnectionPoint* fromComponent = nullptr;
    Vst::IConnectionPoint* fromController = nullptr;
};

// The ID the edit controller gives the parameter with this title.
inline Vst::ParamID parameterId (IPluginFactory* factory, const ClassId& componentId, const ClassId& controllerId, const char* title)
{
    ConnectedController pair (factory, componentId, controllerId);
    if (! pair.isConnected())
        return Vst::kNoParamId;

    auto id = Vst::kNoParamId;
    for (int32 i = 0; i < pair.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (pair.controller->getParameterInfo (i, info) == kResultOk && fromUtf16 (info.title) == title)
            id = info.id;
    }
    return id;
}

// What a validator's unit and program scan reads from the edit controller, through IUnitInfo as
// hosts read it: every unit with its name, every program list with its name and programs, and
// every program's name. The names read, and a line for each that is empty or cannot be read.
struct ProgramScan
{
    int units = 0, programLists = 0, programs = 0;
    std::vector<std::string> names, problems;
};

inline ProgramScan scanUnitsAndPrograms (IPluginFactory* factory, const ClassId& componentId, const ClassId& controllerId)
{
    ProgramScan scan;
    ConnectedController pair (factory, componentId, controllerId);
    if (! pair.isConnected())
    {
        scan.problems.push_back ("no component and edit controller connected to each other");
        return scan;
    }
    auto* controller = pair.controller;

    void* found = nullptr;
    if (controller->queryInterface (Vst::IUnitInfo_iid, &found) == kResultOk)
    {
        auto* units = static_cast<Vst::IUnitInfo*> (found);
        const auto named = [&scan] (const Vst::String128 name, const std::string& what) {
            const auto text = fromUtf16 (name);
            scan.names.push_back (text);
            if (text.empty())
                scan.problems.push_back (what + " has no name");
        };

        scan.units = units->getUnitCount();
        for (int32 u = 0; u < scan.units; ++u)
        {
            Vst::UnitInfo info {};
            if (units->getUnitInfo (u, info) != kResultOk)
                scan.problems.push_back ("unit " + std::to_string (u) + " cannot be read");
            else
                named (info.name, "unit " + std::to_string (u));
        }

        scan.programLists = units->getProgramListCount();
        for (int32 l = 0; l < scan.programLists; ++l)
        {
            Vst::ProgramListInfo list {};
            const auto listName = "program list " + std::to_string (l);
            if (units->getProgramListInfo (l, list) != kResultOk)
            {
                scan.problems.push_back (listName + " cannot be read");
                continue;
            }
            named (list.name, listName);
            for (int32 p = 0; p < list.programCount; ++p)
            {
                ++scan.programs;
                Vst::String128 name {};
                if (units->getProgramName (list.id, p, name) != kResultOk)
                    scan.problems.push_back (listName + ", program " + std::to_string (p) + " cannot be read");
                else
                    named (name, listName + ", program " + std::to_string (p));
            }
        }
        units->release();
    }
    return scan;
}
} // namespace test::vst3
