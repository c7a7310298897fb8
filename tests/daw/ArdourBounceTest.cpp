// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in in Ardour, headless: ardour7-lua (ardour-bounce.lua) makes a session on the dummy
// backend, puts a generated A-format take on a track, inserts the converter by its VST3 or LV2
// identity and bounces the track with processing. Each bounce must equal the offline converter's
// result for the same take, channel by channel, to -100 dB: the host's channel handling, bus
// negotiation, parameter setting and latency compensation all show in it.
//
// Each case runs in its own temporary folder that is also its HOME (Ardour's configuration and
// plug-in cache live there), with DISPLAY naming no server.

#include "AudioFiles.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct BounceCase
{
    const char* name;
    const char* format; // VST3 or LV2
    int trackInputs;    // the take's eight capsules, then silent channels
    int outputs;        // asked of the plug-in
    int rate;
    const char* parameters;                  // set through the host's controls, ardour-bounce.lua
    std::vector<std::string> convertOptions; // the same settings for the offline converter
    int takeSamples = 0;                     // 0: one second
    bool reopened = false;                   // saved and closed first, then bounced in a new process
};

std::ostream& operator<< (std::ostream& out, const BounceCase& c) { return out << c.name; }

const BounceCase cases[] {
    // An eight-channel track is what a user makes for a take of the microphone; a nine-channel
    // (second-order ambisonic) track carries it with a silent ninth channel.
    { "vst3_8_inputs_ambix2", "VST3", 8, 9, 48000, "", {} },
    { "vst3_9_inputs_ambix2", "VST3", 9, 9, 48000, "", {} },
    { "lv2_8_inputs_ambix2", "LV2", 8, 9, 48000, "", {} },
    { "lv2_9_inputs_ambix2", "LV2", 9, 9, 48000, "", {} },
    // Virtual microphones, 8 in -> 2 out: "Virtual Microphone" is entry 4 of 6 (normalised 0.8).
    // The take ends within the bounce's first 8192 samples (with the plug-in's latency): after
    // them Ardour 7.3's bounce reads only as many of the track's channels as the last processor
    // put out (here 2 of the 8), with any plug-in that has fewer outputs than inputs.
    { "vst3_8_inputs_virtual_microphones", "VST3", 8, 2, 48000, "Output=0.8", { "--output", "Virtual Microphone" }, 7000 },
    { "lv2_8_inputs_virtual_microphones", "LV2", 8, 2, 48000, "output=4", { "--output", "Virtual Microphone" }, 7000 },
    // Another rate: another filter set and another latency.
    { "vst3_8_inputs_ambix2_44k1", "VST3", 8, 9, 44100, "", {} },
    // A session saved with an output other than the default and reopened in a new process: the
    // plug-in was inserted fresh and never given a state, so its state is marked as not loaded
    // before; the output chosen must come back ("FuMa 1st Order", entry 3 of 6: 0.6).
    { "vst3_9_inputs_fuma1_reopened", "VST3", 9, 4, 48000, "Output=0.6", { "--output", "FuMa 1st Order" }, 7000, true },
    { "lv2_9_inputs_fuma1_reopened", "LV2", 9, 4, 48000, "output=3", { "--output", "FuMa 1st Order" }, 7000, true },
};

// The bundle folder without the "/../.." it is given with (Ardour's scanner takes only a path
// that ends in the bundle's name).
std::string bundleFolder (const char* given)
{
    auto path = fs::path (given).lexically_normal();
    return (path.filename().empty() ? path.parent_path() : path).string();
}

std::string vst3Bundle() { return bundleFolder (TESSAPHONE_VST3_BUNDLE); }

// "key value" lines written by the script.
std::multimap<std::string, std::string> readResult (const std::string& path)
{
    std::multimap<std::string, std::string> result;
    std::istringstream in (test::readFile (path));
    std::string line;
    while (std::getline (in, line))
    {
        const auto space = line.find (' ');
        if (space != std::string::npos)
            result.emplace (line.substr (0, space), line.substr (space + 1));
    }
    return result;
}

