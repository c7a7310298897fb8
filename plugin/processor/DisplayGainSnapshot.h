// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tessaphone
{
// What the polar-pattern display needs from the audio thread: the gain vectors of both
// microphones and the mid-side mix gains of the last block.
struct DisplayGains
{
    std::array<float, 9> mic1 {};
    std::array<float, 9> mic2 {};
    float midGain = 1.0f;
    float sideGain = 1.0f;
    bool midSide = false;

    bool operator== (const DisplayGains& other) const noexcept
    {
        return mic1 == other.mic1 && mic2 == other.mic2 && midGain == other.midGain && sideGain == other.sideGain
               && midSide == other.midSide;
    }
};

// Hands DisplayGains from one writer (the audio thread) to readers (the editor's timer)
// without either side waiting on a lock: a sequence lock. The writer never blocks; a reader
// that overlaps a write sees the sequence move and reads again, so every value it returns
// comes from a single publish() call.
//
// The values themselves are atomics. Each is stored with release and loaded with acquire, so
// that a reader which sees any value of a newer write also sees that write's odd sequence
// number on its second look and retries.
class DisplayGainSnapshot
{
public:
    DisplayGainSnapshot() noexcept { publish (DisplayGains {}); }

    // Writer side: one thread at a time.
    void publish (const DisplayGains& gains) noexcept
    {
        const auto start = sequence.load (std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_relaxed);

        std::size_t slot = 0;
        for (const float g : gains.mic1)
            values[slot++].store (g, std::memory_order_release);
        for (const float g : gains.mic2)
            values[slot++].store (g, std::memory_order_release);
        values[slot++].store (gains.midGain, std::memory_order_release);
        values[slot++].store (gains.sideGain, std::memory_order_release);
        values[slot].store (gains.midSide ? 1.0f : 0.0f, std::memory_order_release);

        sequence.store (start + 2, std::memory_order_release);
    }

    // Reader side: any thread. Retries while a write overlaps the read.
    DisplayGains read() const noexcept
    {
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            DisplayGains gains;
            std::size_t slot = 0;
            for (float& g : gains.mic1)
                g = values[slot++].load (std::memory_order_acquire);
            for (float& g : gains.mic2)
                g = values[slot++].load (std::memory_order_acquire);
            gains.midGain = values[slot++].load (std::memory_order_acquire);
            gains.sideGain = values[slot++].load (std::memory_order_acquire);
            gains.midSide = values[slot].load (std::memory_order_acquire) != 0.0f;

            if (sequence.load (std::memory_order_relaxed) == before)
                return gains;
        }
    }

private:
    static constexpr std::size_t numValues = 9 + 9 + 3;

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<float>, numValues> values {};
};
} // namespace tessaphone
