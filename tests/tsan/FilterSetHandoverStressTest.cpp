// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatrixConvolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using tessaphone::MatrixConvolver;

juce::AudioBuffer<float> setOfGain (float gain, int length)
{
    juce::AudioBuffer<float> set (64, length);
    set.clear();
    for (int ch = 0; ch < 64; ++ch)
        set.setSample (ch, ch % length, gain);
    return set;
}

// The audio thread runs the engine with short and long calls while a worker builds and offers
// new sets, collects the ones let go of, and asks for resets: every hand-over goes through
// the engine's atomics, so the sanitizer sees no race, and the output stays finite and bounded.
TEST (FilterSetHandover, AudioThreadAndWorkerShareNoUnsynchronisedData)
{
    MatrixConvolver engine;
    engine.prepare (48000.0, 256);
    engine.install (engine.makeFilterSet (setOfGain (0.5f, 300), 48000.0, 0.0));

    std::atomic<bool> stop { false };
    std::atomic<int> offered { 0 };

    std::thread worker ([&] {
        for (int i = 0; i < 60; ++i)
        {
            engine.post (engine.makeFilterSet (setOfGain (0.25f + 0.01f * (float) (i % 20), 200 + 50 * (i % 7)), 48000.0, 0.0));
            ++offered;
            if (i % 10 == 0)
                engine.requestReset();
            engine.collectRetired();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        stop = true;
    });

    juce::AudioBuffer<float> in (8, 256), out (8, 256);
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < 256; ++i)
            in.setSample (ch, i, std::sin (0.01f * (float) (i + 31 * ch)));

    const int sizes[] = { 256, 16, 1, 100, 37, 256 };
    int turn = 0;
    float peak = 0.0f;
    while (! stop.load())
    {
        const int n = sizes[turn++ % 6];
        const float* inputs[8];
        float* outputs[8];
        for (int ch = 0; ch < 8; ++ch)
        {
            inputs[ch] = in.getReadPointer (ch);
            outputs[ch] = out.getWritePointer (ch);
        }
        engine.process (inputs, 8, outputs, n);
        for (int ch = 0; ch < 8; ++ch)
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
                peak = std::max (peak, std::abs (out.getSample (ch, i)));
            }
    }

    worker.join();
    engine.collectRetired();
    EXPECT_EQ (offered.load(), 60);
    EXPECT_LT (peak, 8.0f * 0.5f + 1.0e-3f); // eight inputs of at most 1 through gains of at most 0.5
}
} // namespace
