// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's AAX module: the seven module entry points and the effect description, built on
// our stand-in for the AAX interface. The processor and editor are the plug-in's shared code.

#include "standin/AAXStandIn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

#if defined(_WIN32)
 #define TESSAPHONE_AAX_EXPORT extern "C" __declspec(dllexport)
#else
 #define TESSAPHONE_AAX_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

namespace aax = tessaphone::aax;

static_assert (JucePlugin_AAXCategory == aax::categorySoundField, "the build's AAX category is the sound-field category");

namespace
{
// Objects of this module that are alive: processors (the description's temporary one included),
// parameter objects and windows. The module can be unloaded only when none is left.
std::atomic<int> liveObjects { 0 };

// The framework runs while the host has the module started, and while any object of the module
// lives (each holds its own share).
std::mutex startupLock;
int startupCount = 0;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> startedFramework;

struct LiveObject
{
    LiveObject() noexcept { ++liveObjects; }
    ~LiveObject() { --liveObjects; }
    LiveObject (const LiveObject&) = delete;
    LiveObject& operator= (const LiveObject&) = delete;
};

// A processor as an AAX host gets it: created through the plug-in's factory, marked as running
// in the AAX adapter.
std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

//==============================================================================
class GUI;

// The effect's parameter object. It knows the windows open on it: released first, it closes
// their editors before its processor goes, so that no editor outlives the processor it shows.
class Parameters final : public aax::EffectParameters
{
public:
    Parameters() : processor (createProcessor()) {}

    void release() override { delete this; }
    const char* getEffectName() const override { return name.toRawUTF8(); }
    int getNumParameters() const override { return processor->getParameters().size(); }

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    void attach (GUI& gui) { windows.push_back (&gui); }
    void detach (GUI& gui) { windows.erase (std::remove (windows.begin(), windows.end(), &gui), windows.end()); }

private:
    ~Parameters();

    juce::ScopedJuceInitialiser_GUI framework;
    LiveObject live;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::String name { processor->getName() };
    std::vector<GUI*> windows; // open on this object; all calls come on the host's GUI thread
};

// A window: opened for one parameter object at a time, with an editor of its own. Two windows
// on one parameter object each show their own editor, as the processor's editors share nothing
// but the parameter tree.
class GUI final : public aax::EffectGUI
{
public:
    void release() override { delete this; }

    aax::Result open (aax::EffectParameters* parameters) override
    {
        if (parameters == nullptr)
            return aax::errorNullObject;

        close();
        // Every parameter object handed to this module's windows was made by this module.
        auto& owner = *static_cast<Parameters*> (parameters);
        auto& processor = owner.getProcessor();

        // The first editor is the processor's active one, as the framework's own adapters make
        // it; a further window gets a separate editor, which it alone owns.
        editor.reset (processor.getActiveEditor() == nullptr ? processor.createEditorIfNeeded() : processor.createEditor());
        if (editor == nullptr)
            return aax::errorNullObject;

        shown = &owner;
        shown->attach (*this);
        return aax::success;
    }

    aax::Result getViewSize (int* width, int* height) const override
    {
        if (width == nullptr || height == nullptr || editor == nullptr)
            return aax::errorNullObject;

        *width = editor->getWidth();
        *height = editor->getHeight();
        return aax::success;
    }

    void close() override
    {
        editor.reset();
        if (shown != nullptr)
            shown->detach (*this);
        shown = nullptr;
    }

    // The parameter object is going: the editor goes first, the window stays, empty.
    void parametersReleased()
    {
        editor.reset();
        shown = nullptr;
    }

private:
    ~GUI() { close(); }

