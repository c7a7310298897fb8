// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 in jalv on a JACK dummy server: the plug-in loads and runs, and a click played into the
// eight capsule inputs (the same on each: a sound field of pressure only) comes out of W and
// next to nothing out of the first-order channels. The server, jalv and the JACK tools are
// started by the test and stopped by their process IDs; the server has a name of its own.

#include "AudioFiles.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

bool hasProgram (const char* name)
{
    for (const char* dir : { "/usr/bin", "/usr/local/bin", "/bin" })
        if (fs::exists (fs::path (dir) / name))
            return true;
    return false;
}

// The folders of the bundles under test.
std::string lv2Path()
{
    auto path = fs::path (TESSAPHONE_LV2_BUNDLE).parent_path().string();
#ifdef TESSAPHONE_MONITOR_LV2_BUNDLE
    path += ":" + fs::path (TESSAPHONE_MONITOR_LV2_BUNDLE).parent_path().string();
#endif
    return path;
}

class Jalv : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* program : { "jackd", "jalv", "jack_metro", "jack_connect", "jack_lsp", "jack_rec" })
            if (! hasProgram (program))
                GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs jalv and jackd2)";
        folder = test::makeTemporaryFolder ("tessaphone-jalv");
        ASSERT_FALSE (folder.empty());
        server = "tessaphone-test-" + std::to_string (::getpid());
        // JACK_NO_START_SERVER: a client that comes before the server is up must not start one of
        // its own under the same name (on the sound card, which fails and takes the name).
        env = test::hostEnvironment (folder, { "JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1", "JACK_NO_START_SERVER=1", "LV2_PATH=" + lv2Path() });
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "jackd:\n"
                      << test::readFile (folder + "/jackd.log") << "\njalv:\n"
                      << test::readFile (folder + "/jalv.log")
                      << "\ntools:\n"
                      << test::readFile (folder + "/tools.log") << std::endl;
        test::removeFolder (folder);
    }

    // Runs a JACK tool to its end.
    int tool (const std::vector<std::string>& arguments, double seconds = 30)
    {
        test::ChildProcess process (arguments, env, folder + "/tools.log");
        return process.waitForExit (seconds);
    }

    // Waits until the server lists every port named.
    bool waitForPorts (const std::vector<std::string>& ports, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            const auto listing = folder + "/ports.txt";
            {
                test::ChildProcess lsp ({ "jack_lsp" }, env, listing);
                lsp.waitForExit (10);
            }
            const auto text = test::readFile (listing);
            fs::remove (listing);
            bool all = true;
            for (const auto& port : ports)
                all = all && text.find (port + "\n") != std::string::npos;
            if (all)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
        return false;
    }

    std::string folder, server;
    std::vector<std::string> env;
};

TEST_F (Jalv, AClickIntoTheCapsulesComesOutOfW)
{
    test::ChildProcess jackd ({ "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512" }, env, folder + "/jackd.log");
    ASSERT_TRUE (jackd.started());
    ASSERT_TRUE (waitForPorts ({ "system:playback_1" }, 60)) << "the JACK server did not come up";

    // jalv reads commands from its standard input and quits at its end: the input stays open.
    test::ChildProcess jalv ({ "jalv", "-n", "converter", "-x", TESSAPHONE_LV2_URI }, env, folder + "/jalv.log", true);
    ASSERT_TRUE (waitForPorts ({ "converter:audio_in_8", "converter:audio_out_9" }, 60)) << "jalv did not come up";

    // A 10 ms burst at 1 kHz four times a second.
    test::ChildProcess click ({ "jack_metro", "-n", "click", "-b", "240", "-f", "1000", "-D", "10", "-A", "0.05" }, env, folder + "/tools.log");
    ASSERT_TRUE (waitForPorts ({ "click:240_bpm" }, 30));
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ (tool ({ "jack_connect", "click:240_bpm", "converter:audio_in_" + std::to_string (i) }), 0);

    const auto recording = folder + "/out.wav";
    ASSERT_EQ (tool ({ "jack_rec", "-f", recording, "-d", "2", "-b", "32", "converter:audio_out_1", "converter:audio_out_2",
                       "converter:audio_out_3", "converter:audio_out_4" },
                     60),
               0);
    EXPECT_TRUE (jalv.isRunning()) << "jalv ended while running the plug-in";

    const auto out = test::readAudioFile (recording);
    ASSERT_EQ (out.size(), 4u);
    const auto samples = out[0].size();
    const double w = test::energy (out[0], samples);
    EXPECT_GT (w, 1.0) << "no click in W";
    for (std::size_t c = 1; c < 4; ++c)
        EXPECT_LT (test::energy (out[c], samples), 1e-4 * w) << "ACN " << c;
}

