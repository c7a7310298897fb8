// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BinauralDesignCache.h"
#include "BinauralMonitorProcessor.h"
#include "Harmonics.h"
#include "HrtfSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (Linux): dispatches one pending message, if any.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// The monitor as a host has it, and the plane waves it is fed, for the monitor's tests.
namespace monitor_test
{
constexpr double rate = 48000.0;

// Holds the default set's designs for both orders, so the instances of a test share them
// instead of each designing the set anew.
struct DesignKeeper
{
    DesignKeeper()
    {
        const auto file = tessaphone::HrtfSet::findDefault();
        if (file != juce::File())
            for (int order : { 1, 2 })
                kept.push_back (cache->get (file, order).filters);
    }

    juce::SharedResourcePointer<tessaphone::monitor::BinauralDesignCache> cache;
    std::vector<std::shared_ptr<const tessaphone::BinauralFilters>> kept;
};

inline void setParameter (BinauralMonitorProcessor& monitor, const char* id, float value)
{
    auto* parameter = monitor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

using Settings = std::vector<std::pair<const char*, float>>;

// A monitor with an ambisonic input bus of `order`, the parameters set, prepared for
// `blockSize` at 48 kHz, with its set in place.
inline std::unique_ptr<BinauralMonitorProcessor> makeMonitor (int order, int blockSize, const Settings& settings = {})
{
    auto monitor = std::make_unique<BinauralMonitorProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::ambisonic (order));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (monitor->setBusesLayout (layout));
    for (const auto& [id, value] : settings)
        setParameter (*monitor, id, value);
    monitor->setRateAndBufferSizeDetails (rate, blockSize);
    monitor->prepareToPlay (rate, blockSize);
    EXPECT_TRUE (monitor->waitForSet (30000));
    return monitor;
}

// The two ears of `input` run through the monitor in calls of the sizes given in turn
// (repeated to the end of the input).
inline juce::AudioBuffer<float> render (BinauralMonitorProcessor& monitor, const juce::AudioBuffer<float>& input,
                                        const std::vector<int>& callSizes)
{
    const int channels = juce::jmax (2, input.getNumChannels());
    const int length = input.getNumSamples();
    juce::AudioBuffer<float> ears (2, length), block;
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < length;)
    {
        const int n = juce::jmin (callSizes[next], length - start);
        next = (next + 1) % callSizes.size();
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, start, n);
        monitor.processBlock (block, midi);
        for (int ear = 0; ear < 2; ++ear)
            ears.copyFrom (ear, start, block, ear, 0, n);
        start += n;
    }
    return ears;
}

// `signal` arriving from one direction, as channel gains times the signal, followed by
// `silence` samples for the filters' tail.
inline juce::AudioBuffer<float> planeWave (const std::vector<double>& gains, const std::vector<float>& signal, int silence)
{
    juce::AudioBuffer<float> field ((int) gains.size(), (int) signal.size() + silence);
    field.clear();
    for (int c = 0; c < field.getNumChannels(); ++c)
        for (size_t i = 0; i < signal.size(); ++i)
            field.setSample (c, (int) i, (float) gains[(size_t) c] * signal[i]);
    return field;
}

// ambiX gains (ACN, SN3D) of the first `channels` channels for a direction.
inline std::vector<double> ambiXGains (const test::Direction& d, int channels = 9)
{
    const auto all = test::sn3d (d);
    return { all.begin(), all.begin() + channels };
}

// FuMa gains (W X Y Z R S T U V, maxN; W at -3 dB) for a direction, in closed form.
inline std::vector<double> fuMaGains (const test::Direction& d)
{
    return { 1.0 / std::sqrt (2.0), d.x, d.y, d.z, (3.0 * d.z * d.z - 1.0) / 2.0, 2.0 * d.x * d.z, 2.0 * d.y * d.z,
             d.x * d.x - d.y * d.y, 2.0 * d.x * d.y };
}

inline float peak (const juce::AudioBuffer<float>& buffer)
{
    float p = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        p = juce::jmax (p, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return p;
}

// The largest difference between two buffers over the samples both have.
inline float maximumDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

// A UDP port nobody listens on just now.
inline int freePort()
{
    juce::DatagramSocket probe;
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}
} // namespace monitor_test
