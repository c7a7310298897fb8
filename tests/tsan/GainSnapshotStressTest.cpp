// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayGainSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using tessaphone::DisplayGains;
using tessaphone::DisplayGainSnapshot;

// Every value of write k is derived from k and its own position, so a snapshot that mixes
// two writes, or shifts a value to another slot, is recognisable. Values stay exact in float.
DisplayGains gainsOfWrite (std::uint32_t k)
{
    DisplayGains g;
    for (int i = 0; i < 9; ++i)
    {
        g.mic1[(size_t) i] = (float) k + (float) i / 32.0f;
        g.mic2[(size_t) i] = -(float) k - (float) i / 32.0f;
    }
    g.midGain = (float) k + 0.5f;
    g.sideGain = (float) k + 0.75f;
    g.midSide = (k % 2) == 1;
    return g;
}

std::uint32_t writeOf (const DisplayGains& g) { return (std::uint32_t) g.mic1[0]; }

struct ReaderResult
{
    std::uint64_t reads = 0;
    std::uint64_t torn = 0;
    std::uint64_t wentBack = 0;
    std::uint32_t last = 0;
};

ReaderResult readUntil (const DisplayGainSnapshot& snapshot, const std::atomic<bool>& writerDone)
{
    ReaderResult result;

    for (;;)
    {
        const bool finalRead = writerDone.load (std::memory_order_acquire);
        const auto g = snapshot.read();
        const auto k = writeOf (g);

        ++result.reads;
        if (! (g == gainsOfWrite (k)))
            ++result.torn;
        if (k < result.last)
            ++result.wentBack;
        result.last = k;

        if (finalRead)
            return result;
    }
}

TEST (DisplayGainSnapshot, ReadersNeverSeeAMixOfTwoWrites)
{
    constexpr std::uint32_t numWrites = 200000; // values stay below 2^18: exact in float
    constexpr int numReaders = 2;

    DisplayGainSnapshot snapshot;
    snapshot.publish (gainsOfWrite (0));

    std::atomic<bool> writerDone { false };
    std::vector<ReaderResult> results (numReaders);
    std::vector<std::thread> readers;

    for (int r = 0; r < numReaders; ++r)
        readers.emplace_back ([&, r] { results[(size_t) r] = readUntil (snapshot, writerDone); });

    // The writer publishes back to back, far more often than an audio callback would.
    std::thread writer ([&] {
        for (std::uint32_t k = 1; k <= numWrites; ++k)
            snapshot.publish (gainsOfWrite (k));
        writerDone.store (true, std::memory_order_release);
    });

    writer.join();
    for (auto& reader : readers)
        reader.join();

    for (const auto& result : results)
    {
        EXPECT_EQ (result.torn, 0u) << "of " << result.reads << " reads";
        EXPECT_EQ (result.wentBack, 0u);
        // A read begun after the last write sees that write.
        EXPECT_EQ (result.last, numWrites);
        std::printf ("reader: %llu reads\n", (unsigned long long) result.reads);
    }
}

TEST (DisplayGainSnapshot, ReadsBackWhatWasPublished)
{
    DisplayGainSnapshot snapshot;
    EXPECT_TRUE (snapshot.read() == DisplayGains {});

    const auto g = gainsOfWrite (12345);
    snapshot.publish (g);
    EXPECT_TRUE (snapshot.read() == g);
}
} // namespace
