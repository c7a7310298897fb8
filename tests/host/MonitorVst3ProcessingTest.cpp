// SPDX-License-Identifier: GPL-3.0-or-later
// The binaural monitor's VST3 module run as a host runs it, through the SDK's interfaces alone,
// sounds as the offline converter's binaural output: a take converted to ears by the converter,
// and the same take converted to ambiX 2nd order and played through the module (nine inputs to
// stereo), agree sample for sample once the latency the module reports is allowed for (as in
// tests/monitor/MonitorConverterMatchTest.cpp). A state stored by one instance and restored in
// another brings its head's turn along.

#include "OfflineConverter.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace test::vst3;

// 'Manu' and 'Rtbm' after the first two words (see MonitorVst3FactoryTest.cpp).
constexpr ClassId componentId = classId (0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x5274626D);
constexpr ClassId controllerId = classId (0xABCDEF01, 0x1234ABCD, 0x4D616E75, 0x5274626D);

constexpr int rate = 48000;
constexpr int numFieldChannels = 9; // ambiX 2nd order

// The converter's two results for one take of eight capsules: quiet noise, each capsule its
// own, then a click on all of them.
struct Reference
{
    std::string error;
    std::vector<std::vector<float>> ears, field;
};

float capsuleSignal (int capsule, int i)
{
    auto x = (std::uint32_t) (capsule * 7919 + i) * 2654435761u;
    x ^= x >> 13;
    return (float) (x % 20001u) / 20000.0f * 0.2f - 0.1f;
}

const Reference& reference()
{
    static const Reference result = [] {
        const int length = rate / 2;
        std::vector<std::vector<float>> take (8, std::vector<float> ((std::size_t) length));
        for (int c = 0; c < 8; ++c)
            for (int i = 0; i < length - 4800; ++i)
                take[(std::size_t) c][(std::size_t) i] = capsuleSignal (c, i);
        for (auto& capsule : take)
            capsule[(std::size_t) (length - 2400)] = 0.5f;

        // The binaural output synthesises the R channel; the ambiX conversion is told to do the same.
        Reference r;
        auto ears = test::convertOffline (TESSAPHONE_CONVERT_EXECUTABLE, take, rate, { "--output", "binaural" });
        auto field = test::convertOffline (TESSAPHONE_CONVERT_EXECUTABLE, take, rate, { "--output", "ambix2", "--r-channel", "on" });
        r.error = ! ears.error.empty() ? "binaural: " + ears.error : ! field.error.empty() ? "ambix2: " + field.error
                                                                                           : "";
        r.ears = std::move (ears.channels);
        r.field = std::move (field.channels);
        return r;
    }();
    return result;
}

// The module's two ears for the converter's field, in blocks of `blockSize`, then silence long
// enough for the reported latency and the ears' tail.
struct Rendered
{
    std::string error;
    int latency = 0;
    std::vector<std::vector<float>> ears;
    std::vector<char> state; // the instance's stored state after the take
};

Rendered render (IPluginFactory* factory, int blockSize, const std::vector<char>* restored, Changes* firstBlockChanges)
{
    Rendered result;
    const auto failed = [] (std::string why) {
        Rendered r;
        r.error = std::move (why);
        return r;
    };
    Instance instance (factory, componentId);
    if (instance.processor == nullptr)
        return failed ("the component was not created");
    if (! instance.arrange (Vst::SpeakerArr::kAmbi2cdOrderACN, Vst::SpeakerArr::kStereo))
        return failed ("nine inputs (ambisonic 2nd order) to stereo refused");
    if (restored != nullptr)
    {
        MemoryStream stream (*restored);
        if (instance.component->setState (&stream) != kResultOk)
            return failed ("setState failed");
    }
    if (! instance.start (blockSize, rate))
        return failed ("the component did not start");

    result.latency = (int) instance.processor->getLatencySamples();
    if (result.latency <= 0)
        return failed ("no latency reported: the default set is not in use");

    const auto& field = reference().field;
    const int total = result.latency + (int) reference().ears[0].size();
    std::vector<std::vector<float>> inputs (numFieldChannels, std::vector<float> ((std::size_t) blockSize));
    std::vector<std::vector<float>> outputs (2, std::vector<float> ((std::size_t) blockSize));
    result.ears.assign (2, {});
    for (int start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < numFieldChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto at = (std::size_t) (start + i);
                inputs[(std::size_t) c][(std::size_t) i] = at < field[(std::size_t) c].size() ? field[(std::size_t) c][at] : 0.0f;
            }
        if (instance.process (inputs, outputs, start == 0 ? firstBlockChanges : nullptr) != kResultOk)
            return failed ("process failed at sample " + std::to_string (start));
        for (int ear = 0; ear < 2; ++ear)
            result.ears[(std::size_t) ear].insert (result.ears[(std::size_t) ear].end(), outputs[(std::size_t) ear].begin(),
                                                   outputs[(std::size_t) ear].end());
    }
    result.state = instance.state();
    return result;
}

