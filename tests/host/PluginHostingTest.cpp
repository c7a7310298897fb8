// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the built VST3 and LV2 bundles through the framework's plug-in hosting, as a host does,
// and checks what a host sees: identity, parameters, bus layouts, audio and saved state.

#include "AllocationCounter.h"
#include "ExpectedIdentity.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <lilv/lilv.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
enum class Format
{
    vst3,
    lv2
};

void PrintTo (Format format, std::ostream* os) { *os << (format == Format::vst3 ? "VST3" : "LV2"); }

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

const juce::File vst3Bundle { TESSAPHONE_VST3_BUNDLE };
const juce::File lv2Bundle { TESSAPHONE_LV2_BUNDLE };

// The hosting formats live from the first test to the end of the run, inside the framework's
// lifetime (the test program's main starts and stops the framework around the run).
class HostFormats : public testing::Environment
{
public:
    static juce::AudioPluginFormat& get (Format format)
    {
        auto& slot = format == Format::vst3 ? vst3 : lv2;
        if (slot == nullptr)
        {
            if (format == Format::vst3)
                slot = std::make_unique<juce::VST3PluginFormat>();
            else
                slot = std::make_unique<juce::LV2PluginFormat>();
        }
        return *slot;
    }

    void TearDown() override
    {
        vst3.reset();
        lv2.reset();
    }

private:
    static inline std::unique_ptr<juce::AudioPluginFormat> vst3, lv2;
};

[[maybe_unused]] auto* const hostFormats = testing::AddGlobalTestEnvironment (new HostFormats);

juce::OwnedArray<juce::PluginDescription> findPlugins (Format format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    auto& pluginFormat = HostFormats::get (format);

    if (format == Format::vst3)
    {
        pluginFormat.findAllTypesForFile (found, vst3Bundle.getFullPathName());
    }
    else
    {
        // An LV2 host scans folders of bundles (once), then asks for a plug-in by its URI.
        static const bool scanned = [&] {
            pluginFormat.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()), false, false);
            return true;
        }();
        juce::ignoreUnused (scanned);
        pluginFormat.findAllTypesForFile (found, expected::lv2Uri);
    }

    return found;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (Format format)
{
    const auto found = findPlugins (format);
    if (found.size() != 1)
        return {};

    juce::String error;
    auto instance = HostFormats::get (format).createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// The plug-in's own parameters: everything but a bypass parameter that a wrapper adds.
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            result.push_back (parameter);
    return result;
}

const expected::Parameter& expectedParameter (const char* id)
{
    for (const auto& parameter : expected::parameters())
        if (juce::String (parameter.id) == id)
            return parameter;
    throw std::logic_error ("no such parameter");
}

float normalised (const expected::Parameter& parameter, float value)
{
    return (value - parameter.minimum) / (parameter.maximum - parameter.minimum);
}

// The ID under which a host stores a parameter. VST3: the number that the framework derives from
// the ID string (a 31-based string hash with the top bit cleared). LV2: the parameter's URI.
juce::String expectedHostId (Format format, const char* id)
{
    if (format == Format::lv2)
        return juce::String ("des:") + expected::lv2Uri + ":" + id;

    std::uint32_t hash = 0;
    for (auto* c = id; *c != 0; ++c)
        hash = 31u * hash + (unsigned char) *c;
    return juce::String (hash & 0x7fffffffu);
}

juce::String hostId (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::AudioPluginInstance::HostedParameter*> (&parameter))
        return hosted->getParameterID();
    return {};
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, Format format, const char* id)
{
    for (auto* parameter : ownParameters (plugin))
        if (hostId (*parameter) == expectedHostId (format, id))
            return parameter;
    return nullptr;
}

void setParameter (juce::AudioPluginInstance& plugin, Format format, const char* id, float value)
{
    auto* parameter = findParameter (plugin, format, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised (expectedParameter (id), value));
}

