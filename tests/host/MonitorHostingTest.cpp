// SPDX-License-Identifier: GPL-3.0-or-later
// The binaural monitor's VST3 and LV2 bundles through the framework's plug-in hosting: what a
// host sees of it, the input layouts it takes, and a saved state (with a chosen SOFA set and the
// head tracker's settings, which are not parameters) carried into another instance.
#include "ExpectedIdentity.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

namespace
{
enum class Format
{
    vst3,
    lv2
};

void PrintTo (Format format, std::ostream* os) { *os << (format == Format::vst3 ? "VST3" : "LV2"); }
std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst3 ? "VST3" : "LV2"; }

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr const char* lv2Uri = "https://brindlecot.example/plugins/TessaphoneBinauralMonitor";
constexpr const char* pluginName = "Tessaphone Binaural Monitor";

// The SOFA set the monitor plays when none is chosen, where the system has one.
juce::File defaultSofaSet()
{
    const juce::File file ("/usr/share/libmysofa/default.sofa");
    return file.existsAsFile() ? file : juce::File();
}

juce::AudioPluginFormat& hostFormat (Format format)
{
    // Kept to the end of the process, inside the framework's lifetime (HostMain).
    static auto* vst3 = new juce::VST3PluginFormat();
    static auto* lv2 = [] {
        auto* f = new juce::LV2PluginFormat();
        f->searchPathsForPlugins (juce::FileSearchPath (juce::File (TESSAPHONE_MONITOR_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                                  false, false);
        return f;
    }();
    return format == Format::vst3 ? (juce::AudioPluginFormat&) *vst3 : (juce::AudioPluginFormat&) *lv2;
}

juce::OwnedArray<juce::PluginDescription> findPlugins (Format format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    hostFormat (format).findAllTypesForFile (found, format == Format::vst3 ? juce::File (TESSAPHONE_MONITOR_VST3_BUNDLE).getFullPathName() : lv2Uri);
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (Format format)
{
    const auto found = findPlugins (format);
    if (found.size() != 1)
        return {};
    juce::String error;
    auto instance = hostFormat (format).createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// A few blocks of silence: a hosted LV2 plug-in receives parameter changes with its audio.
void run (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
    plugin.releaseResources();
}

class MonitorHosted : public testing::TestWithParam<Format>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, MonitorHosted, testing::Values (Format::vst3, Format::lv2), formatName);

TEST_P (MonitorHosted, IsFoundUnderItsIdentity)
{
    const auto found = findPlugins (GetParam());
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];
    EXPECT_EQ (description.name, pluginName);
    EXPECT_EQ (description.manufacturerName, expected::vendor);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 9);
    EXPECT_EQ (description.numOutputChannels, 2);
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, "1.2.0");
        EXPECT_EQ (description.category, "Fx|Spatial");
    }
    else
    {
        EXPECT_EQ (description.fileOrIdentifier, lv2Uri);
    }

    auto plugin = instantiate (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), pluginName);
}

