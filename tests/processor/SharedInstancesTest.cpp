// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSetData.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace tessaphone::params;

#if JUCE_LINUX
// Threads of this process by the name the system shows for them.
int threadsNamed (const juce::String& name)
{
    // Linux lists one folder per thread in /proc/self/task; its comm file ends in a newline, hence
    // the trim. The kernel keeps 15 characters of a name, so a longer one would never match.
    int count = 0;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;
    return count;
}
#endif

bool sameResponses (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The shapes come first because memcmp reads as many bytes from b as a has. It compares bits,
    // so even 0.0 and -0.0 count as different.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// A project of many instances: one loading thread for all of them, one copy of the set they
// all run, and a filter change in one instance is heard there and nowhere else.
TEST (SharedInstances, ShareOneWorkerAndOneSetAndChangeAlone)
{
    // Set 0 is the one a new instance runs, set 1 the one type2 selects further down.
    if (! tessaphone::findEmbeddedFilterSet (0, 48000) || ! tessaphone::findEmbeddedFilterSet (1, 48000))
        GTEST_SKIP() << "no embedded filter sets in this build";

    constexpr int count = 32, block = 512;

    std::vector<std::unique_ptr<V2edoviverudAudioProcessor>> instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back (std::make_unique<V2edoviverudAudioProcessor>());
        instances.back()->prepareToPlay (48000.0, block);
    }

#if JUCE_LINUX
    EXPECT_EQ (threadsNamed (tessaphone::FilterSetWorker::threadName), 1);
#endif

    const auto* shared = instances[0]->getCurrentFilterSet();
    ASSERT_NE (shared, nullptr);
    EXPECT_TRUE (sameResponses (shared->sourceResponses, tessaphone::decodeEmbeddedFilterSet (0, 48000)));
    // Compares pointers, not contents: a second copy of the same set would fail here.
    for (const auto& instance : instances)
        EXPECT_EQ (instance->getCurrentFilterSet(), shared);

    // The same block over and over: once the filters are full, every output block of an
    // undisturbed instance is the one before it.
    juce::Random random (5);
    juce::AudioBuffer<float> input (9, block);
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < block; ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);
    input.clear (8, 0, block);

    auto& changed = *instances[0];
    auto& bystander = *instances[1];
    juce::AudioBuffer<float> previous (9, block), buffer (9, block), changedBefore (9, block);
    juce::MidiBuffer midi;

    // processBlock works in place, so the input is copied in before each call. Afterwards
    // changedBefore holds the changed instance's output and buffer the bystander's.
    auto processBoth = [&] {
        buffer.makeCopyOf (input, true);
        changed.processBlock (buffer, midi);
        changedBefore.makeCopyOf (buffer, true);
        buffer.makeCopyOf (input, true);
        bystander.processBlock (buffer, midi);
    };

    // 8 blocks of 512 are 4096 samples, about 85 ms, to fill the filters before the steady outputs
    // are kept.
    for (int k = 0; k < 8; ++k)
        processBoth();
    previous.makeCopyOf (buffer, true);
    const auto changedSteady = changedBefore;

    test::setParameter (changed, id::filter, (float) type2);
    changed.serviceFilterRequests();

    // Through the whole crossfade and after it.
    const int blocks = (int) (tessaphone::MatrixConvolver::crossfadeSeconds * 48000.0) / block + 8;
    // The count is the crossfade in whole blocks, rounded down, plus 8 for the remainder and for
    // settling: 0.1 s would give 4800 / 512 = 9, so 17 blocks.
    for (int k = 0; k < blocks; ++k)
    {
        processBoth();
        for (int ch = 0; ch < 9; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), previous.getSample (ch, i), 1.0e-5f) << "block " << k << ", channel " << ch;
        previous.makeCopyOf (buffer, true);
    }

    ASSERT_NE (changed.getCurrentFilterSet(), nullptr);
    EXPECT_TRUE (sameResponses (changed.getCurrentFilterSet()->sourceResponses, tessaphone::decodeEmbeddedFilterSet (1, 48000)));
    // Both buffers answer the same input, so a difference here comes from the new set. The bound
    // is a hundred times the 1e-5 allowed to the bystander.
    float difference = 0.0f;
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < block; ++i)
            difference = std::max (difference, std::abs (changedBefore.getSample (ch, i) - changedSteady.getSample (ch, i)));
    EXPECT_GT (difference, 1.0e-3f) << "the changed instance still sounds as before";

    for (int i = 1; i < count; ++i)
        EXPECT_EQ (instances[(size_t) i]->getCurrentFilterSet(), shared) << i;

#if JUCE_LINUX
    // Without this the vector would keep the instances until the test ends. The worker's thread
    // must be gone once the last destructor returns; changed and bystander dangle from here on.
    instances.clear();
    EXPECT_EQ (threadsNamed (tessaphone::FilterSetWorker::threadName), 0);
#endif
}
} // namespace