void processBlocks (juce::AudioPluginInstance& plugin, int numBlocks)
{
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

//==============================================================================
// The plug-in's own blob inside a host's saved state: "VC2!", a 32-bit little-endian length and
// the XML text of the parameter tree.
std::unique_ptr<juce::XmlElement> parseBlob (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();

    for (size_t at = 0; at + 8 <= size; ++at)
    {
        if (std::memcmp (bytes + at, "VC2!", 4) != 0)
            continue;

        const auto* p = reinterpret_cast<const unsigned char*> (bytes + at + 4);
        const auto length = (size_t) p[0] | (size_t) p[1] << 8 | (size_t) p[2] << 16 | (size_t) p[3] << 24;
        if (at + 8 + length > size)
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes + at + 8, (int) length));
    }

    return {};
}

std::unique_ptr<juce::XmlElement> pluginState (Format format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock blob;

    if (format == Format::vst3)
    {
        // The framework's VST3 host keeps the component's and the controller's streams, base64,
        // in an XML document behind the same 8-byte header.
        if (hostState.getSize() <= 8)
            return {};
        auto outer = juce::parseXML (juce::String::fromUTF8 ((const char*) hostState.getData() + 8,
                                                             (int) hostState.getSize() - 8));
        auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};
        blob.fromBase64Encoding (component->getAllSubText());
    }
    else
    {
        // An LV2 state in Turtle; the plug-in's blob is a base64 string property.
        const auto text = hostState.toString();
        const auto key = text.indexOf ("StateString>");
        auto start = key < 0 ? -1 : text.indexOfChar (key, '"');
        if (start < 0)
            return {};
        while (start < text.length() && text[start] == '"')
            ++start;
        const auto close = text.indexOfChar (start, '"');
        if (close < 0)
            return {};
        blob.fromBase64Encoding (text.substring (start, close));
    }

    return parseBlob (blob);
}

std::map<juce::String, double> storedValues (const juce::XmlElement& state)
{
    std::map<juce::String, double> values;
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return values;
}

std::unique_ptr<juce::XmlElement> savedPluginState (juce::AudioPluginInstance& plugin, Format format)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return pluginState (format, hostState);
}

//==============================================================================
class HostedPlugin : public testing::TestWithParam<Format>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);

TEST_P (HostedPlugin, IsFoundUnderItsIdentity)
{
    const auto found = findPlugins (GetParam());
    ASSERT_EQ (found.size(), 1);

    const auto& description = *found[0];
    EXPECT_EQ (description.name, expected::pluginName);
    EXPECT_EQ (description.manufacturerName, expected::vendor);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 9);
    EXPECT_EQ (description.numOutputChannels, 9);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, expected::version);
        EXPECT_EQ (description.category, expected::vst3Subcategories);
        EXPECT_EQ (description.pluginFormatName, "VST3");
    }
    else
    {
        EXPECT_EQ (description.fileOrIdentifier, expected::lv2Uri);
        EXPECT_EQ (description.pluginFormatName, "LV2");
    }

    auto plugin = instantiate (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), expected::pluginName);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 9);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 9);
}

