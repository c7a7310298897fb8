// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatrixConvolver.h"
#include "ResponseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace tessaphone
{
namespace
{
// The hot loops get an AVX2 version beside the baseline one, chosen when the library loads.
// Only where the loader supports it, and not under sanitizers, whose runtime is not ready yet
// when the choice is made.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define TESSAPHONE_WITH_AVX2_CLONE __attribute__ ((target_clones ("avx2", "default")))
#else
 #define TESSAPHONE_WITH_AVX2_CLONE
#endif

// y += sum over eight inputs of x[c] * h[c], split complex, `bins` values per array;
// inputs and responses are `stride` apart.
TESSAPHONE_WITH_AVX2_CLONE
void multiplyAccumulate (float* __restrict yRe, float* __restrict yIm, const float* __restrict xRe, const float* __restrict xIm,
                         const float* __restrict hRe, const float* __restrict hIm, size_t stride, size_t bins) noexcept
{
    // Two inputs per pass, so each bin of y is loaded and stored four times instead of eight. The
    // fixed count is why accumulate calls this only for defaultInputs.
    for (size_t c = 0; c < 8; c += 2)
    {
        const float* xr0 = xRe + c * stride;
        const float* xi0 = xIm + c * stride;
        const float* hr0 = hRe + c * stride;
        const float* hi0 = hIm + c * stride;
        const float* xr1 = xr0 + stride;
        const float* xi1 = xi0 + stride;
        const float* hr1 = hr0 + stride;
        const float* hi1 = hi0 + stride;

        for (size_t i = 0; i < bins; ++i)
        {
            // Two complex products per line. For a single pair, x = 1 + 2i and h = 3 + 4i add 3 -
            // 8 = -5 to the real part and 4 + 6 = 10 to the imaginary part.
            yRe[i] += xr0[i] * hr0[i] - xi0[i] * hi0[i] + xr1[i] * hr1[i] - xi1[i] * hi1[i];
            yIm[i] += xr0[i] * hi0[i] + xi0[i] * hr0[i] + xr1[i] * hi1[i] + xi1[i] * hr1[i];
        }
    }
}

// The same for any number of inputs.
TESSAPHONE_WITH_AVX2_CLONE
void multiplyAccumulateAny (float* __restrict yRe, float* __restrict yIm, const float* __restrict xRe, const float* __restrict xIm,
                            const float* __restrict hRe, const float* __restrict hIm, size_t stride, size_t bins, size_t inputs) noexcept
{
    for (size_t c = 0; c < inputs; ++c)
    {
        const float* xr = xRe + c * stride;
        const float* xi = xIm + c * stride;
        const float* hr = hRe + c * stride;
        const float* hi = hIm + c * stride;

        for (size_t i = 0; i < bins; ++i)
        {
            yRe[i] += xr[i] * hr[i] - xi[i] * hi[i];
            yIm[i] += xr[i] * hi[i] + xi[i] * hr[i];
        }
    }
}

// Rounds towards minus infinity, where plain division rounds towards zero: floorDiv (-1, 64) is
// -((1 + 63) / 64) = -1, not 0.
int64_t floorDiv (int64_t a, int64_t b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One number per distinct layout in the process, so that engines prepared alike share sets.
int layoutIdFor (double rate, int partition, int inputs, int rows)
{
    struct Layout
    {
        double rate;
        int partition, inputs, rows;
    };
    static std::mutex lock;
    static std::vector<Layout> known;

    const std::lock_guard<std::mutex> guard (lock);
    // The rate is compared exactly, so the slightest difference makes a new layout and sets made
    // for the old one are turned away.
    for (size_t i = 0; i < known.size(); ++i)
        if (known[i].rate == rate && known[i].partition == partition && known[i].inputs == inputs && known[i].rows == rows)
            return (int) i + 1;
    // Entries are only appended, so an id (the index plus one) keeps its meaning as long as the
    // process runs, and 0 is never given out.
    known.push_back ({ rate, partition, inputs, rows });
    return (int) known.size();
}
} // namespace

// Sizes out of range are clamped, not refused, so the object may have fewer inputs or rows than
// asked for. isDefaultSize selects the direct tap loop with a fixed vector size.
MatrixConvolver::MatrixConvolver (int inputs, int rows)
    : numInputs (juce::jlimit (1, maximumChannels, inputs)),
      numRows (juce::jlimit (1, maximumChannels, rows)),
      isDefaultSize (numInputs == defaultInputs && numRows == defaultRows)
{
}

MatrixConvolver::~MatrixConvolver() { freeAll(); }

// slot.set is a plain pointer into the held set, so the two have to change together. What the slot
// held before is destroyed here, which is why the audio code uses retire instead.
void MatrixConvolver::hold (Slot& slot, std::unique_ptr<Handover> held) noexcept
{
    slot.held = std::move (held);
    slot.set = slot.held != nullptr ? slot.held->set.get() : nullptr;
}

// Deletes the handovers in the slots, the one offered but not taken and those retired. No audio
// may be running.
void MatrixConvolver::freeAll()
{
    for (auto& slot : slots)
        hold (slot, nullptr);
    delete incoming.exchange (nullptr);
    collectRetired();
}

std::unique_ptr<MatrixConvolver::Spectra> MatrixConvolver::makeSpectra (int capacity) const
{
    auto made = std::make_unique<Spectra>();
    // At least one partition, so that taking an index modulo the capacity is defined.
    made->capacity = juce::jmax (1, capacity);
    made->re.allocate ((size_t) made->capacity * (size_t) numInputs * stride);
    made->im.allocate ((size_t) made->capacity * (size_t) numInputs * stride);
    return made;
}

// Takes a larger store in place of the current one, with the spectra of the partitions the
// current one holds; the current one goes into `larger` (to be freed off the audio thread).
void MatrixConvolver::adoptSpectra (std::unique_ptr<Spectra>& larger) noexcept
{
    if (larger == nullptr || (spectra != nullptr && larger->capacity <= spectra->capacity))
        return;

    if (spectra != nullptr)
    {
        const size_t floats = (size_t) numInputs * stride;
        // Partition q lies at q % capacity, so a new capacity moves it. With capacity 4 and
        // partitionIndex 10, partitions 6 to 9 go from places 2, 3, 0, 1 to places 6, 7, 0, 1 of a
        // store for 8.
        const int64_t kept = juce::jmin ((int64_t) spectra->capacity, partitionIndex);
        for (int64_t q = partitionIndex - kept; q < partitionIndex; ++q)
        {
            const size_t from = (size_t) (q % spectra->capacity) * floats;
            const size_t to = (size_t) (q % larger->capacity) * floats;
            std::memcpy (larger->re.get() + to, spectra->re.get() + from, sizeof (float) * floats);
            std::memcpy (larger->im.get() + to, spectra->im.get() + from, sizeof (float) * floats);
        }
    }

    std::swap (spectra, larger);
    // Published for post, which reads the capacity without touching the store itself.
    spectraCapacity.store (spectra->capacity);
}

// Must not run beside process, whose buffers it replaces. With the layout unchanged it keeps the
// current set, or takes the offered one, and returns null. Otherwise it rebuilds transforms and
// buffers, empties the slots and returns the newest set, from whose source responses the caller
// can make one that fits.
std::shared_ptr<const MatrixFilterSet> MatrixConvolver::prepare (double rate, int maximumBlockSize)
{
    const int newPartition = juce::jlimit (minimumPartition, maximumPartition, maximumBlockSize);
    const bool sameLayout = newPartition == partitionSize && rate == sampleRate && fft != nullptr;

    // A set offered and not yet taken is the newest: with the same layout it becomes current
    // at once (no audio runs now), otherwise it is what the caller rebuilds.
    collectRetired();
    std::unique_ptr<Handover> newest (incoming.exchange (nullptr));
    // A fade under way is dropped: the old set has no part in what is played after a restart.
    hold (slots[1], nullptr);

    sampleRate = rate;
    // At least 1, as emit divides by it.
    crossfadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * rate));

    if (sameLayout)
    {
        if (newest != nullptr && newest->set->layoutId == layoutId)
        {
            adoptSpectra (newest->spectra);
            // After the adoption this holds the replaced store, which can be freed at once here.
            // When the audio thread adopts one, the old store stays with the handover until that
            // is deleted.
            newest->spectra.reset();
            hold (slots[0], std::move (newest));
        }
        resetState();
        return {};
    }

    partitionSize = newPartition;
    layoutId = layoutIdFor (rate, partitionSize, numInputs, numRows);
    // A real transform of 2 * partitionSize samples has partitionSize + 1 bins. The padded count
    // is the distance between the spectra of neighbouring inputs or rows.
    stride = AlignedFloats::padded ((size_t) partitionSize + 1);
    fft = std::make_unique<RealFft> (2 * partitionSize);

    levels.clear();
    // The levels cover the taps between the direct ones and the end of the first partition in
    // blocks of doubling size. Were directTaps 16 and the partition 100, they would cover taps 16
    // to 31, 32 to 63 and 64 to 99, the last one cut short by level.end.
    for (int s = directTaps; s < partitionSize; s *= 2)
    {
        Level level;
        level.size = s;
        level.end = juce::jmin (2 * s, partitionSize);
        level.stride = AlignedFloats::padded ((size_t) s + 1);
        level.fft = std::make_unique<RealFft> (2 * s);
        level.inputRe.allocate ((size_t) numInputs * level.stride);
        level.inputIm.allocate ((size_t) numInputs * level.stride);
        levels.push_back (std::move (level));
    }

    // A level's boundary lies less than its size before the current time and its block reaches two
    // sizes further back, while up to a partition of newer input is already written: four
    // partitions hold all of it. The power of two lets historyAt wrap with a mask.
    historyLength = (int) juce::nextPowerOfTwo (4 * partitionSize);
    // Output computed ahead ends at most one partition after the current sample, so it cannot wrap
    // onto samples still to be played.
    ringLength = (int) juce::nextPowerOfTwo (2 * partitionSize);
    history.allocate ((size_t) numInputs * 2 * (size_t) historyLength);
    // Room for one partition: installing or taking up a longer set makes more.
    spectra = makeSpectra (1);
    spectraCapacity.store (spectra->capacity);
    // Holds a partition's two transform blocks of input, or the split spectrum (2 x stride) that
    // a level accumulates; a level's stride is at most the partition's, which may exceed its size.
    transformIn.allocate (2 * stride);
    scratch.allocate ((size_t) fft->getScratchSize());
    transformOut.allocate (2 * (size_t) partitionSize);

    for (auto& slot : slots)
    {
        slot.tailRe.allocate ((size_t) numRows * stride);
        slot.tailIm.allocate ((size_t) numRows * stride);
        slot.pending.allocate ((size_t) ringLength * numRows);
        slot.out.allocate ((size_t) numRows * (size_t) partitionSize);
    }

    resetState();
    // The offered set goes before the running one, as it is newer.
    std::shared_ptr<const MatrixFilterSet> previous;
    if (newest != nullptr)
        previous = std::move (newest->set);
    else if (slots[0].held != nullptr)
        previous = std::move (slots[0].held->set);
    hold (slots[0], nullptr);
    return previous;
}

