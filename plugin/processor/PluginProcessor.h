// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BypassDelay.h"
#include "DisplayGainSnapshot.h"
#include "FilterSetCache.h"
#include "FilterSetWorker.h"
#include "InputConditioning.h"
#include "LevelMeters.h"
#include "MatrixConvolver.h"
#include "OutputFormat.h"
#include "Parameters.h"
#include "PolarPatterns.h"
#include "PublishedPath.h"
#include "SoundFieldRotation.h"
#include "StereoMicrophones.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>

// The converter's audio processor: eight capsule signals (A-format) in, B-format, a pair of
// virtual microphones or mid-side stereo out, through an 8 x 8 matrix of FIR filters.
class V2edoviverudAudioProcessor : public juce::AudioProcessor,
                                   private juce::ValueTree::Listener,
                                   private tessaphone::FilterSetWorker::Client
{
public:
    V2edoviverudAudioProcessor();
    ~V2edoviverudAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // Bypassed: the capsules come out delayed by the reported latency, as processed audio does.
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The state tree a blob holds (parameters and properties of this processor only, values as
    // stored), or an invalid tree when the blob is unusable: too short, without the "VC2!"
    // wrapper, with a length of zero or less, text that is not well-formed XML or goes past a
    // limit below, or a root that is not a state of this processor.
    static juce::ValueTree parseStateBlob (const void* data, int sizeInBytes);

    // Limits on a stored state's text, far above what a saved state holds (about 1.5 kB: a
    // root and one level of sixteen parameters).
    static constexpr size_t maximumStateBytes = 4 << 20;
    static constexpr int maximumStateDepth = 8;
    static constexpr int maximumStateElements = 4096;
    static constexpr int maximumStateAttributes = 4; // of those read; others are skipped

    // The input and output channel sets that the converter accepts on its main buses.
    static bool isInputSetAccepted (const juce::AudioChannelSet& set);
    static bool isOutputSetAccepted (const juce::AudioChannelSet& set);

    // Capsule i is read from host channel map[i]: in order, or the 7.1 speaker order.
    static std::array<int, 8> makeCapsuleChannelMap (const juce::AudioChannelSet& inputLayout);

    // Stores a newly chosen custom filter file and asks for it to be loaded. Message thread.
    void setCustomFilterFile (const juce::File& file);

    // Makes a 64-channel set (channel 8 x capsule + row) current at once, without a crossfade;
    // the reported latency stays. After prepareToPlay, while no audio is processed.
    void loadFilterResponses (const juce::AudioBuffer<float>& set, double setSampleRate);

    // Filter sets are read, resampled and transformed off the audio thread: in prepareToPlay
    // (before it returns) and on a background worker shared by all instances, which serves a
    // changed "filter" choice or a new custom file within FilterSetWorker::pollIntervalMs
    // (whichever thread made it); the audio thread then crossfades to the new set.
    // Built-in sets are shared by all instances with the same choice, rate and block size.
    // This runs one round of that worker's checks at once (for callers without time to wait).
    void serviceFilterRequests();

    juce::AudioProcessorValueTreeState parameters;

    // Inspection for the editor, the tools and the tests.
    float getMeterCoefficient() const noexcept { return meters.getMeterCoefficient(); }
    double getLastSampleRate() const noexcept { return lastSampleRate; }
    int getFilterSetLoadCount() const noexcept { return filterSetLoads.load(); }
    // Length of the loaded filter set in samples at the processing rate; 0 before any load.
    int getLoadedFilterLength() const noexcept { return loadedFilterLength.load(); }
    // A request (construction, a new custom file) that no load has served yet.
    bool isFilterReloadPending() const noexcept { return reloadRequests.load() != servedRequests.load(); }
    bool getHasLoadedBefore() const noexcept { return hasLoadedBefore; }
    // The set in use: on the audio thread, or while no audio is processed.
    const tessaphone::MatrixFilterSet* getCurrentFilterSet() const noexcept { return convolver.getCurrentSet(); }
    const tessaphone::MatrixConvolver& getConvolver() const noexcept { return convolver; }

    // Level meters: the editor polls the published atomics (inputRms, inputPeak,
    // inputClipHold, outputRms, outputPeak, outputClipHold).
    const tessaphone::LevelMeters& getLevelMeters() const noexcept { return meters; }

    // Recomputes the polar patterns of both microphones from the gains of the last block.
    // Message thread; never waits for the audio thread.
    void updateDisplayPatterns();
    const juce::dsp::Matrix<float>& getDisplayPattern1() const noexcept { return polarPatterns.getDisplayPattern1(); }
    const juce::dsp::Matrix<float>& getDisplayPattern2() const noexcept { return polarPatterns.getDisplayPattern2(); }
    const juce::dsp::Matrix<float>& getCircleHarmonics() const noexcept { return polarPatterns.getCircleHarmonics(); }

    // Audio thread (or the thread that calls reset).
    float getPreviousTrimGain() const noexcept { return trimStage.getPreviousTrimGain(); }

    static constexpr float silenceThreshold = tessaphone::LevelMeters::silenceThreshold; // 2^-23

    // Longest filter set accepted, in frames of the file (the engine also caps the length at
    // the processing rate).
    static constexpr juce::int64 maximumFilterLength = 65536;

    // Sample index of the largest magnitude among the eight responses of a row.
    static int findMainPeak (const juce::AudioBuffer<float>& set, int row);

private:
    void updateParameters();
    void processChunk (juce::AudioBuffer<float>& buffer);

    // Clears the filters' memory, the microphones' smoothing and the meters. Audio thread (at
    // the block after a reset was asked for), or prepareToPlay.
    void clearStages() noexcept;

    // Reads the set for the current "filter" choice and the prepared rate and makes it current
    // (installNow, while no audio runs) or hands it to the audio thread. False when nothing
    // was loaded. Caller holds loadLock.
    bool loadFilterSet (bool installNow);
    // The built-in set of a choice for the prepared layout, shared with other instances; a set
    // read from the custom file. Nothing when there is none. Caller holds loadLock.
    std::shared_ptr<const tessaphone::MatrixFilterSet> builtInFilterSet (int choice);
    std::shared_ptr<const tessaphone::MatrixFilterSet> customFilterSet();
    void publishLatency (const tessaphone::MatrixFilterSet& set);
    float raw (tessaphone::params::Index index) const noexcept { return rawParameters[(size_t) index]->load(); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void publishCustomFilterPath();

    bool isPrepared() const noexcept override { return prepared.load(); }
    bool needsService() const noexcept override;
    void service() override { serviceFilterRequests(); }

    std::atomic<bool> resetRequested { false };
    // Set by prepareToPlay: the first block takes the parameters as they are then, unramped. A
    // host that sends its values with the first block (LV2 hosts do) then sounds as if they had
    // been set before preparing, as the offline converter sets them.
    bool firstBlockPending = false;
    bool valuesReportedToHost = false;

    // Load requests: a request is pending while the served count lags behind.
    std::atomic<int> reloadRequests { 1 };
    std::atomic<int> servedRequests { 0 };
    std::array<std::atomic<float>*, tessaphone::params::numParameters> rawParameters {};

    double lastSampleRate = 48000.0;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    std::atomic<bool> prepared { false };
    std::atomic<int> filterSetLoads { 0 };
    std::atomic<int> loadedFilterLength { 0 };
    std::atomic<double> tailSeconds { 0.0 };

    // Serialises loading between prepareToPlay and the worker; never taken by the audio thread.
    std::mutex loadLock;
    std::atomic<float> storedFilter { 0.0f }; // the "filter" choice last acted on (written under loadLock)
    juce::uint32 lastFailedLoadMs = 0;
    int lastFailedRequest = -1; // reloadRequests when the last load failed (under loadLock)

    // Stored copies of the parameter evaluation.
    bool virtualMicMode = false;
    bool midSideMode = false;
    bool skipFuMa = true;

    tessaphone::MatrixConvolver convolver;
    juce::AudioBuffer<float> bFormatBuffer;
    tessaphone::SoundFieldRotation rotation;
    tessaphone::FuMaConverter fuMa;
    std::array<int, 8> capsuleChannelMap { 0, 1, 2, 3, 4, 5, 6, 7 };

    tessaphone::HighPassStage highPassStage;
    tessaphone::BypassDelay bypassDelay;
    std::atomic<int> reportedLatency { 0 }; // what the host was told; the bypassed delay follows it
    bool bypassed = false;                  // the last block was bypassed (audio thread)
    tessaphone::TrimStage trimStage;
    tessaphone::LevelMeters meters;

    tessaphone::StereoMicrophones microphones;
    tessaphone::DisplayGainSnapshot displayGains;
    tessaphone::PolarPatterns polarPatterns;

    tessaphone::PublishedPath customFilterPath;

    bool hasLoadedBefore = false;

    juce::SharedResourcePointer<tessaphone::FilterSetCache> filterSetCache;

    // Shared with every instance; this one is removed from it first in the destructor.
    juce::SharedResourcePointer<tessaphone::FilterSetWorker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2edoviverudAudioProcessor)
};