// The framework's LV2 host carries no version; LV2 hosts read it from the bundle's description.
TEST (HostedPluginLV2, BundleDescribesTheVersion)
{
    auto* world = lilv_world_new();
    auto* bundle = lilv_new_file_uri (world, nullptr, (lv2Bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (world, bundle);

    auto* uri = lilv_new_uri (world, expected::lv2Uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    ASSERT_NE (plugin, nullptr);

    auto* name = lilv_plugin_get_name (plugin);
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name), expected::pluginName);

    // The release is a node of its own that carries the revision.
    auto* releaseProperty = lilv_new_uri (world, "http://usefulinc.com/ns/doap#release");
    auto* revisionProperty = lilv_new_uri (world, "http://usefulinc.com/ns/doap#revision");
    auto* releases = lilv_plugin_get_value (plugin, releaseProperty);
    ASSERT_EQ (lilv_nodes_size (releases), 1u);
    auto* revision = lilv_world_get (world, lilv_nodes_get_first (releases), revisionProperty, nullptr);
    ASSERT_NE (revision, nullptr);
    EXPECT_STREQ (lilv_node_as_string (revision), expected::version);

    lilv_nodes_free (releases);
    for (auto* node : { name, revision, revisionProperty, releaseProperty, uri, bundle })
        lilv_node_free (node);
    lilv_world_free (world);
}

TEST_P (HostedPlugin, ShowsTheSixteenParameters)
{
    const auto format = GetParam();
    auto plugin = instantiate (format);
    ASSERT_NE (plugin, nullptr);

    const auto parameters = ownParameters (*plugin);
    ASSERT_EQ (parameters.size(), expected::parameters().size());

    // Besides its own, a host may see only the wrapper's bypass parameter.
    EXPECT_EQ ((size_t) plugin->getParameters().size(), parameters.size() + (plugin->getBypassParameter() != nullptr ? 1 : 0));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& want = expected::parameters()[i];
        SCOPED_TRACE (want.id);

        // VST3 keeps the plug-in's order; the framework's LV2 host sorts by URI.
        if (format == Format::vst3)
        {
            EXPECT_EQ (hostId (*parameters[i]), expectedHostId (format, want.id));
        }

        auto* found = findParameter (*plugin, format, want.id);
        ASSERT_NE (found, nullptr);
        auto& parameter = *found;

        EXPECT_EQ (parameter.getName (1024), want.name);
        EXPECT_NEAR (parameter.getDefaultValue(), normalised (want, want.defaultValue), 1e-6);
        EXPECT_NEAR (parameter.getValue(), normalised (want, want.defaultValue), 1e-6);

        // The framework's LV2 host reports no labels.
        if (format == Format::vst3)
        {
            EXPECT_EQ (parameter.getLabel(), want.label);
        }

        switch (want.kind)
        {
            case expected::Kind::floating:
                EXPECT_FALSE (parameter.isDiscrete());
                break;
            case expected::Kind::choice:
                EXPECT_TRUE (parameter.isDiscrete());
                EXPECT_FALSE (parameter.isBoolean());
                EXPECT_EQ ((size_t) parameter.getNumSteps(), want.texts.size());
                break;
            case expected::Kind::boolean:
                // VST3 has no boolean flag: a host sees a switch of two steps.
                EXPECT_EQ (parameter.isBoolean(), format == Format::lv2);
                EXPECT_TRUE (parameter.isDiscrete());
                EXPECT_EQ (parameter.getNumSteps(), 2);
                break;
        }

        for (const auto& text : want.texts)
        {
            const auto shown = parameter.getText (normalised (want, text.value), 1024);

            // LV2 has no text function: a host formats the value itself.
            if (format == Format::lv2 && want.kind == expected::Kind::floating)
            {
                EXPECT_NEAR (shown.getFloatValue(), text.value, 1e-4) << shown;
            }
            else
            {
                EXPECT_EQ (shown, text.text) << "value " << text.value;
            }

            if (want.kind != expected::Kind::floating)
            {
                EXPECT_NEAR (parameter.getValueForText (text.text), normalised (want, text.value), 1e-6) << text.text;
            }
        }
    }
}

//==============================================================================
// Processing: a signal on one capsule alone passes through in place (with the default trim and
// the high-pass off), so each input channel must come out on the output channel of the same
// index. This shows that the host's channels reach the processor and come back unreordered.
void expectChannelsInPlace (juce::AudioPluginInstance& plugin)
{
    const int numIn = plugin.getTotalNumInputChannels();
    const int numOut = plugin.getTotalNumOutputChannels();
    const int numCapsules = juce::jmin (numIn, 8);

    plugin.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    for (int k = 0; k < numIn; ++k)
    {
        SCOPED_TRACE ("signal on input channel " + std::to_string (k));

        juce::AudioBuffer<float> buffer (juce::jmax (numIn, numOut), blockSize);
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (k, i, 0.25f * std::sin (0.13f * (float) (i + 1)));
        const juce::AudioBuffer<float> input (buffer);

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < numOut; ++ch)
        {
            float error = 0.0f;
            for (int i = 0; i < blockSize; ++i)
            {
                const float want = (ch == k && k < numCapsules) ? input.getSample (k, i) : 0.0f;
                error = juce::jmax (error, std::abs (buffer.getSample (ch, i) - want));
            }
            EXPECT_LT (error, 1.0e-6f) << "output channel " << ch;
        }
    }

    // All capsules at once go through the filter matrix: the output is finite and carries signal.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    double energy = 0.0;
    bool finite = true;

    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (numIn, numOut), blockSize);
        buffer.clear();
        for (int ch = 0; ch < numCapsules; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, noise (random));

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = buffer.getSample (ch, i);
                finite = finite && std::isfinite (v);
                energy += (double) v * v;
            }
    }

    EXPECT_TRUE (finite);
    EXPECT_GT (energy, 0.0);

    plugin.releaseResources();
}