void MatrixConvolver::reset() { resetState(); }

// The history is zeroed because the first blocks reach back before time 0. The stored spectra need
// no clearing: with partitionIndex at 0, beginPartition uses none of them.
void MatrixConvolver::resetState() noexcept
{
    history.clear();
    time = 0;
    partitionIndex = 0;
    position = 0;
    levelsValid = false;
    tailReady = false;
    spectrumStored = false;
    resetRequested.store (false);
}

std::unique_ptr<MatrixFilterSet> MatrixConvolver::makeFilterSet (const juce::AudioBuffer<float>& responses,
                                                                 double responseRate,
                                                                 double delayAtResponseRate) const
{
    // One channel is expected for each pair of input and row, and before prepare there is no
    // layout to build for.
    if (fft == nullptr || responses.getNumChannels() != numInputs * numRows || responses.getNumSamples() <= 0)
        return {};

    // Taps that are not finite, or so large that sums of them overflow, are no filter: such a
    // file would silence every output with NaN or infinity.
    for (int ch = 0; ch < responses.getNumChannels(); ++ch)
    {
        const float* taps = responses.getReadPointer (ch);
        // NaN fails the comparison as well, which is why it is written negated.
        for (int i = 0; i < responses.getNumSamples(); ++i)
            if (! (std::abs (taps[i]) <= maximumTapMagnitude))
                return {};
    }

    // Responses to be resampled from a rate that no measurement or design has, or a result too
    // long to run, are refused before anything is resampled: either could take gigabytes and
    // minutes. Responses at the processing rate are taken at any rate (the pass-through set of
    // a session above the range, a filter file made for it).
    const bool atProcessingRate = isSameRate (responseRate, sampleRate);
    if (! (atProcessingRate || (responseRate >= lowestResponseRate && responseRate <= highestResponseRate))
        || resampledLength (responses.getNumSamples(), responseRate, sampleRate) > maximumResponseLength)
        return {};

    const auto h = resampleResponses (responses, responseRate, sampleRate);
    if (h.getNumChannels() != responses.getNumChannels())
        return {};
    const int length = h.getNumSamples();
    if (length > maximumResponseLength)
        return {};

    auto set = std::make_unique<MatrixFilterSet>();
    // Kept as given, so that a set returned by prepare can be made again for the new layout from
    // the original taps instead of from resampled ones.
    set->sourceResponses = responses;
    set->sourceRate = responseRate;
    set->sourceDelay = delayAtResponseRate;
    set->layoutId = layoutId;
    set->length = length;

    // Writes one response's taps [first, end) at the start of a zeroed block of 2 x size,
    // transforms it and scales it for the inverse transform.
    AlignedFloats input (2 * (size_t) partitionSize), work ((size_t) fft->getScratchSize());
    auto transform = [&] (const RealFft& f, int channel, int first, int end, float* re, float* im) {
        // The block is shared by all transforms here, so it is cleared each time. The zero half
        // keeps the wrap-around of the circular convolution out of the half of the output that is
        // used.
        input.clear();
        // The last block may be short: of 1000 taps in partitions of 256, the fourth holds 768 to
        // 999, which is 232 taps.
        const int taps = juce::jmin (end, length) - first;
        if (taps > 0)
            std::memcpy (input.get(), h.getReadPointer (channel) + first, sizeof (float) * (size_t) taps);
        f.forward (input.get(), re, im, work.get());
        // Scaled once here, so the audio thread need not scale the result of each inverse
        // transform.
        const float scale = 1.0f / (float) f.getSize();
        juce::FloatVectorOperations::multiply (re, scale, f.getNumBins());
        juce::FloatVectorOperations::multiply (im, scale, f.getNumBins());
    };

    const int p = partitionSize;
    // Rounded up: 1000 taps in partitions of 256 give 1255 / 256 = 4.
    set->numPartitions = juce::jmax (1, (length + p - 1) / p);
    const size_t partitionFloats = (size_t) numRows * numInputs * stride;
    set->partitionRe.allocate ((size_t) set->numPartitions * partitionFloats);
    set->partitionIm.allocate ((size_t) set->numPartitions * partitionFloats);

    // The channels are ordered by input, then row; the set by partition, row, then input, so that
    // accumulate finds one row's responses to all inputs side by side. With 8 rows, input 2 and
    // row 3 are channel 8 * 2 + 3 = 19.
    for (int j = 0; j < set->numPartitions; ++j)
        for (int r = 0; r < numRows; ++r)
            for (int c = 0; c < numInputs; ++c)
            {
                const size_t offset = (size_t) j * partitionFloats + ((size_t) r * numInputs + (size_t) c) * stride;
                transform (*fft, numRows * c + r, j * p, (j + 1) * p, set->partitionRe.get() + offset, set->partitionIm.get() + offset);
            }

    for (const auto& level : levels)
    {
        // A level whose first tap lies past the end of the response has nothing to add. It still
        // gets an empty array, so that the indices match those of levels.
        const bool used = level.size < length;
        set->levelUsed.push_back (used ? 1 : 0);
        set->levelRe.emplace_back (used ? (size_t) numRows * numInputs * level.stride : 0);
        set->levelIm.emplace_back (used ? (size_t) numRows * numInputs * level.stride : 0);
        if (! used)
            continue;

        for (int r = 0; r < numRows; ++r)
            for (int c = 0; c < numInputs; ++c)
            {
                const size_t offset = ((size_t) r * numInputs + (size_t) c) * level.stride;
                transform (*level.fft, numRows * c + r, level.size, level.end, set->levelRe.back().get() + offset,
                           set->levelIm.back().get() + offset);
            }
    }

    // Ordered by input, tap, then row: the rows of one tap are adjacent, and applyDirectTaps can
    // load them as one vector.
    set->headTaps.allocate ((size_t) numRows * numInputs * directTaps);
    for (int r = 0; r < numRows; ++r)
        for (int c = 0; c < numInputs; ++c)
            for (int k = 0; k < juce::jmin (directTaps, length); ++k)
                set->headTaps.get()[((size_t) c * directTaps + (size_t) k) * numRows + (size_t) r] = h.getSample (numRows * c + r, k);

    return set;
}