// Runs ardour-bounce.lua on a take (written into `folder`, which is also Ardour's HOME) with the
// plug-in `pluginId` of `format` (a VST3 found in `vst3Bundle`'s folder, or an LV2 on the path)
// and returns what the script reported.
std::multimap<std::string, std::string> runSession (const std::string& folder, const std::string& format, const std::string& vst3Bundle,
                                                    const std::string& pluginId, const test::Channels& take, int rate, int trackInputs,
                                                    int outputs, const std::string& parameters, const std::string& stage = "all")
{
    const auto takeSamples = take.empty() ? 0 : take[0].size();

    // The take for the converter, and its channels as raw floats for the script.
    if (! test::writeAudioFile (folder + "/take.wav", take, rate))
        return {};
    for (std::size_t ch = 0; ch < take.size(); ++ch)
        test::writeFile (folder + "/take-" + std::to_string (ch) + ".raw",
                         std::string (reinterpret_cast<const char*> (take[ch].data()), take[ch].size() * sizeof (float)));

    // Ardour shows its dummy backend only when told to, and finds VST3 bundles on its path,
    // through the cache its scanner writes.
    const auto vst3Folder = fs::path (vst3Bundle).parent_path().string();
    test::writeFile (folder + "/.config/ardour7/config",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                     "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
                     "    <Option name=\"plugin-path-vst3\" value=\""
                         + vst3Folder + "\"/>\n"
                                        "  </Config>\n</Ardour>\n");

    const auto log = folder + "/ardour.log";
    const auto env = test::hostEnvironment (folder, { "LD_LIBRARY_PATH=" TESSAPHONE_ARDOUR_LIB_DIR });
    if (format == "VST3")
    {
        test::ChildProcess scanner ({ TESSAPHONE_ARDOUR_VST3_SCANNER, "-f", vst3Bundle }, env, log);
        if (scanner.waitForExit (120) != 0)
            return {};
    }

    const auto resultFile = folder + "/result.txt";
    auto scriptEnv = test::hostEnvironment (folder, {
                                                        "LV2_PATH=" + fs::path (TESSAPHONE_LV2_BUNDLE).parent_path().string(),
                                                        "TAKE_DIR=" + folder,
                                                        "TAKE_SAMPLES=" + std::to_string (takeSamples),
                                                        "TAKE_CHANNELS=" + std::to_string (take.size()),
                                                        "RATE=" + std::to_string (rate),
                                                        "TRACK_INPUTS=" + std::to_string (trackInputs),
                                                        "PLUGIN_TYPE=" + format,
                                                        "PLUGIN_ID=" + pluginId,
                                                        "OUTPUTS=" + std::to_string (outputs),
                                                        "PARAMETERS=" + parameters,
                                                        "RESULT=" + resultFile,
                                                        "STAGE=" + stage,
                                                    });
    test::ChildProcess ardour ({ TESSAPHONE_ARDOUR_LUA, TESSAPHONE_ARDOUR_SCRIPT }, scriptEnv, log);
    ardour.waitForExit (240);
    return readResult (resultFile);
}

class ArdourBounce : public testing::TestWithParam<BounceCase>
{
protected:
    void SetUp() override
    {
        if (! fs::exists (TESSAPHONE_ARDOUR_LUA))
            GTEST_SKIP() << "Ardour is not installed (scripts/setup.sh installs it)";
        folder = test::makeTemporaryFolder ("tessaphone-ardour");
        ASSERT_FALSE (folder.empty());
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "Ardour's output:\n"
                      << test::readFile (folder + "/ardour.log") << std::endl;
        if (std::getenv ("TESSAPHONE_KEEP_HOST_FILES") == nullptr)
            test::removeFolder (folder);
        else
            std::cout << "kept " << folder << std::endl;
    }

    std::string folder;
};