TEST_P (HostedPlugin, ProcessesInItsDefaultLayout)
{
    auto plugin = instantiate (GetParam());
    ASSERT_NE (plugin, nullptr);

    // The LV2 host knows the port counts only; VST3 carries the channel sets.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (plugin->getBusesLayout().getMainInputChannelSet(), juce::AudioChannelSet::ambisonic (2));
        EXPECT_EQ (plugin->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::ambisonic (2));
    }

    expectChannelsInPlace (*plugin);
}

//==============================================================================
struct Layout
{
    std::string name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
};

void PrintTo (const Layout& layout, std::ostream* os) { *os << layout.name; }

std::vector<Layout> acceptedLayouts()
{
    using C = juce::AudioChannelSet;
    // Of the processor's eight-channel inputs, only those with a VST3 speaker arrangement reach
    // it through the framework's adapter (see the refused layouts).
    const std::pair<const char*, C> inputs[] { { "Surround71", C::create7point1() },
                                               { "Sdds71", C::create7point1SDDS() },
                                               { "Ambisonic2", C::ambisonic (2) } };
    const std::pair<const char*, C> outputs[] { { "Ambisonic1", C::ambisonic (1) }, { "Ambisonic2", C::ambisonic (2) }, { "Stereo", C::stereo() } };

    std::vector<Layout> layouts;
    for (const auto& [inName, in] : inputs)
        for (const auto& [outName, out] : outputs)
            layouts.push_back ({ std::string (inName) + "_to_" + outName, in, out });

    return layouts;
}

std::vector<Layout> refusedLayouts()
{
    using C = juce::AudioChannelSet;
    return {
        // Discrete and octagonal eight-channel buses have no VST3 speaker arrangement that the
        // framework's adapter turns back into the same channel set: the VST3 build never gets them.
        { "Discrete8In", C::discreteChannels (8), C::ambisonic (2) },
        { "OctagonalIn", C::octagonal(), C::ambisonic (2) },
        { "MonoIn", C::mono(), C::ambisonic (2) },
        { "StereoIn", C::stereo(), C::ambisonic (2) },
        { "QuadIn", C::quadraphonic(), C::ambisonic (2) },
        { "Surround51In", C::create5point1(), C::ambisonic (2) },
        { "Surround70In", C::create7point0(), C::ambisonic (2) },
        { "Discrete7In", C::discreteChannels (7), C::ambisonic (2) },
        { "Surround702In", C::create7point0point2(), C::ambisonic (2) },
        { "Surround512In", C::create5point1point2(), C::ambisonic (2) },
        { "Ambisonic1In", C::ambisonic (1), C::ambisonic (2) },
        { "MonoOut", C::ambisonic (2), C::mono() },
        { "LcrOut", C::ambisonic (2), C::createLCR() },
        { "QuadOut", C::ambisonic (2), C::quadraphonic() },
        { "Surround51Out", C::ambisonic (2), C::create5point1() },
        { "Discrete8Out", C::create7point1(), C::discreteChannels (8) },
        { "Surround71Out", C::ambisonic (2), C::create7point1() },
        { "Discrete2Out", C::ambisonic (2), C::discreteChannels (2) },
    };
}

std::string layoutName (const testing::TestParamInfo<Layout>& info) { return info.param.name; }

juce::AudioProcessor::BusesLayout busesOf (const Layout& l)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (l.input);
    layout.outputBuses.add (l.output);
    return layout;
}