// For use while no audio runs, as it allocates and frees. The set takes over without a fade, since
// the second slot is emptied as well. Null or a set of another layout changes nothing.
void MatrixConvolver::install (std::shared_ptr<const MatrixFilterSet> set)
{
    if (set == nullptr || set->layoutId != layoutId)
        return;

    if (set->numPartitions > spectra->capacity)
    {
        auto larger = makeSpectra (set->numPartitions);
        adoptSpectra (larger);
    }

    auto held = std::make_unique<Handover>();
    held->set = std::move (set);
    hold (slots[0], std::move (held));
    hold (slots[1], nullptr);
    levelsValid = false;
    tailReady = false;

    // A set installed in the middle of a partition has no share of the earlier ones yet.
    if (position != 0)
        reset();
}

// May run beside the audio thread: allocating and freeing happen here, and the handover itself is
// one atomic exchange. beginPartition takes the set up later.
void MatrixConvolver::post (std::shared_ptr<const MatrixFilterSet> set)
{
    if (set == nullptr)
        return;

    // The store only grows between preparations, so one larger than the capacity seen now is
    // still larger, or no longer needed, when the audio thread takes the set.
    auto held = std::make_unique<Handover>();
    if (set->layoutId == layoutId && set->numPartitions > spectraCapacity.load())
        held->spectra = makeSpectra (set->numPartitions);
    // Moved last, as the lines above still read through set.
    held->set = std::move (set);

    // A set offered earlier and not yet taken comes back from the exchange and is deleted; only
    // the newest one counts.
    delete incoming.exchange (held.release());
    collectRetired();
}

