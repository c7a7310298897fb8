// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of commands waiting for a slow device: what it keeps of many quick changes, checked
// against the emulated firmware receiving every change as made.
#include "Firmware.h"
#include "hid/CommandQueue.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace
{
using hidemu::Firmware;

// A command as the tests write it by hand: code and parameter, without the number the queue gives
// it, so an expected list compares by content and order alone.
struct Made
{
    int code, parameter;
    bool operator== (const Made& other) const { return code == other.code && parameter == other.parameter; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the two lists when a
// comparison fails.
std::ostream& operator<< (std::ostream& os, const Made& m) { return os << "{" << m.code << ", " << m.parameter << "}"; }

// Hands the command straight to the emulated firmware, past the link: the report ID 0 first, then
// code and parameter.
void receive (Firmware& firmware, const Made& m)
{
    const std::uint8_t report[3] = { 0, (std::uint8_t) m.code, (std::uint8_t) m.parameter };
    firmware.receive (report, sizeof (report));
}

// Adds the changes in order, numbered from 1. The queue merges and cancels as they are added, so
// what comes back holds only the commands still waiting.
hid::CommandQueue queueOf (const std::vector<Made>& made)
{
    hid::CommandQueue queue;
    std::uint64_t number = 0;
    for (const auto& m : made)
        queue.add ({ ++number, (juce::uint8) m.code, (juce::uint8) m.parameter });
    return queue;
}

// Drops the numbers and takes nothing from the queue, so a test can still look at the numbers
// afterwards.
std::vector<Made> contents (const hid::CommandQueue& queue)
{
    std::vector<Made> out;
    for (const auto& c : queue.waiting())
        out.push_back ({ c.command, c.parameter });
    return out;
}

constexpr int mix = 0x01, headphone = 0x02, mute = 0x03, mode = 0x05, store = 0x07, offset1 = 0x08,
              offset2 = 0x09, meter = 0x10, gain = 0x11, undocumented = 0x20;

//==============================================================================
TEST (CommandQueue, KeepsOneCommandPerControlInTheOrderThatMatters)
{
    // Mute and mode toggle, so a pair cancels: twenty clicks leave nothing, twenty-one leave one.
    // A new value replaces the old one and moves to the back. An offset between two mode commands
    // keeps both, and a store keeps the offset before it, since that is the value stored: 5 is
    // saved and 7 set afterwards. An undocumented code is never merged, and no value is merged
    // across it.
    const struct
    {
        const char* name;
        std::vector<Made> made, waiting;
    } cases[] = {
        { "twenty mute clicks", std::vector<Made> (20, { mute, 5 }), {} },
        { "twenty-one mute clicks", std::vector<Made> (21, { mute, 5 }), { { mute, 5 } } },
        { "a value changed again", { { gain, 1 }, { mix, 2 }, { gain, 3 } }, { { mix, 2 }, { gain, 3 } } },
        { "mute around a value", { { mute, 5 }, { gain, 4 }, { mute, 5 }, { meter, 2 } }, { { gain, 4 }, { meter, 2 } } },
        { "calibration on, an offset, off", { { mode, 4 }, { offset1, 5 }, { mode, 4 } }, { { mode, 4 }, { offset1, 5 }, { mode, 4 } } },
        { "calibration on and off", { { mode, 4 }, { mute, 5 }, { mode, 4 } }, { { mute, 5 } } },
        { "an offset on either side of a store",
          { { offset1, 5 }, { store, 10 }, { offset1, 7 } },
          { { offset1, 5 }, { store, 10 }, { offset1, 7 } } },
        { "a store repeated", { { offset1, 5 }, { store, 10 }, { gain, 1 }, { store, 10 } }, { { offset1, 5 }, { store, 10 }, { gain, 1 } } },
        { "two capsules in turn", { { offset1, 1 }, { offset2, 2 }, { offset1, 3 } }, { { offset2, 2 }, { offset1, 3 } } },
        { "an undocumented code between", { { gain, 1 }, { undocumented, 7 }, { gain, 2 } }, { { gain, 1 }, { undocumented, 7 }, { gain, 2 } } },
        { "an undocumented code repeated", { { undocumented, 7 }, { undocumented, 7 } }, { { undocumented, 7 }, { undocumented, 7 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (contents (queueOf (c.made)), c.waiting);
    }
}

// Many quick changes, random but for a fixed seed: the device that gets only what waits ends
// as the device that got every change, and what waits is one command per control at most.
TEST (CommandQueue, WhatWaitsLeavesTheDeviceAsEveryChangeWould)
{
    // Without mode, store and offsets nothing forces two commands for one control to wait, which
    // the one-per-control check below relies on. The second list has them, so there an offset may
    // rightly wait on both sides of a store.
    const std::vector<int> mainControls { mix, headphone, mute, meter, gain };
    const std::vector<int> withCalibration { mix, mute, mode, store, offset1, offset2, gain };
    // The standard fixes what mt19937 gives for a seed, so a failing round comes back on each run.
    std::mt19937 random (7);

    for (const auto* codes : { &mainControls, &withCalibration })
    {
        for (int round = 0; round < 200; ++round)
        {
            std::vector<Made> made;
            // One to forty changes with parameters 0 to 31. Mute, mode and store get arbitrary
            // parameters too, not only the 5, 4 and 10 used in the table above.
            const int length = 1 + (int) (random() % 40);
            for (int i = 0; i < length; ++i)
                made.push_back ({ (*codes)[random() % codes->size()], (int) (random() % 32) });

            // Both start from the same fresh state. That matters for the toggles, whose result
            // depends on the state they meet.
            Firmware everyChange, whatWaits;
            for (const auto& m : made)
                receive (everyChange, m);
            const auto queue = queueOf (made);
            for (const auto& m : contents (queue))
                receive (whatWaits, m);

            ASSERT_EQ (whatWaits.getState(), everyChange.getState()) << "round " << round;
            // A store shows in no byte of the state report, so a store lost from the queue would
            // pass the comparison above and is caught only here.
            ASSERT_EQ (whatWaits.getStoredOffsets(), everyChange.getStoredOffsets()) << "round " << round;

            // Numbers must rise strictly from front to back, because settledUpTo is tied to the
            // first waiting command. Starting at 1 makes an empty queue pass without an access.
            for (std::size_t i = 1; i < queue.size(); ++i)
                ASSERT_LT (queue.waiting()[i - 1].number, queue.waiting()[i].number);

            if (codes == &mainControls)
            {
                std::set<int> distinct;
                for (const auto& m : contents (queue))
                    distinct.insert (m.code);
                // The set drops repeated codes, so the sizes agree only if no code waits twice.
                ASSERT_EQ (distinct.size(), queue.size()) << "two commands wait for one control";
            }
        }
    }
}

// A number is settled once no command with that number or a lower one waits. The answer is one
// less than the first waiting number, or the argument itself when nothing waits.
TEST (CommandQueue, SettledNumbersAreThoseBeforeTheFirstWaiting)
{
    hid::CommandQueue queue;
    EXPECT_EQ (queue.settledUpTo (0), 0u);

    queue.add ({ 1, mute, 5 });
    queue.add ({ 2, gain, 3 });
    queue.add ({ 3, mute, 5 }); // cancels 1
    // Number 3 is done with as well, having cancelled 1, but 2 still waits and holds the answer at
    // 1.
    EXPECT_EQ (queue.settledUpTo (3), 1u);
    queue.add ({ 4, mix, 9 });
    queue.add ({ 5, gain, 4 }); // takes the place of 2, behind 4
    // Now 4 and 5 wait, in that order, so everything up to 3 is settled.
    EXPECT_EQ (queue.settledUpTo (5), 3u);

    ASSERT_EQ (queue.takeFront()->number, 4u);
    EXPECT_EQ (queue.settledUpTo (5), 4u);
    ASSERT_EQ (queue.takeFront()->number, 5u);
    EXPECT_EQ (queue.settledUpTo (5), 5u);
    // Taking from an empty queue gives an empty optional, not an error.
    EXPECT_FALSE (queue.takeFront().has_value());
}
} // namespace