#ifdef TESSAPHONE_MONITOR_LV2_BUNDLE
// The binaural monitor: a click into W alone (a sound without direction) comes out of both ears
// at about the same level.
TEST_F (Jalv, TheMonitorRendersAClickInWToBothEars)
{
    if (! fs::exists ("/usr/share/libmysofa/default.sofa"))
        GTEST_SKIP() << "no default SOFA set installed (libmysofa's data)";

    test::ChildProcess jackd ({ "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512" }, env, folder + "/jackd.log");
    ASSERT_TRUE (jackd.started());
    ASSERT_TRUE (waitForPorts ({ "system:playback_1" }, 60)) << "the JACK server did not come up";

    test::ChildProcess jalv ({ "jalv", "-n", "monitor", "-x", TESSAPHONE_MONITOR_LV2_URI }, env, folder + "/jalv.log", true);
    ASSERT_TRUE (waitForPorts ({ "monitor:audio_in_1", "monitor:audio_in_9", "monitor:audio_out_2" }, 60)) << "jalv did not come up";

    test::ChildProcess click ({ "jack_metro", "-n", "click", "-b", "240", "-f", "1000", "-D", "10", "-A", "0.05" }, env, folder + "/tools.log");
    ASSERT_TRUE (waitForPorts ({ "click:240_bpm" }, 30));
    ASSERT_EQ (tool ({ "jack_connect", "click:240_bpm", "monitor:audio_in_1" }), 0);

    const auto recording = folder + "/ears.wav";
    ASSERT_EQ (tool ({ "jack_rec", "-f", recording, "-d", "2", "-b", "32", "monitor:audio_out_1", "monitor:audio_out_2" }, 60), 0);
    EXPECT_TRUE (jalv.isRunning()) << "jalv ended while running the plug-in";

    const auto ears = test::readAudioFile (recording);
    ASSERT_EQ (ears.size(), 2u);
    const double left = test::energy (ears[0], ears[0].size()), right = test::energy (ears[1], ears[1].size());
    EXPECT_GT (left, 0.1) << "no click in the left ear";
    EXPECT_GT (right, 0.1) << "no click in the right ear";
    EXPECT_LT (std::abs (10.0 * std::log10 (left / right)), 3.0) << "left " << left << ", right " << right;
}
#endif

// Hosts show a parameter published as an LV2 property only once the plug-in has reported its
// value (they do not read its lv2:default): the plug-in reports every value when it starts.
// jalv's generic window (on a private X server) passes what the plug-in reports to its controls
// and prints it with -d.
TEST_F (Jalv, ReportsEveryParameterValueAtStart)
{
    for (const char* program : { "jalv.gtk3", "xvfb-run", "timeout" })
        if (! hasProgram (program))
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs jalv and xvfb)";

    // The defaults the description declares, by parameter ID.
    const auto description = test::readFile (std::string (TESSAPHONE_LV2_BUNDLE) + "/dsp.ttl");
    std::map<std::string, double> declared;
    const std::regex parameter (R"(plug:(\w+)\s+a lv2:Parameter ;[^.]*?lv2:default ([-+0-9.eE]+) ;)");
    for (std::sregex_iterator it (description.begin(), description.end(), parameter), end; it != end; ++it)
        declared[(*it)[1]] = std::stod ((*it)[2]);
    ASSERT_GE (declared.size(), 10u) << "no parameters found in the description";

    test::ChildProcess jackd ({ "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512" }, env, folder + "/jackd.log");
    ASSERT_TRUE (jackd.started());
    ASSERT_TRUE (waitForPorts ({ "system:playback_1" }, 60)) << "the JACK server did not come up";
    auto windowEnv = env;
    windowEnv.erase (std::remove_if (windowEnv.begin(), windowEnv.end(), [] (const std::string& e) { return e.rfind ("DISPLAY=", 0) == 0; }),
                     windowEnv.end());
    test::ChildProcess jalv ({ "xvfb-run", "-a", "timeout", "8", "jalv.gtk3", "-g", "-d", "-n", "converter-window", TESSAPHONE_LV2_URI },
                             windowEnv, folder + "/jalv.log");
    jalv.waitForExit (60);

    std::map<std::string, double> reported;
    const auto log = test::readFile (folder + "/jalv.log");
    const std::regex set (R"re(patch:property <[^>]*:(\w+)> ;\s*patch:value "([^"]+)"\^\^xsd:float)re");
    for (std::sregex_iterator it (log.begin(), log.end(), set), end; it != end; ++it)
        reported.emplace ((*it)[1], std::stod ((*it)[2]));

    for (const auto& [id, value] : declared)
    {
        const auto it = reported.find (id);
        ASSERT_NE (it, reported.end()) << id << " was not reported";
        EXPECT_NEAR (it->second, value, 1e-6) << id;
    }
}
} // namespace