// The exchange empties the place and fetches the pointer in one step, so the audio thread can use
// the place again at once.
void MatrixConvolver::collectRetired()
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr);
}

bool MatrixConvolver::hasRetired() const noexcept
{
    for (const auto& slot : retired)
        if (slot.load() != nullptr)
            return true;
    return false;
}

// The exchange succeeds only on an empty place, so a handover still waiting to be deleted is not
// overwritten.
void MatrixConvolver::retire (Handover* held) noexcept
{
    for (auto& slot : retired)
    {
        Handover* expected = nullptr;
        if (slot.compare_exchange_strong (expected, held))
            return;
    }
    jassertfalse; // callers check for room first
}

// release gives up the pointer without deleting, so nothing is freed on the audio thread. The
// slot's buffers stay for its next set.
void MatrixConvolver::retire (Slot& slot) noexcept
{
    if (slot.held != nullptr)
        retire (slot.held.release());
    slot.set = nullptr;
}

// Only the audio thread fills these places, so the count it sees can grow but not shrink before it
// uses one.
int MatrixConvolver::freeRetireSlots() const noexcept
{
    int count = 0;
    for (const auto& slot : retired)
        if (slot.load() == nullptr)
            ++count;
    return count;
}

void MatrixConvolver::accumulate (float* yRe, float* yIm, const float* xRe, const float* xIm, const float* hRe,
                                  const float* hIm, size_t arrayStride, size_t bins) const noexcept
{
    if (numInputs == defaultInputs)
        multiplyAccumulate (yRe, yIm, xRe, xIm, hRe, hIm, arrayStride, bins);
    else
        multiplyAccumulateAny (yRe, yIm, xRe, xIm, hRe, hIm, arrayStride, bins, (size_t) numInputs);
}

