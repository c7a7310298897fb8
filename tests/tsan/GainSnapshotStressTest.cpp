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

// The host's reset() publishes from its own thread while the audio thread publishes: two
// writers at once. Neither may wait, no reader may see a mix of two writes, and once both
// are done the snapshot must be readable at once (two writers interleaving their sequence
// steps used to leave it odd, and the editor's read spun for ever).
TEST (DisplayGainSnapshot, ResetRacingTheAudioThreadLeavesItReadable)
{
    constexpr std::uint32_t writesEach = 100000;

    DisplayGainSnapshot snapshot;
    snapshot.publish (gainsOfWrite (0));
    std::atomic<bool> go { false }, writersDone { false };
    std::atomic<std::uint64_t> published { 0 };

    const auto writer = [&] (std::uint32_t first) {
        while (! go.load (std::memory_order_acquire))
            std::this_thread::yield();
        for (std::uint32_t k = first; k < 2 * writesEach; k += 2)
            if (snapshot.publish (gainsOfWrite (k)))
                published.fetch_add (1, std::memory_order_relaxed);
    };

    std::uint64_t reads = 0, torn = 0;
    std::thread reader ([&] {
        while (! writersDone.load (std::memory_order_acquire))
            if (const auto g = snapshot.tryRead())
            {
                ++reads;
                if (! (*g == gainsOfWrite (writeOf (*g))))
                    ++torn;
            }
    });

    std::thread audio (writer, 1u), reset (writer, 2u);
    go.store (true, std::memory_order_release);
    audio.join();
    reset.join();
    writersDone.store (true, std::memory_order_release);
    reader.join();

    EXPECT_EQ (torn, 0u) << "of " << reads << " reads";
    EXPECT_GT (published.load(), 0u);

    // Quiet again: the first attempt reads, and a new write is seen whole.
    ASSERT_TRUE (snapshot.tryRead().has_value());
    ASSERT_TRUE (snapshot.publish (gainsOfWrite (7)));
    const auto last = snapshot.tryRead();
    ASSERT_TRUE (last.has_value());
    EXPECT_TRUE (*last == gainsOfWrite (7));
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