    juce::ScopedJuceInitialiser_GUI framework;
    LiveObject live;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Parameters* shown = nullptr;
};

Parameters::~Parameters()
{
    for (auto* gui : std::exchange (windows, {}))
        gui->parametersReleased();
}

aax::EffectParameters* createEffectParameters() { return new Parameters(); }
aax::EffectGUI* createEffectGUI() { return new GUI(); }

//==============================================================================
// The stem formats that a host may offer on the main buses, with the framework's channel sets.
struct StemFormatEntry
{
    aax::StemFormat format;
    juce::AudioChannelSet set;
};

const std::array<StemFormatEntry, aax::numStemFormats>& stemFormats()
{
    using S = aax::StemFormat;
    using C = juce::AudioChannelSet;

    static const std::array<StemFormatEntry, aax::numStemFormats> table { {
        { S::mono, C::mono() },
        { S::stereo, C::stereo() },
        { S::lcr, C::createLCR() },
        { S::lcrs, C::createLCRS() },
        { S::quad, C::quadraphonic() },
        { S::surround50, C::create5point0() },
        { S::surround51, C::create5point1() },
        { S::surround60, C::create6point0() },
        { S::surround61, C::create6point1() },
        { S::surround70, C::create7point0() },
        { S::surround71, C::create7point1() },
        { S::surround70Sdds, C::create7point0SDDS() },
        { S::surround71Sdds, C::create7point1SDDS() },
        { S::surround702, C::create7point0point2() },
        { S::surround712, C::create7point1point2() },
        { S::ambisonics1, C::ambisonic (1) },
        { S::ambisonics2, C::ambisonic (2) },
        { S::ambisonics3, C::ambisonic (3) },
    } };

    return table;
}

aax::Result check (aax::Result result, aax::Result& first)
{
    if (result != aax::success && first == aax::success)
        first = result;
    return result;
}

// One component: the effect offered for one main input / main output pairing.
aax::Result describeComponent (aax::EffectDescriptor& effect, const juce::AudioProcessor& processor,
                               const StemFormatEntry& input, const StemFormatEntry& output)
{
    auto* component = effect.newComponentDescriptor();
    if (component == nullptr)
        return aax::errorNullObject;

    auto* properties = component->newPropertyMap();
    if (properties == nullptr)
        return aax::errorNullObject;

    aax::Result result = aax::success;
    auto add = [&] (aax::Property property, juce::int64 value) { check (properties->addProperty (property, (aax::PropertyValue) value), result); };

    add (aax::Property::manufacturerId, JucePlugin_AAXManufacturerCode);
    add (aax::Property::productId, JucePlugin_AAXProductId);
    add (aax::Property::canBypass, JucePlugin_AAXDisableBypass ? 0 : 1);
    add (aax::Property::inputStemFormat, (int) input.format);
    add (aax::Property::outputStemFormat, (int) output.format);
    // The framework's rule: 'jcaa' / 'jyaa' + 256 x input layout number + output layout number.
    add (aax::Property::plugInIdNative, processor.getAAXPluginIDForMainBusConfig (input.set, output.set, false));
    add (aax::Property::plugInIdAudioSuite, processor.getAAXPluginIDForMainBusConfig (input.set, output.set, true));
    add (aax::Property::multiMonoSupport, JucePlugin_AAXDisableMultiMono ? 0 : 1);

    check (component->setProperties (properties), result);
    check (effect.addComponent (component), result);
    return result;
}

aax::Result describeEffect (aax::Collection& collection)
{
    juce::ScopedJuceInitialiser_GUI framework;

    auto* effect = collection.newDescriptor();
    if (effect == nullptr)
        return aax::errorNullObject;

    aax::Result result = aax::success;

    {
        // A temporary processor, only to ask which bus layouts it accepts.
        LiveObject live;
        const auto processor = createProcessor();

        auto names = processor->getAlternateDisplayNames();
        names.insert (0, JucePlugin_Name);
        for (const auto& name : names)
            check (effect->addName (name.toRawUTF8()), result);

        check (effect->addCategory (JucePlugin_AAXCategory), result);
        check (effect->addProcPtr ((void*) &createEffectGUI, aax::ProcPtr::createEffectGUI), result);
        check (effect->addProcPtr ((void*) &createEffectParameters, aax::ProcPtr::createEffectParameters), result);

        for (const auto& input : stemFormats())
            for (const auto& output : stemFormats())
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (input.set);
                layout.outputBuses.add (output.set);

                if (processor->checkBusesLayoutSupported (layout))
                    check (describeComponent (*effect, *processor, input, output), result);
            }
    }

    check (collection.addEffect (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), effect), result);
    check (collection.setManufacturerName (JucePlugin_Manufacturer), result);
    check (collection.addPackageName (JucePlugin_Desc), result);
    check (collection.addPackageName (JucePlugin_Name), result);
    check (collection.setPackageVersion (JucePlugin_VersionCode), result);
    return result;
}
} // namespace

//==============================================================================
TESSAPHONE_AAX_EXPORT aax::Result ACFStartup (void*)
{
    const std::lock_guard<std::mutex> lock (startupLock);
    if (startupCount++ == 0)
        startedFramework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    return aax::success;
}

TESSAPHONE_AAX_EXPORT aax::Result ACFShutdown (void*)
{
    const std::lock_guard<std::mutex> lock (startupLock);
    if (startupCount == 0)
        return aax::errorNotStarted;

    if (--startupCount == 0)
        startedFramework.reset();
    return aax::success;
}

TESSAPHONE_AAX_EXPORT aax::Result ACFGetSDKVersion (std::uint64_t* version)
{
    if (version == nullptr)
        return aax::errorNullObject;

    *version = aax::interfaceVersion;
    return aax::success;
}

TESSAPHONE_AAX_EXPORT aax::Result ACFRegisterPlugin (void*, aax::Collection* collection)
{
    if (collection == nullptr)
        return aax::errorNullObject;

    return describeEffect (*collection);
}

// The effect's objects are all reached through its description; the module registers no other
// components or classes.
TESSAPHONE_AAX_EXPORT aax::Result ACFRegisterComponent (void*, std::uint32_t, aax::ComponentRegistration* registration)
{
    if (registration != nullptr)
        *registration = {};
    return aax::errorNoMoreComponents;
}

TESSAPHONE_AAX_EXPORT aax::Result ACFGetClassFactory (void*, aax::TypeID, aax::ClassFactoryFunction* factory)
{
    if (factory == nullptr)
        return aax::errorNullObject;

    *factory = nullptr;
    return aax::errorUnknownClass;
}

TESSAPHONE_AAX_EXPORT aax::Result ACFCanUnloadNow (void*)
{
    return liveObjects.load() == 0 ? aax::success : aax::busy;
}