//==============================================================================
const float* MatrixConvolver::historyAt (int input, int64_t t) const noexcept
{
    // The mask also wraps negative times: with a length of 1024, t = -1 gives 1023. As a second
    // copy follows the first, up to historyLength samples can be read from the pointer without a
    // wrap.
    const auto index = (size_t) (t & (int64_t) (historyLength - 1));
    return history.get() + (size_t) input * 2 * (size_t) historyLength + index;
}

void MatrixConvolver::writeHistory (const float* const* inputs, int numInputsUsed, int offset, int m) noexcept
{
    const auto start = (size_t) (time & (int64_t) (historyLength - 1));
    // The samples that fit before the end of the ring. With a length of 1024, start 1000 and m =
    // 64, 24 samples go to the end and 40 to the beginning, in both copies.
    const size_t first = juce::jmin ((size_t) m, (size_t) historyLength - start);

    for (int c = 0; c < numInputs; ++c)
    {
        float* base = history.get() + (size_t) c * 2 * (size_t) historyLength;
        for (size_t copy = 0; copy < 2; ++copy)
        {
            float* dst = base + copy * (size_t) historyLength;
            // Missing inputs are written as silence; otherwise old samples left in the ring would
            // be convolved again.
            if (c < numInputsUsed && inputs[c] != nullptr)
            {
                std::memcpy (dst + start, inputs[c] + offset, sizeof (float) * first);
                std::memcpy (dst, inputs[c] + offset + first, sizeof (float) * ((size_t) m - first));
            }
            else
            {
                std::memset (dst + start, 0, sizeof (float) * first);
                std::memset (dst, 0, sizeof (float) * ((size_t) m - first));
            }
        }
    }
}

// Cuts the block at partition boundaries. Each piece goes into the history first, as the
// convolution reads its input from there, then through one of two paths that fill slot.out, and
// emit copies or fades that to the outputs. A whole partition takes the cheaper path with one
// inverse transform per row; a part takes the direct taps and the levels, so that neither path
// adds latency.
void MatrixConvolver::process (const float* const* inputs, int numInputsUsed, float* const* outputs, int n) noexcept
{
    // The exchange clears the request while reading it, so one request gives one reset.
    if (resetRequested.exchange (false))
        resetState();

    if (fft == nullptr)
    {
        for (int r = 0; r < numRows; ++r)
            juce::FloatVectorOperations::clear (outputs[r], n);
        return;
    }

    numInputsUsed = juce::jlimit (0, numInputs, numInputsUsed);

    for (int done = 0; done < n;)
    {
        if (position == 0)
            beginPartition();

        // With a partition of 256 and blocks of 300, the first block is cut into 256 + 44 and the
        // second into 212 + 88.
        const int m = juce::jmin (n - done, partitionSize - position);
        writeHistory (inputs, numInputsUsed, done, m);

        if (position == 0 && m == partitionSize)
            processWholePartition();
        else
            processPart (m);

        emit (outputs, numInputsUsed, done, m);

        time += m;
        position += m;
        done += m;

        if (position == partitionSize)
            endPartition();
    }
}