class Vst3AcceptedLayout : public testing::TestWithParam<Layout>
{
};

class Vst3RefusedLayout : public testing::TestWithParam<Layout>
{
};

TEST_P (Vst3AcceptedLayout, IsAcceptedAndProcessed)
{
    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const auto layout = busesOf (GetParam());

    ASSERT_TRUE (plugin->setBusesLayout (layout));
    EXPECT_EQ (plugin->getBusesLayout().getMainInputChannelSet(), GetParam().input);
    EXPECT_EQ (plugin->getBusesLayout().getMainOutputChannelSet(), GetParam().output);

    expectChannelsInPlace (*plugin);
}

// An outside validator counts heap operations on the audio thread around each process call of
// the loaded module; the processor's own tests drive it directly and miss the adapter's.
TEST_P (Vst3AcceptedLayout, ProcessesWithoutTouchingTheHeap)
{
    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const auto layout = busesOf (GetParam());
    ASSERT_TRUE (plugin->setBusesLayout (layout));

    plugin->prepareToPlay (sampleRate, blockSize);
    const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto fill = [&buffer] {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (ch + 1) * (float) i));
    };

    // The first blocks may settle the filter set; from then on every block must be clean.
    for (int block = 0; block < 8; ++block)
    {
        fill();
        plugin->processBlock (buffer, midi);
    }

    for (int block = 0; block < 16; ++block)
    {
        fill();
        test::ScopedAllocationCount heap;
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (heap.count(), 0u) << "block " << block;
    }
    plugin->releaseResources();
}

TEST_P (Vst3RefusedLayout, IsRefused)
{
    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const auto layout = busesOf (GetParam());

    EXPECT_FALSE (plugin->setBusesLayout (layout));
    EXPECT_EQ (plugin->getBusesLayout().getMainInputChannelSet(), juce::AudioChannelSet::ambisonic (2));
    EXPECT_EQ (plugin->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::ambisonic (2));
}

// A VST3 host may switch either main bus off at any time. The adapter keeps the processor in its
// layout and gives it silence for a switched-off input; a switched-off output is ignored.
TEST (Vst3DeactivatedBus, KeepsTheProcessorRunning)
{
    using C = juce::AudioChannelSet;
    for (const auto& [input, output] : { std::pair { C::disabled(), C::ambisonic (2) }, std::pair { C::ambisonic (2), C::disabled() } })
    {
        SCOPED_TRACE (input.isDisabled() ? "input off" : "output off");
        auto plugin = instantiate (Format::vst3);
        ASSERT_NE (plugin, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        ASSERT_TRUE (plugin->setBusesLayout (layout));

        plugin->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (9, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int ch = 0; ch < 9; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (ch + 1) * (float) i));
            plugin->processBlock (buffer, midi);
        }

        // With the input off, the outputs carry the processing of silence.
        if (input.isDisabled())
        {
            EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
        }
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, Vst3AcceptedLayout, testing::ValuesIn (acceptedLayouts()), layoutName);
INSTANTIATE_TEST_SUITE_P (Layouts, Vst3RefusedLayout, testing::ValuesIn (refusedLayouts()), layoutName);

//==============================================================================
// Values a user sets, as the plug-in must store them (floats snapped to their steps).
struct Setting
{
    const char* id;
    float set;
    float stored;
};

std::vector<Setting> userSettings()
{
    std::vector<Setting> settings;
    for (const auto& snap : expected::snappedValues())
        settings.push_back ({ snap.id, snap.set, snap.stored });

    const Setting choices[] { { "orientation", 2, 2 }, { "output", 3, 3 }, { "filter", 1, 1 }, { "highPass", 1, 1 }, { "activateR", 1, 1 }, { "micType", 1, 1 }, { "hpCutoff", 2, 2 }, { "msOutput", 1, 1 } };
    settings.insert (settings.end(), std::begin (choices), std::end (choices));
    return settings;
}