// The largest difference between `produced` from `offset` on and `expected`, over `expected`'s
// length, and where it is.
struct Difference
{
    float largest = 0.0f;
    std::size_t where = 0;
};

Difference largestDifference (const std::vector<std::vector<float>>& produced, std::size_t offset,
                              const std::vector<std::vector<float>>& expected)
{
    Difference d;
    for (std::size_t ear = 0; ear < 2; ++ear)
        for (std::size_t i = 0; i < expected[ear].size(); ++i)
        {
            // A sample that is not a number counts as the largest difference there is.
            const auto difference = std::abs (produced[ear][offset + i] - expected[ear][i]);
            if (! (difference <= d.largest))
                d = { std::isfinite (difference) ? difference : INFINITY, i };
        }
    return d;
}

float peak (const std::vector<std::vector<float>>& channels)
{
    float p = 0.0f;
    for (const auto& channel : channels)
        for (auto s : channel)
            p = std::isfinite (s) ? std::max (p, std::abs (s)) : INFINITY;
    return p;
}

class MonitorVst3Processing : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { module = new Module (TESSAPHONE_MONITOR_VST3_MODULE); }

    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    void SetUp() override
    {
#if ! defined(_WIN32)
        // A Windows module brings its own default set in its bundle; on Linux it is libmysofa's.
        namespace fs = std::filesystem;
        if (! fs::exists ("/usr/share/libmysofa/default.sofa") && ! fs::exists ("/usr/local/share/libmysofa/default.sofa"))
            GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";
#endif
        ASSERT_TRUE (module->module.isLoaded()) << module->module.error();
        ASSERT_NE (module->factory, nullptr);
        ASSERT_EQ (reference().error, "");
        ASSERT_EQ (reference().ears.size(), 2u);
        ASSERT_EQ (reference().field.size(), (std::size_t) numFieldChannels);
        ASSERT_GT (peak (reference().ears), 0.01f);
    }

    static inline Module* module = nullptr;
};

TEST_P (MonitorVst3Processing, SoundsAsTheConvertersBinauralOutput)
{
    const int blockSize = GetParam();
    const auto rendered = render (module->factory, blockSize, nullptr, nullptr);
    ASSERT_EQ (rendered.error, "");

    const auto& expected = reference().ears;
    ASSERT_GE (rendered.ears[0].size(), (std::size_t) rendered.latency + expected[0].size());
    const auto d = largestDifference (rendered.ears, (std::size_t) rendered.latency, expected);
    std::printf ("blocks of %d: latency %d samples, %zu samples compared, peak %.4f, largest difference %.3e at sample %zu\n",
                 blockSize, rendered.latency, expected[0].size(), peak (expected), d.largest, d.where);
    EXPECT_LT (d.largest, 1.0e-5f) << "at sample " << d.where;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, MonitorVst3Processing, testing::Values (512, 96),
                          [] (const testing::TestParamInfo<int>& info) { return "blocksOf" + std::to_string (info.param); });

using MonitorVst3State = MonitorVst3Processing;

TEST_F (MonitorVst3State, OneInstancesTurnRestoresInAnother)
{
    // The first instance's head turns by +90 degrees with its first block.
    const auto yaw = parameterId (module->factory, componentId, controllerId, "Yaw");
    ASSERT_NE (yaw, Vst::kNoParamId);
    SinglePointQueue queue (yaw, 0.75);
    Changes changes (&queue);
    const auto turned = render (module->factory, 512, nullptr, &changes);
    ASSERT_EQ (turned.error, "");
    ASSERT_FALSE (turned.state.empty());

    // The turn is heard: the ears are far from the unturned converter's.
    const auto fromConverter = largestDifference (turned.ears, (std::size_t) turned.latency, reference().ears);
    EXPECT_GT (fromConverter.largest, 0.01f);

    // Another instance given the stored state before it starts plays the same turned ears.
    const auto restored = render (module->factory, 512, &turned.state, nullptr);
    ASSERT_EQ (restored.error, "");
    ASSERT_EQ (restored.latency, turned.latency);
    const auto d = largestDifference (restored.ears, 0, turned.ears);
    std::printf ("state restored: turned ears %.3e from the unturned converter's, restored ears %.3e from the turned\n",
                 fromConverter.largest, d.largest);
    EXPECT_LT (d.largest, 1.0e-6f) << "at sample " << d.where;
}
} // namespace