void MatrixConvolver::beginPartition() noexcept
{
    // A new set starts at a partition boundary, where its share of the earlier partitions is
    // computed anyway; the one it replaces fades out.
    if (incoming.load() != nullptr && freeRetireSlots() >= 2)
    {
        // Two free places were asked for because a takeover can retire twice: the set still fading
        // now, and the replaced one when its own fade ends. Without them the offer waits for a
        // later partition.
        if (auto* held = incoming.exchange (nullptr))
        {
            // A set for another layout (prepared again since it was made) is dropped; a store
            // too small cannot happen (see post), refusing the set would be the safe answer.
            if (held->set->layoutId == layoutId)
                adoptSpectra (held->spectra);
            if (held->set->layoutId != layoutId || held->set->numPartitions > spectra->capacity)
            {
                retire (held);
            }
            else
            {
                // Two sets at most run at a time, so a fade still going on ends here. The current
                // set moves to the second slot and fades from now on.
                retire (slots[1]);
                std::swap (slots[0], slots[1]);
                // The swap brought the slot that retire has just emptied to the front, so this
                // reset deletes nothing.
                slots[0].held.reset (held);
                slots[0].set = held->set.get();
                crossfadePosition = 0;
                // The new set has no output computed ahead, so processPart has to clear the rings
                // and prime the levels.
                levelsValid = false;
            }
        }
    }

    const int64_t k = partitionIndex;
    for (auto& slot : slots)
    {
        slot.hasTail = false;
        if (slot.set == nullptr)
            continue;

        // Partition k has k predecessors, and the set reaches back over numPartitions - 1 of them.
        // With 4 partitions and k = 2, taps of partition 1 meet the input of partition 1 and taps
        // of partition 2 that of partition 0.
        const int64_t parts = juce::jmin ((int64_t) slot.set->numPartitions - 1, k);
        if (parts <= 0)
            continue;

        slot.tailRe.clear();
        slot.tailIm.clear();
        const size_t partitionFloats = (size_t) numRows * numInputs * stride;
        for (int64_t j = 1; j <= parts; ++j)
        {
            const size_t spectrum = (size_t) ((k - j) % spectra->capacity) * numInputs * stride;
            for (int r = 0; r < numRows; ++r)
            {
                const size_t response = (size_t) j * partitionFloats + (size_t) r * numInputs * stride;
                accumulate (slot.tailRe.get() + (size_t) r * stride, slot.tailIm.get() + (size_t) r * stride,
                            spectra->re.get() + spectrum, spectra->im.get() + spectrum,
                            slot.set->partitionRe.get() + response, slot.set->partitionIm.get() + response, stride, stride);
            }
        }
        // The sum is left as a spectrum: processWholePartition adds the newest partition before
        // its single inverse transform, while processPart transforms it alone.
        slot.hasTail = true;
    }

    tailReady = false;
    spectrumStored = false;
}

void MatrixConvolver::endPartition() noexcept
{
    // Input that came in parts has no spectrum yet. time now stands at the end of the partition,
    // so this is the same block of two partitions that processWholePartition reads from time - p.
    if (! spectrumStored)
    {
        const size_t spectrum = (size_t) (partitionIndex % spectra->capacity) * numInputs * stride;
        for (int c = 0; c < numInputs; ++c)
        {
            std::memcpy (transformIn.get(), historyAt (c, time - 2 * partitionSize), sizeof (float) * 2 * (size_t) partitionSize);
            fft->forward (transformIn.get(), spectra->re.get() + spectrum + (size_t) c * stride, spectra->im.get() + spectrum + (size_t) c * stride, scratch.get());
        }
    }

    ++partitionIndex;
    position = 0;
}

void MatrixConvolver::processWholePartition() noexcept
{
    const int p = partitionSize;
    const size_t spectrum = (size_t) (partitionIndex % spectra->capacity) * numInputs * stride;
    for (int c = 0; c < numInputs; ++c)
    {
        // The previous partition followed by this one, which process has already written to the
        // history.
        std::memcpy (transformIn.get(), historyAt (c, time - p), sizeof (float) * 2 * (size_t) p);
        fft->forward (transformIn.get(), spectra->re.get() + spectrum + (size_t) c * stride, spectra->im.get() + spectrum + (size_t) c * stride, scratch.get());
    }
    spectrumStored = true;

    for (auto& slot : slots)
    {
        if (slot.set == nullptr)
            continue;

        // The first partition and sets of a single one have no sum from beginPartition, and the
        // buffers may still hold an old one.
        if (! slot.hasTail)
        {
            slot.tailRe.clear();
            slot.tailIm.clear();
        }

        for (int r = 0; r < numRows; ++r)
        {
            float* re = slot.tailRe.get() + (size_t) r * stride;
            float* im = slot.tailIm.get() + (size_t) r * stride;
            const size_t response = (size_t) r * numInputs * stride;
            accumulate (re, im, spectra->re.get() + spectrum, spectra->im.get() + spectrum,
                        slot.set->partitionRe.get() + response, slot.set->partitionIm.get() + response, stride, stride);
            fft->inverse (re, im, transformOut.get(), scratch.get());
            // Overlap-save: the first p samples contain wrapped output and are dropped, the last p
            // belong to this partition.
            std::memcpy (slot.out.get() + (size_t) r * (size_t) p, transformOut.get() + p, sizeof (float) * (size_t) p);
        }
    }

    // The finer levels have not followed this partition.
    levelsValid = false;
}

