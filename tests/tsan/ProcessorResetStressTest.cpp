// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
void setParameter (V2edoviverudAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A host may call reset() on its own thread while the audio thread processes. Every stage the
// audio thread reads (rotation, microphones, high-pass, meters) must be left to it: reset only
// asks. Run in each output mode that uses other stages, with the high-pass on.
TEST (ProcessorReset, FromAnotherThreadWhileTheAudioThreadRuns)
{
    using namespace tessaphone::params;

    for (const int mode : { (int) ambiX2, (int) fuMa2, (int) virtualMicrophone, (int) midSide })
    {
        V2edoviverudAudioProcessor processor;
        setParameter (processor, id::output, (float) mode);
        setParameter (processor, id::highPass, 1.0f);
        setParameter (processor, id::yaw, 30.0f);
        processor.prepareToPlay (32000.0, 128);

        std::atomic<bool> done { false };
        std::thread host ([&] {
            while (! done.load())
            {
                processor.reset();
                std::this_thread::yield();
            }
        });

        juce::AudioBuffer<float> block (9, 128);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int k = 0; k < 300; ++k)
        {
            for (int ch = 0; ch < 8; ++ch)
                for (int i = 0; i < 128; ++i)
                    block.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (128 * k + i) * (float) (ch + 1)));
            block.clear (8, 0, 128);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 9; ++ch)
                for (int i = 0; i < 128; ++i)
                    finite = finite && std::isfinite (block.getSample (ch, i));
        }

        done.store (true);
        host.join();
        EXPECT_TRUE (finite) << "output mode " << mode;
    }
}
} // namespace