void expectSameValues (const std::map<juce::String, double>& actual, const std::map<juce::String, double>& wanted)
{
    ASSERT_EQ (actual.size(), expected::parameters().size());
    for (const auto& [id, value] : wanted)
    {
        ASSERT_EQ (actual.count (id), 1u) << id;
        EXPECT_NEAR (actual.at (id), value, 1e-4) << id;
    }
}

// What a host shows for each parameter after a restore: the restored values. The framework's
// LV2 host keeps showing what it last sent itself until the plug-in reports a change, so there a
// value the host set off the step grid may still show unsnapped (within half a step).
void expectHostShows (juce::AudioPluginInstance& plugin, Format format, const std::map<juce::String, double>& values)
{
    for (const auto& want : expected::parameters())
    {
        auto* parameter = findParameter (plugin, format, want.id);
        ASSERT_NE (parameter, nullptr) << want.id;
        ASSERT_EQ (values.count (want.id), 1u) << want.id;

        const auto tolerance = format == Format::vst3 ? 1.0e-5f : 0.5f * want.step / (want.maximum - want.minimum);
        EXPECT_NEAR (parameter->getValue(), normalised (want, (float) values.at (want.id)), tolerance) << want.id;
    }
}

TEST_P (HostedPlugin, StateRoundTripsBetweenTwoInstances)
{
    const auto format = GetParam();
    auto a = instantiate (format);
    auto b = instantiate (format);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    a->prepareToPlay (sampleRate, blockSize);
    b->prepareToPlay (sampleRate, blockSize);

    // A: user settings; changes reach the plug-in with the next block.
    for (const auto& setting : userSettings())
        setParameter (*a, format, setting.id, setting.set);
    processBlocks (*a, 2);

    juce::MemoryBlock first;
    a->getStateInformation (first);
    const auto stateA = pluginState (format, first);
    ASSERT_NE (stateA, nullptr);
    EXPECT_EQ (stateA->getTagName(), expected::stateTag);
    EXPECT_EQ (stateA->getStringAttribute ("customFiltMat"), "None");

    // A VST3 instance has never been restored. (The framework's LV2 host restores an instance's
    // own state inside prepareToPlay, so a prepared LV2 instance has been.)
    const bool restoredBefore = stateA->getBoolAttribute ("hasLoadedBefore", false);
    if (format == Format::vst3)
    {
        EXPECT_FALSE (restoredBefore);
    }

    const auto valuesA = storedValues (*stateA);
    std::map<juce::String, double> wanted;
    for (const auto& setting : userSettings())
        wanted[setting.id] = setting.stored;
    expectSameValues (valuesA, wanted);

    // B restores A's blob: A's values, the output chosen included, also from a blob never
    // restored before (a session saved by an instance inserted fresh).
    b->setStateInformation (first.getData(), (int) first.getSize());
    processBlocks (*b, 2);

    const auto wantedB = valuesA;

    const auto stateB = savedPluginState (*b, format);
    ASSERT_NE (stateB, nullptr);
    EXPECT_TRUE (stateB->getBoolAttribute ("hasLoadedBefore", false));
    EXPECT_EQ (stateB->getStringAttribute ("customFiltMat"), "None");
    expectSameValues (storedValues (*stateB), wantedB);
    expectHostShows (*b, format, wantedB);

    // B's choice of output, saved after a restore, survives the way back into A.
    setParameter (*b, format, "output", 3);
    processBlocks (*b, 2);

    juce::MemoryBlock second;
    b->getStateInformation (second);
    const auto savedB = pluginState (format, second);
    ASSERT_NE (savedB, nullptr);
    const auto valuesB = storedValues (*savedB);
    EXPECT_NEAR (valuesB.at ("output"), 3.0, 1e-6);

    a->setStateInformation (second.getData(), (int) second.getSize());
    processBlocks (*a, 2);

    const auto restoredA = savedPluginState (*a, format);
    ASSERT_NE (restoredA, nullptr);
    EXPECT_TRUE (restoredA->getBoolAttribute ("hasLoadedBefore", false));
    expectSameValues (storedValues (*restoredA), valuesB);
    expectHostShows (*a, format, valuesB);

    a->releaseResources();
    b->releaseResources();
}
} // namespace