void MatrixConvolver::processPart (int m) noexcept
{
    const int p = partitionSize;

    // Coming from whole partitions or a new set: start the output computed ahead afresh.
    if (! levelsValid)
    {
        // Cleared before priming, as the levels add to the ring and would otherwise add to
        // leftovers. The tail is added after this, so it is not lost.
        for (auto& slot : slots)
            slot.pending.clear();
        primeLevels();
    }

    // The earlier partitions' share of this one, once per partition.
    if (! tailReady)
    {
        // The tail's output counts from the start of the partition, not from the current sample;
        // addPending skips what lies before time.
        const int64_t partitionStart = time - position;
        for (auto& slot : slots)
        {
            if (slot.set == nullptr || ! slot.hasTail)
                continue;

            for (int r = 0; r < numRows; ++r)
            {
                fft->inverse (slot.tailRe.get() + (size_t) r * stride, slot.tailIm.get() + (size_t) r * stride, transformOut.get(), scratch.get());
                addPending (slot, r, transformOut.get() + p, partitionStart, time, p);
            }
        }
        tailReady = true;
    }

    // Runs end at multiples of directTaps, because there the smallest level has to add its next
    // output before those samples are rendered. Were directTaps 16, 40 samples from time 100 would
    // be rendered as 12, 16 and 12.
    for (int i = 0; i < m;)
    {
        const int64_t t = time + i;
        const int phase = (int) (t & (directTaps - 1));

        // Level sizes are directTaps times a power of two, so their boundaries all fall on this
        // phase. stepTime stops a level that primeLevels has just stepped at this time from adding
        // its output twice.
        if (phase == 0)
            for (size_t l = 0; l < levels.size(); ++l)
                if ((t & (levels[l].size - 1)) == 0 && levels[l].stepTime != t)
                    stepLevel (levels[l], l, t, t);

        const int length = juce::jmin (m - i, directTaps - phase);
        for (auto& slot : slots)
            if (slot.set != nullptr)
                renderPart (slot, i, length, t);

        i += length;
    }
}

void MatrixConvolver::primeLevels() noexcept
{
    // A partition need not start on a level's boundary, so each level is stepped at the last one
    // passed. For size 64 at time 100 that is 64: its output covers 64 to 127, and 100 to 127 are
    // added.
    for (size_t l = 0; l < levels.size(); ++l)
        stepLevel (levels[l], l, floorDiv (time, levels[l].size) * levels[l].size, time);
    levelsValid = true;
}

void MatrixConvolver::addPending (Slot& slot, int row, const float* samples, int64_t start, int64_t from, int length) noexcept
{
    // With start 64 and from 100 the first 36 samples are skipped; their places in the ring
    // already belong to later times.
    const int skip = (int) juce::jmax ((int64_t) 0, from - start);
    const auto mask = (int64_t) ringLength - 1;
    float* ring = slot.pending.get() + row;
    for (int i = skip; i < length; ++i)
        ring[(size_t) ((start + i) & mask) * numRows] += samples[i];
}

// Level `index` at `boundary`: the output its taps give for the next `size` samples, from the
// input before the boundary, added to what is computed ahead (from `from` on).
void MatrixConvolver::stepLevel (Level& level, size_t index, int64_t boundary, int64_t from) noexcept
{
    level.stepTime = boundary;

    // Without a set that uses the level its transforms would be wasted. The input spectra may go
    // stale meanwhile, as a new set has the levels primed again.
    bool anyUses = false;
    for (const auto& slot : slots)
        anyUses = anyUses || (slot.set != nullptr && slot.set->levelUsed[index] != 0);
    if (! anyUses)
        return;

    const int s = level.size;
    // Transformed once for both slots, so a fade repeats only the products and the inverse
    // transforms.
    for (int c = 0; c < numInputs; ++c)
    {
        std::memcpy (transformIn.get(), historyAt (c, boundary - 2 * s), sizeof (float) * 2 * (size_t) s);
        level.fft->forward (transformIn.get(), level.inputRe.get() + (size_t) c * level.stride,
                            level.inputIm.get() + (size_t) c * level.stride, scratch.get());
    }

    for (auto& slot : slots)
    {
        if (slot.set == nullptr || slot.set->levelUsed[index] == 0)
            continue;

        for (int r = 0; r < numRows; ++r)
        {
            // transformIn is free again: it holds the accumulated spectrum.
            float* re = transformIn.get();
            float* im = transformIn.get() + level.stride;
            std::memset (re, 0, sizeof (float) * 2 * level.stride);
            const size_t response = (size_t) r * numInputs * level.stride;
            accumulate (re, im, level.inputRe.get(), level.inputIm.get(), slot.set->levelRe[index].get() + response,
                        slot.set->levelIm[index].get() + response, level.stride, level.stride);
            level.fft->inverse (re, im, transformOut.get(), scratch.get());
            // The level's taps start at s but were put at the start of their block, which shifts
            // the result by s: output s of the transform is the sample at the boundary. The s
            // samples from there on need only input before the boundary.
            addPending (slot, r, transformOut.get() + s, boundary, from, s);
        }
    }
}

