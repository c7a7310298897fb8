// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicInput.h"
#include "BinauralDecoder.h"
#include "BypassDelay.h"
#include "BinauralDesignCache.h"
#include "HeadOrientation.h"
#include "MonitorParameters.h"
#include "OscHeadTracker.h"
#include "SoundFieldRotation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The binaural monitor: ambiX (or FuMa) of first or second order in, two ears out. The scene is
// turned against the listener's head (parameters, or a head tracker over OSC) and rendered with
// the offline converter's binaural decoder, designed from a SOFA set off the audio thread and
// handed to the engine, which crossfades to it. The engine adds no latency: what the host is
// told is the designed filters' own delay (their onset and the room kept before it), which the
// offline converter removes the same way.
class BinauralMonitorProcessor : public juce::AudioProcessor,
                                 private juce::AsyncUpdater
{
public:
    BinauralMonitorProcessor();
    ~BinauralMonitorProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // Bypassed: the omni component to both ears, delayed by the reported latency.
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by this name (an empty one fails the VST3 validator).
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Limits on a stored state's text, far above what a saved state holds (under 1 kB).
    static constexpr size_t maximumStateBytes = 1 << 20;
    static constexpr int maximumStateDepth = 8;
    static constexpr int maximumStateElements = 1024;
    static constexpr int maximumStateAttributes = 8;

    // State properties beside the parameters.
    static const juce::Identifier sofaPathProperty;         // absolute path, or empty for the default set
    static const juce::Identifier oscEnabledProperty;       // 0 or 1
    static const juce::Identifier oscPortProperty;          // 1 to 65535
    static const juce::Identifier oscAllInterfacesProperty; // 0: loopback only

    // The set: a SOFA file, or an empty File for the installed default. Designed off the
    // audio thread; the audio thread then crossfades to it. Message thread.
    void setSofaFile (const juce::File& file);
    juce::File getSofaFile() const;

    // What the window shows of the set in use.
    struct SetStatus
    {
        juce::String name;     // of the set in use (its file name), empty when none
        juce::String source;   // its full path
        juce::String message;  // why another set than the chosen one plays, or why none does
        bool isDefault = true; // the installed default plays
        bool designing = false;
    };
    SetStatus getSetStatus() const;

    // The head tracker's settings (kept in the state) and the tracker itself.
    struct OscSettings
    {
        bool enabled = false;
        int port = tessaphone::monitor::OscHeadTracker::defaultPort;
        bool allInterfaces = false;
    };
    void setOscSettings (const OscSettings& settings);
    OscSettings getOscSettings() const;
    const tessaphone::monitor::OscHeadTracker& getHeadTracker() const noexcept { return headTracker; }

    // The orientation the audio thread used last, after the flips (for the window).
    tessaphone::monitor::HeadOrientation getCurrentOrientation() const noexcept;
    // Whether the tracker's orientation overrides the parameters.
    bool isTracking() const noexcept { return tracking.load(); }

    // The ambisonic order of the input the host gives (1 or 2), and the format chosen.
    int getInputOrder() const noexcept { return inputOrder.load(); }
    bool isFuMaInput() const noexcept;

    // Waits until no set is being designed or handed over (for callers that need the set in
    // place: tools and tests). False on timeout.
    bool waitForSet (int timeoutMs);

    // Requests are served on this instance's worker thread, which sleeps until asked.
    juce::AudioProcessorValueTreeState parameters;

private:
    void handleAsyncUpdate() override;
    void workerLoop();
    void requestSet();
    void applyOscSettings();
    void applyOscSettingsSoon();

    // The filters for the chosen set (else the default) at `order`, and the status to show.
    // Any thread but the audio thread.
    std::shared_ptr<const tessaphone::BinauralFilters> designFor (const juce::File& chosen, int order, SetStatus& status);

    float raw (tessaphone::monitor::params::Index index) const noexcept { return rawParameters[(size_t) index]->load(); }

    std::array<std::atomic<float>*, tessaphone::monitor::params::numParameters> rawParameters {};

    // The engine: built in prepareToPlay, fed by the worker (under engineLock, never taken by
    // the audio thread).
    mutable std::mutex engineLock;
    std::unique_ptr<tessaphone::BinauralDecoder> decoder;
    std::shared_ptr<const tessaphone::BinauralFilters> filtersInUse; // or about to be
    std::atomic<bool> decoderReady { false };
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    int preparedOrder = 0;
    int installedRequest = 0; // the newest set request the engine serves (under engineLock)
    std::atomic<int> inputOrder { 2 };
    std::atomic<int> pendingLatency { 0 };
    std::atomic<int> reportedLatency { 0 };           // what the host was told; the bypassed delay follows it
    static constexpr double bypassRoomSeconds = 0.05; // room for the delay of a set chosen later
    tessaphone::BypassDelay bypassDelay;
    std::atomic<double> tailSeconds { 0.0 };

    // Set requests: one is pending while served lags behind requested.
    mutable std::mutex setLock; // guards chosenFile and setStatus
    juce::File chosenFile;
    SetStatus setStatus;
    std::atomic<int> requested { 0 }, served { 0 };

    std::mutex workerMutex;
    std::condition_variable workerWake, setServed;
    bool workerExit = false;
    std::thread worker;

    // Audio thread.
    tessaphone::SoundFieldRotation rotation;
    juce::AudioBuffer<float> ambiX, rotated, ears;
    bool firstBlockPending = true;
    bool leavingBypass = false;
    bool valuesReportedToHost = false;

    std::atomic<float> currentYaw { 0.0f }, currentPitch { 0.0f }, currentRoll { 0.0f };
    std::atomic<bool> tracking { false };
    tessaphone::monitor::HeadOrientation lastTracked;

    mutable std::mutex oscSettingsLock; // guards oscSettings
    OscSettings oscSettings;
    tessaphone::monitor::OscHeadTracker headTracker;
    std::atomic<bool> oscEnabled { false };
    bool appliedAllInterfaces = false; // message thread

    juce::SharedResourcePointer<tessaphone::monitor::BinauralDesignCache> designs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralMonitorProcessor)
};
