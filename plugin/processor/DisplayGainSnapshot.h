// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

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

// Hands DisplayGains from the audio thread to readers (the editor's timer) without either
// side waiting on a lock: a sequence lock. A writer never blocks; a reader that overlaps a
// write sees the sequence move and reads again, so every value it returns comes from a single
// publish() call.
//
// A host may call reset(), which publishes too, on another thread while the audio thread
// publishes. A writer therefore enters by moving the sequence from even to odd in one atomic
// step; a writer that finds another one inside skips its publish (the other's values are as
// fresh), so two writers can never leave the sequence odd and a reader spinning for ever.
//
// The values themselves are atomics. Each is stored with release and loaded with acquire, so
// that a reader which sees any value of a newer write also sees that write's odd sequence
// number on its second look and retries.
class DisplayGainSnapshot
{
public:
    DisplayGainSnapshot() noexcept { publish (DisplayGains {}); }

    // Writer side: any thread. False when another writer was inside and nothing was written.
    bool publish (const DisplayGains& gains) noexcept
    {
        auto start = sequence.load (std::memory_order_relaxed);
        if ((start & 1u) != 0
            || ! sequence.compare_exchange_strong (start, start + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return false;

        std::size_t slot = 0;
        for (const float g : gains.mic1)
            values[slot++].store (g, std::memory_order_release);
        for (const float g : gains.mic2)
            values[slot++].store (g, std::memory_order_release);
        values[slot++].store (gains.midGain, std::memory_order_release);
        values[slot++].store (gains.sideGain, std::memory_order_release);
        values[slot].store (gains.midSide ? 1.0f : 0.0f, std::memory_order_release);

        sequence.store (start + 2, std::memory_order_release);
        return true;
    }

    // Reader side: any thread. One attempt; nothing when a write overlapped it.
    std::optional<DisplayGains> tryRead() const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            return std::nullopt;

        DisplayGains gains;
        std::size_t slot = 0;
        for (float& g : gains.mic1)
            g = values[slot++].load (std::memory_order_acquire);
        for (float& g : gains.mic2)
            g = values[slot++].load (std::memory_order_acquire);
        gains.midGain = values[slot++].load (std::memory_order_acquire);
        gains.sideGain = values[slot++].load (std::memory_order_acquire);
        gains.midSide = values[slot].load (std::memory_order_acquire) != 0.0f;

        if (sequence.load (std::memory_order_relaxed) != before)
            return std::nullopt;
        return gains;
    }

    // Retries while a write overlaps the read; a write takes a few dozen stores.
    DisplayGains read() const noexcept
    {
        for (;;)
            if (auto gains = tryRead())
                return *gains;
    }

private:
    static constexpr std::size_t numValues = 9 + 9 + 3;

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<float>, numValues> values {};
};
} // namespace tessaphone