namespace
{
// The first taps of all 64 responses for one output sample: rows += sum over inputs c and
// taps k of taps[c][k][row] * x[c][-k], with x[c] pointing at the input sample at that time.
TESSAPHONE_WITH_AVX2_CLONE
void applyDirectTaps (float* __restrict rows, const float* __restrict taps, const float* const* x) noexcept
{
    // All eight rows in one vector: one broadcast multiply-add per input sample and tap.
    typedef float Rows __attribute__ ((vector_size (MatrixConvolver::defaultRows * sizeof (float))));
    constexpr int numTaps = MatrixConvolver::directTaps;

    // Copied with memcpy, so that rows and taps need not have the alignment of the vector type.
    Rows acc;
    std::memcpy (&acc, rows, sizeof (Rows));
    for (int c = 0; c < MatrixConvolver::defaultInputs; ++c)
        for (int k = 0; k < numTaps; ++k)
        {
            Rows h;
            std::memcpy (&h, taps + (c * numTaps + k) * MatrixConvolver::defaultRows, sizeof (Rows));
            acc += h * x[c][-k];
        }
    std::memcpy (rows, &acc, sizeof (Rows));
}

// The same for any number of inputs and rows.
void applyDirectTapsAny (float* __restrict rows, const float* __restrict taps, const float* const* x, int inputs,
                         int numRows) noexcept
{
    constexpr int numTaps = MatrixConvolver::directTaps;
    // The vector type above needs its size at compile time; here the row count is known only at
    // run time, so the rows are a plain loop.
    for (int c = 0; c < inputs; ++c)
        for (int k = 0; k < numTaps; ++k)
        {
            const float sample = x[c][-k];
            const float* h = taps + (c * numTaps + k) * numRows;
            for (int r = 0; r < numRows; ++r)
                rows[r] += h[r] * sample;
        }
}
} // namespace

void MatrixConvolver::renderPart (Slot& slot, int offset, int length, int64_t t) noexcept
{
    const int p = partitionSize;
    const auto mask = (int64_t) ringLength - 1;
    const float* x[maximumChannels];

    for (int j = 0; j < length; ++j)
    {
        const int64_t now = t + j;
        float* ahead = slot.pending.get() + (size_t) (now & mask) * numRows;

        // Asks for the oldest sample needed and steps forward to now, so that x[c][-k] stays
        // inside the doubled ring. A pointer to now itself could be the first sample of the ring,
        // with nothing before it.
        for (int c = 0; c < numInputs; ++c)
            x[c] = historyAt (c, now - (directTaps - 1)) + (directTaps - 1);

        // Adds to the share of the tail and the levels already in the ring, which completes the
        // sample.
        if (isDefaultSize)
            applyDirectTaps (ahead, slot.set->headTaps.get(), x);
        else
            applyDirectTapsAny (ahead, slot.set->headTaps.get(), x, numInputs, numRows);

        float* out = slot.out.get() + (size_t) (position + offset + j);
        for (int r = 0; r < numRows; ++r)
        {
            // The ring keeps the rows of one sample together, slot.out the samples of one row, as
            // emit copies whole rows.
            out[(size_t) r * (size_t) p] = ahead[r];
            // Cleared once read, since this place serves again ringLength samples later and
            // addPending only adds.
            ahead[r] = 0.0f;
        }
    }
}

void MatrixConvolver::emit (float* const* outputs, int numInputsUsed, int offset, int m) noexcept
{
    const int p = partitionSize;
    const auto& current = slots[0];
    const auto& fading = slots[1];

    for (int r = 0; r < numRows; ++r)
    {
        float* dst = outputs[r] + offset;
        // With as many rows as inputs, a row whose input is not in use stays silent, as do all
        // rows before there is a set.
        if ((numInputs == numRows && r >= numInputsUsed) || current.set == nullptr)
        {
            juce::FloatVectorOperations::clear (dst, m);
            continue;
        }

        const float* in = current.out.get() + (size_t) r * (size_t) p + (size_t) position;
        if (fading.set == nullptr)
        {
            std::memcpy (dst, in, sizeof (float) * (size_t) m);
            continue;
        }

        const float* old = fading.out.get() + (size_t) r * (size_t) p + (size_t) position;
        const float step = 1.0f / (float) crossfadeLength;
        for (int i = 0; i < m; ++i)
        {
            // With a fade of 480 samples the first one gets 1/480 of the new set and the 480th all
            // of it; the limit holds the gain at 1 when the fade ends inside a piece.
            const float g = juce::jmin (1.0f, (float) (crossfadePosition + i + 1) * step);
            dst[i] = old[i] + g * (in[i] - old[i]);
        }
    }

    // Advanced after the loop, as all rows have to fade from the same position. The place for the
    // retired set was reserved by the count in beginPartition.
    if (fading.set != nullptr)
    {
        crossfadePosition += m;
        if (crossfadePosition >= crossfadeLength)
            retire (slots[1]);
    }
}
} // namespace tessaphone