// Second and first order in, two ears out; other inputs are refused. Where the default set is
// installed, a click in W of an accepted layout comes out of both ears.
TEST (MonitorHostedVST3, TakesFirstAndSecondOrderInputs)
{
    struct Case
    {
        const char* what;
        juce::AudioChannelSet input;
        bool accepted;
    };
    const Case cases[] = {
        { "9 -> 2", juce::AudioChannelSet::ambisonic (2), true },
        { "4 -> 2", juce::AudioChannelSet::ambisonic (1), true },
        { "8 -> 2", juce::AudioChannelSet::discreteChannels (8), false },
        { "7.1 -> 2", juce::AudioChannelSet::create7point1(), false },
        { "16 -> 2", juce::AudioChannelSet::ambisonic (3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = instantiate (Format::vst3);
        ASSERT_NE (plugin, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
        if (! c.accepted || defaultSofaSet() == juce::File())
            continue;

        ASSERT_TRUE (plugin->setBusesLayout (layout));
        ASSERT_EQ (plugin->getTotalNumInputChannels(), c.input.size());
        plugin->prepareToPlay (sampleRate, blockSize);

        // The set is designed off the audio thread; the first blocks may be silent.
        juce::AudioBuffer<float> buffer (c.input.size(), blockSize);
        juce::MidiBuffer midi;
        double left = 0.0, right = 0.0;
        for (int attempt = 0; attempt < 400 && (left == 0.0 || right == 0.0); ++attempt)
        {
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            plugin->processBlock (buffer, midi);
            left = buffer.getRMSLevel (0, 0, blockSize);
            right = buffer.getRMSLevel (1, 0, blockSize);
            if (left == 0.0 || right == 0.0)
                juce::Thread::sleep (50);
        }
        EXPECT_GT (left, 0.0);
        EXPECT_GT (right, 0.0);
        plugin->releaseResources();
    }
}

//==============================================================================
// The monitor's own blob inside a host's saved state: "VC2!", a 32-bit little-endian length and
// the XML text. Where it sits, and the blob itself.
struct BlobPlace
{
    juce::MemoryBlock blob;
    size_t at = 0, size = 0;
};

bool findBlob (const juce::MemoryBlock& data, BlobPlace& place)
{
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    for (size_t at = 0; at + 8 <= data.getSize(); ++at)
    {
        if (std::memcmp (bytes + at, "VC2!", 4) != 0)
            continue;
        const auto length = (size_t) bytes[at + 4] | (size_t) bytes[at + 5] << 8 | (size_t) bytes[at + 6] << 16 | (size_t) bytes[at + 7] << 24;
        if (at + 8 + length > data.getSize())
            return false;
        place.at = at;
        place.size = 8 + length;
        place.blob = juce::MemoryBlock (bytes + at, place.size);
        return true;
    }
    return false;
}

// The plug-in's XML inside a host's state, and a function that puts another blob in its place.
struct HostState
{
    std::unique_ptr<juce::XmlElement> plugin;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> replace;
};

HostState readHostState (Format format, const juce::MemoryBlock& hostState)
{
    HostState result;
    if (format == Format::vst3)
    {
        // The framework's VST3 host keeps the component's stream in base64 in an XML document
        // behind its own 8-byte header; the component's stream starts with the plug-in's blob.
        auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return result;
        juce::MemoryBlock stream;
        stream.fromBase64Encoding (component->getAllSubText());
        BlobPlace place;
        if (! findBlob (stream, place))
            return result;
        result.plugin = juce::AudioProcessor::getXmlFromBinary (place.blob.getData(), (int) place.blob.getSize());
        std::shared_ptr<juce::XmlElement> shared (outer.release());
        result.replace = [shared, stream, place] (const juce::MemoryBlock& blob) {
            juce::MemoryBlock newStream;
            newStream.append (stream.getData(), place.at);
            newStream.append (blob.getData(), blob.getSize());
            newStream.append (static_cast<const char*> (stream.getData()) + place.at + place.size, stream.getSize() - place.at - place.size);
            auto* component = shared->getChildByName ("IComponent");
            component->deleteAllTextElements();
            component->addTextElement (newStream.toBase64Encoding());
            juce::MemoryBlock out;
            juce::AudioProcessor::copyXmlToBinary (*shared, out);
            return out;
        };
    }
    else
    {
        // An LV2 state in Turtle; the plug-in's blob is a base64 string property.
        const auto text = hostState.toString();
        const auto key = text.indexOf ("StateString>");
        auto start = key < 0 ? -1 : text.indexOfChar (key, '"');
        if (start < 0)
            return result;
        while (start < text.length() && text[start] == '"')
            ++start;
        const auto close = text.indexOfChar (start, '"');
        if (close < 0)
            return result;
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (text.substring (start, close));
        result.plugin = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        result.replace = [text, start, close] (const juce::MemoryBlock& newBlob) {
            const auto newText = text.substring (0, start) + newBlob.toBase64Encoding() + text.substring (close);
            return juce::MemoryBlock (newText.toRawUTF8(), newText.getNumBytesAsUTF8());
        };
    }
    return result;
}

double storedValue (const juce::XmlElement& state, const char* id)
{
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    return std::nan ("");
}

TEST_P (MonitorHosted, ASavedStateCarriesTheSetAndTheTrackerSettings)
{
    const auto format = GetParam();
    auto first = instantiate (format);
    ASSERT_NE (first, nullptr);

    // Parameters set as a host does, normalised: yaw 33.3 of -180..180, pitch -12.3 of -45..45,
    // the pitch flip on, FuMa input.
    struct Set
    {
        const char* name;
        const char* id;
        float normalised;
        double stored;
    };
    const Set sets[] = {
        { "Yaw", "yaw", (33.3f + 180.0f) / 360.0f, 33.3 },
        { "Pitch", "pitch", (-12.3f + 45.0f) / 90.0f, -12.3 },
        { "Flip Pitch", "flipPitch", 1.0f, 1.0 },
        { "Input Format", "inputFormat", 1.0f, 1.0 },
    };
    for (const auto& s : sets)
    {
        auto* parameter = parameterNamed (*first, s.name);
        ASSERT_NE (parameter, nullptr) << s.name;
        parameter->setValueNotifyingHost (s.normalised);
    }

    // A chosen set whose name XML, base64 and Turtle must all carry (a copy of the default set
    // where one is installed).
    const auto folder = juce::File::createTempFile ("monitor-state");
    ASSERT_TRUE (folder.createDirectory());
    const auto sofa = folder.getChildFile (juce::CharPointer_UTF8 ("H\xc3\xb6r \"Raum\" & <Saal>.sofa"));
    if (defaultSofaSet() != juce::File())
        ASSERT_TRUE (defaultSofaSet().copyFileTo (sofa));
    else
        ASSERT_TRUE (sofa.replaceWithText ("not a set"));

    run (*first);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto state = readHostState (format, saved);
    ASSERT_NE (state.plugin, nullptr) << "no plug-in state found in the host's";
    state.plugin->setAttribute ("sofaPath", sofa.getFullPathName());
    state.plugin->setAttribute ("oscEnabled", 0); // no port opened by the test
    state.plugin->setAttribute ("oscPort", 9123);
    state.plugin->setAttribute ("oscAllInterfaces", 1);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.plugin, blob);
    const auto edited = state.replace (blob);

    // Into a second instance, and what it saves in turn.
    auto second = instantiate (format);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (edited.getData(), (int) edited.getSize());
    run (*second);
    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    const auto restored = readHostState (format, savedAgain);
    ASSERT_NE (restored.plugin, nullptr);

    EXPECT_EQ (restored.plugin->getStringAttribute ("sofaPath"), sofa.getFullPathName());
    EXPECT_EQ (restored.plugin->getIntAttribute ("oscEnabled", -1), 0);
    EXPECT_EQ (restored.plugin->getIntAttribute ("oscPort"), 9123);
    EXPECT_EQ (restored.plugin->getIntAttribute ("oscAllInterfaces"), 1);
    for (const auto& s : sets)
        EXPECT_NEAR (storedValue (*restored.plugin, s.id), s.stored, 1e-4) << s.id;
    for (const auto& s : sets)
        EXPECT_NEAR (parameterNamed (*second, s.name)->getValue(), s.normalised, 1e-4) << s.name << " as the host sees it";

    folder.deleteRecursively();
}
} // namespace