TEST_P (ArdourBounce, EqualsTheOfflineConverter)
{
    const auto& c = GetParam();
    const int takeSamples = c.takeSamples > 0 ? c.takeSamples : c.rate;
    const auto take = test::makeCapsuleTake (takeSamples, (unsigned) c.rate + (unsigned) c.trackInputs);

    const std::string pluginId = c.format == std::string ("VST3") ? "ABCDEF019182FAEB4D616E7552747273" : TESSAPHONE_LV2_URI;
    if (c.reopened)
    {
        const auto saved = runSession (folder, c.format, vst3Bundle(), pluginId, take, c.rate, c.trackInputs, c.outputs, c.parameters, "save");
        ASSERT_EQ (saved.count ("saved"), 1u) << "the session was not saved";
    }
    const auto result = runSession (folder, c.format, vst3Bundle(), pluginId, take, c.rate, c.trackInputs, c.outputs, c.parameters,
                                    c.reopened ? "reopen" : "all");
    ASSERT_EQ (result.count ("done"), 1u) << "the session script did not finish";
    ASSERT_EQ (result.count ("configured"), 1u);
    EXPECT_EQ (result.find ("configured")->second, std::to_string (c.trackInputs) + " " + std::to_string (c.outputs));

    // The host shows the values the plug-in runs with: "Mic Width" at its default of 90 degrees,
    // as a VST3 control's normalised value. (Ardour 7.3 takes from an LV2 plug-in only the values
    // of file properties and shows 0 for the others: the LV2's reporting of its values is checked
    // in jalv's window.)
    if (std::string (c.format) == "VST3")
    {
        bool micWidthShown = false;
        for (auto [it, end] = result.equal_range ("value"); it != end; ++it)
            if (it->second.rfind ("Mic Width=", 0) == 0)
            {
                micWidthShown = true;
                EXPECT_DOUBLE_EQ (std::stod (it->second.substr (10)), 0.5) << it->second;
            }
        EXPECT_TRUE (micWidthShown);
    }

    std::vector<std::string> bounced;
    for (auto [it, end] = result.equal_range ("bounced"); it != end; ++it)
        bounced.push_back (it->second);
    ASSERT_EQ ((int) bounced.size(), c.outputs);

    // The converter on the same take, with the same settings.
    std::vector<std::string> convert { TESSAPHONE_CONVERT, folder + "/take.wav", "-o", folder + "/converted.wav" };
    convert.insert (convert.end(), c.convertOptions.begin(), c.convertOptions.end());
    test::ChildProcess converter (convert, test::hostEnvironment (folder), folder + "/convert.log");
    ASSERT_EQ (converter.waitForExit (120), 0) << test::readFile (folder + "/convert.log");
    const auto converted = test::readAudioFile (folder + "/converted.wav");
    ASSERT_EQ ((int) converted.size(), c.outputs);
    ASSERT_GT (test::energy (converted[0], (std::size_t) takeSamples), 1.0);

    for (int ch = 0; ch < c.outputs; ++ch)
    {
        int rate = 0;
        const auto channel = test::readAudioFile (bounced[(std::size_t) ch], &rate);
        ASSERT_EQ (channel.size(), 1u) << bounced[(std::size_t) ch];
        EXPECT_EQ (rate, c.rate);
        EXPECT_LE (test::residualDb (channel[0], converted[(std::size_t) ch], (std::size_t) takeSamples), -100.0) << "output " << ch;
    }
}

#ifdef TESSAPHONE_MONITOR_VST3_BUNDLE
// The binaural monitor's VST3 on a nine-channel (second-order) track, two ears out: a click in W
// alone (a sound without direction) comes out of both ears at about the same level.
TEST (ArdourMonitor, AClickInWComesOutOfBothEars)
{
    if (! fs::exists (TESSAPHONE_ARDOUR_LUA))
        GTEST_SKIP() << "Ardour is not installed (scripts/setup.sh installs it)";
    if (! fs::exists ("/usr/share/libmysofa/default.sofa"))
        GTEST_SKIP() << "no default SOFA set installed (libmysofa's data)";
    const auto folder = test::makeTemporaryFolder ("tessaphone-ardour-monitor");
    ASSERT_FALSE (folder.empty());

    // Within the bounce's first 8192 samples (see the virtual microphone cases).
    test::Channels take (9, std::vector<float> (7000, 0.0f));
    take[0][100] = 0.5f;
    const auto result = runSession (folder, "VST3", bundleFolder (TESSAPHONE_MONITOR_VST3_BUNDLE), "ABCDEF019182FAEB4D616E755274626D", take,
                                    48000, 9, 2, "");
    EXPECT_EQ (result.count ("done"), 1u) << "the session script did not finish";
    if (result.count ("configured") == 1)
    {
        EXPECT_EQ (result.find ("configured")->second, "9 2");
    }

    std::vector<double> ears;
    for (auto [it, end] = result.equal_range ("bounced"); it != end; ++it)
    {
        const auto channel = test::readAudioFile (it->second);
        ears.push_back (channel.size() == 1 ? test::energy (channel[0], channel[0].size()) : 0.0);
    }
    ASSERT_EQ (ears.size(), 2u);
    EXPECT_GT (ears[0], 1e-4) << "no click in the left ear";
    EXPECT_GT (ears[1], 1e-4) << "no click in the right ear";
    EXPECT_LT (std::abs (10.0 * std::log10 (ears[0] / ears[1])), 3.0) << "left " << ears[0] << ", right " << ears[1];

    if (testing::Test::HasFailure())
        std::cout << "Ardour's output:\n"
                  << test::readFile (folder + "/ardour.log") << std::endl;
    test::removeFolder (folder);
}
#endif

INSTANTIATE_TEST_SUITE_P (Cases, ArdourBounce, testing::ValuesIn (cases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
