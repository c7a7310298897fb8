// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AlignedFloats.h"
#include "MatrixFilterSet.h"
#include "RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaphone
{
// A filter matrix: output row r = the sum over inputs c of input c convolved with response
// (r, c). No added latency. Eight inputs and eight rows by default (the A-to-B matrix); other
// sizes (the binaural decoder's nine ambiX inputs and two ears) take a generic path for the
// multiply-accumulate and the direct taps, so that the 8 x 8 loops stay as they are.
//
// Uniformly partitioned convolution in the frequency domain with the partition size taken
// from the prepared block size: per partition, one forward transform per input, a rows x inputs
// complex multiply-accumulate over the stored input spectra, one inverse transform per row.
// A call that brings a whole, aligned partition runs exactly that. Shorter calls (hosts that
// split their blocks) are answered at once without a full-size transform each: the part of
// the output that only depends on earlier partitions is transformed once per partition, and
// the first partition's taps are applied through a ladder of ever smaller partitions down to
// a few taps applied directly.
//
// Filter sets are built by makeFilterSet on any thread except the audio thread and handed
// over with post(); the audio thread picks a new set up at its next partition boundary and
// crossfades to it over 50 ms. Sets are immutable and may be shared by engines of the same
// layout (same rate, partition size and shape); the audio thread never drops a reference
// itself: what it lets go of is handed back and released by collectRetired() off the audio
// thread. process() never allocates, locks or waits.
//
// The spectra of past input partitions are kept for as many partitions as the longest set in
// use needs (at 48 kHz / 512, 2 partitions for a 1024-tap set instead of 256 for the longest
// response accepted); a set that needs more brings a larger store with it, made where it was
// posted. Its partitions beyond what the old store held start from the switch: they hear the
// input from then on, as if it had been silent before.
class MatrixConvolver
{
public:
    static constexpr int defaultInputs = 8;
    static constexpr int defaultRows = 8;
    static constexpr int maximumChannels = 16; // inputs and rows each
    static constexpr int directTaps = 16;
    static constexpr int minimumPartition = 64;
    static constexpr int maximumPartition = 4096;

    // Longest response accepted, in samples at the processing rate.
    static constexpr int maximumResponseLength = 131072;

    // Largest tap magnitude accepted (full scale is 1).
    static constexpr float maximumTapMagnitude = 1.0e6f;

    static constexpr double crossfadeSeconds = 0.05;

    // numInputs and numRows from 1 to maximumChannels.
    explicit MatrixConvolver (int numInputs = defaultInputs, int numRows = defaultRows);
    ~MatrixConvolver();

    int getNumInputs() const noexcept { return numInputs; }
    int getNumRows() const noexcept { return numRows; }

    // Sizes everything for the rate and the largest block. Not while process() runs. A set
    // posted and not yet taken by the audio thread replaces the installed one (it is newer).
    // Keeps that set when the layout stays the same; otherwise returns it (it no longer fits),
    // and the caller installs one built for the new layout, e.g. with rebuild().
    std::shared_ptr<const MatrixFilterSet> prepare (double sampleRate, int maximumBlockSize);

    // Clears the signal history; the set stays. Not while process() runs.
    void reset();

    // Asks the audio thread to clear the history at the start of its next call; any thread.
    void requestReset() noexcept { resetRequested.store (true); }

    // Builds a set for the current layout from numInputs x numRows responses (channel
    // numRows x input + row) at their own rate; resampled to the processing rate and scaled by
    // responseRate / rate so that its gain stays. Nothing when the result would be longer than
    // maximumResponseLength, the rate differs from the processing rate and is outside
    // lowestResponseRate to highestResponseRate, or a tap is not finite or larger than
    // maximumTapMagnitude.
    // Any thread but the audio thread, after prepare(); not at the same time as prepare().
    std::unique_ptr<MatrixFilterSet> makeFilterSet (const juce::AudioBuffer<float>& responses,
                                                    double responseRate,
                                                    double delayAtResponseRate) const;

    // The same responses rebuilt for the current layout and rate.
    std::unique_ptr<MatrixFilterSet> rebuild (const MatrixFilterSet& set) const
    {
        return makeFilterSet (set.sourceResponses, set.sourceRate, set.sourceDelay);
    }

    // Makes a set current at once, without a crossfade. Not while process() runs.
    void install (std::shared_ptr<const MatrixFilterSet> set);

    // Offers a set to the audio thread; a set offered earlier and not yet taken is replaced
    // (and released here). Any thread but the audio thread.
    void post (std::shared_ptr<const MatrixFilterSet> set);

    // Releases the sets the audio thread has let go of. Any thread but the audio thread.
    void collectRetired();

    // Whether the audio thread has let go of something that collectRetired() would release.
    // Any thread.
    bool hasRetired() const noexcept;

    // inputs[c] for c < numInputsUsed hold n samples (missing inputs count as silent);
    // outputs[r] receive n samples for every row (with as many inputs as rows, rows at or above
    // numInputsUsed are silent).
    // Any n: calls longer than the prepared block are taken in pieces.
    void process (const float* const* inputs, int numInputsUsed, float* const* outputs, int n) noexcept;

    // The set in use. On the audio thread, or while it does not run.
    const MatrixFilterSet* getCurrentSet() const noexcept { return slots[0].set; }
    bool isCrossfading() const noexcept { return slots[1].set != nullptr; }

    double getSampleRate() const noexcept { return sampleRate; }

    // Engines prepared alike (rate, partition size, inputs and rows) have the same layout and
    // can run each other's sets. 0 before prepare().
    int getLayoutId() const noexcept { return layoutId; }

private:
    struct Level
    {
        int size = 0; // partition size s: taps [s, end)
        int end = 0;
        size_t stride = 0; // padded bin count
        std::unique_ptr<RealFft> fft;
        AlignedFloats inputRe, inputIm; // [input][bins] of the latest step
        int64_t stepTime = -1;          // start of the stretch its outputs cover
    };

    // Spectra of the latest `capacity` partitions of input: [partition][input][bins].
    struct Spectra
    {
        int capacity = 0;
        AlignedFloats re, im;
    };

    // A set on its way between threads, with the larger spectra store it needs, if any. The
    // audio thread only moves these; they are freed off it.
    struct Handover
    {
        std::shared_ptr<const MatrixFilterSet> set;
        std::unique_ptr<Spectra> spectra;
    };

    // Everything that belongs to one of the (at most two) sets in use.
    struct Slot
    {
        std::unique_ptr<Handover> held;
        const MatrixFilterSet* set = nullptr; // held->set
        AlignedFloats tailRe, tailIm;         // [row][bins]: earlier partitions' share of this partition
        bool hasTail = false;
        AlignedFloats pending; // [time mod ringLength][row]: output computed ahead
        AlignedFloats out;     // [row][partition]
    };

    void accumulate (float* yRe, float* yIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                     size_t arrayStride, size_t bins) const noexcept;
    void resetState() noexcept;
    void beginPartition() noexcept;
    void endPartition() noexcept;
    void processWholePartition() noexcept;
    void processPart (int m) noexcept;
    void primeLevels() noexcept;
    void stepLevel (Level& level, size_t index, int64_t boundary, int64_t from) noexcept;
    void addPending (Slot& slot, int row, const float* samples, int64_t start, int64_t from, int length) noexcept;
    void renderPart (Slot& slot, int offset, int length, int64_t time) noexcept;
    void writeHistory (const float* const* inputs, int numInputsUsed, int offset, int m) noexcept;
    void emit (float* const* outputs, int numInputsUsed, int offset, int m) noexcept;
    const float* historyAt (int input, int64_t time) const noexcept;
    void retire (Handover* held) noexcept;
    void retire (Slot& slot) noexcept;
    int freeRetireSlots() const noexcept;
    void freeAll();
    std::unique_ptr<Spectra> makeSpectra (int capacity) const;
    void adoptSpectra (std::unique_ptr<Spectra>& larger) noexcept;
    static void hold (Slot& slot, std::unique_ptr<Handover> held) noexcept;

    const int numInputs, numRows;
    const bool isDefaultSize; // 8 x 8: the specialised loops

    double sampleRate = 0.0;
    int partitionSize = 0;
    size_t stride = 0;
    int layoutId = 0;
    int crossfadeLength = 1;

    std::unique_ptr<RealFft> fft;
    std::vector<Level> levels;

    // Input history, each input twice in a row so that any stretch of up to historyLength
    // samples is contiguous.
    int historyLength = 0;
    AlignedFloats history;

    // Length of each slot's ring of output computed ahead (a power of two).
    int ringLength = 0;

    std::unique_ptr<Spectra> spectra;
    std::atomic<int> spectraCapacity { 0 };

    AlignedFloats transformIn, transformOut, scratch;

    std::array<Slot, 2> slots; // current, fading out

    int64_t time = 0;
    int64_t partitionIndex = 0;
    int position = 0;
    int crossfadePosition = 0;
    bool levelsValid = false;
    bool tailReady = false;
    bool spectrumStored = false;

    std::atomic<bool> resetRequested { false };
    std::atomic<Handover*> incoming { nullptr };
    static constexpr int numRetireSlots = 8;
    std::array<std::atomic<Handover*>, numRetireSlots> retired {};

    JUCE_DECLARE_NON_COPYABLE (MatrixConvolver)
};
} // namespace tessaphone
