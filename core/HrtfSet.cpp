// SPDX-License-Identifier: GPL-3.0-or-later
#include "HrtfSet.h"

#include "RegularFile.h"

#include <mysofa.h>

#include <cmath>
#include <exception>
#include <memory>
#include <new>

namespace tessaphone
{
namespace
{
// Reads a SOFA file with libmysofa and turns it into unit direction vectors and one block of left
// and right ear responses. load wraps read, which does the work, and turns its exceptions into
// failed results. read checks sizes and values first, then derives the listener's axes, the order
// of the ears and the delays, and copies the responses last. The library's data is owned through
// this deleter, so an early return frees it too. The set is emptied at the start and again on a
// late failure, so a caller gets either a whole set or an empty one.
struct FreeSofa
{
    void operator() (MYSOFA_HRTF* hrtf) const noexcept { mysofa_free (hrtf); }
};

// The texts continue the prefix with the file's path that read puts before them, hence the lower
// case. A code without a text of its own keeps its number in the message.
juce::String describeSofaError (int error)
{
    switch (error)
    {
        case MYSOFA_INVALID_FORMAT:
            return "not a SOFA file (netCDF-4/HDF5), or damaged or truncated";
        case MYSOFA_UNSUPPORTED_FORMAT:
            return "uses HDF5 features that libmysofa cannot read";
        case MYSOFA_NO_MEMORY:
            return "too large to read";
        case MYSOFA_READ_ERROR:
            return "cannot be read to the end (truncated?)";
        case MYSOFA_INVALID_ATTRIBUTES:
            return "not of the SimpleFreeFieldHRIR convention, or its attributes are wrong";
        case MYSOFA_INVALID_DIMENSIONS:
        case MYSOFA_INVALID_DIMENSION_LIST:
            return "has dimensions that do not fit the SimpleFreeFieldHRIR convention";
        case MYSOFA_INVALID_COORDINATE_TYPE:
            return "has positions in an unknown coordinate system";
        case MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED:
            return "has emitters that vary per measurement";
        case MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED:
            return "has delays of an unsupported shape";
        case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED:
            return "has more than one sample rate";
        case MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED:
        case MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED:
        case MYSOFA_INVALID_RECEIVER_POSITIONS:
            return "has receivers that are not two ears";
        case MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED:
            return "has source positions of an unsupported shape";
        default:
            return "cannot be read (libmysofa error " + juce::String (error) + ")";
    }
}

// normalised divides by the length without a check, so callers rule out a zero vector first, as
// read does for the view, the left axis and the sources.
struct Vector
{
    double x, y, z;

    Vector operator- (const Vector& o) const { return { x - o.x, y - o.y, z - o.z }; }
    double dot (const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector cross (const Vector& o) const { return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x }; }
    double length() const { return std::sqrt (dot (*this)); }
    Vector normalised() const
    {
        const double l = length();
        return { x / l, y / l, z / l };
    }
};

// Element `index` (a triplet) of an array, or `fallback` when it has fewer values.
Vector triplet (const MYSOFA_ARRAY& array, unsigned index, Vector fallback)
{
    // The second ear (index 1) needs 6 values; a file that gives only 3 gets the fallback for it.
    if (array.values == nullptr || array.elements < 3 * (index + 1))
        return fallback;
    const float* v = array.values + 3 * index;
    return { v[0], v[1], v[2] };
}

// An empty array passes, so callers that need data also test the pointer or the element count.
bool allFinite (const MYSOFA_ARRAY& array)
{
    for (unsigned i = 0; i < array.elements; ++i)
        if (! std::isfinite (array.values[i]))
            return false;
    return true;
}
} // namespace

juce::StringArray HrtfSet::defaultLocations()
{
#if JUCE_WINDOWS
    // The running module: the program's EXE, or a plug-in's DLL (the framework's DllMain
    // records it). A program keeps the set beside itself; a VST3 module in its bundle's
    // Contents/Resources, the parent of Contents/x86_64-win. Absolute paths, whatever the
    // working folder.
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto folder = module.getParentDirectory();
    return { folder.getChildFile ("default.sofa").getFullPathName(),
             folder.getSiblingFile ("Resources").getChildFile ("default.sofa").getFullPathName() };
#else
    return { "/usr/share/libmysofa/default.sofa", "/usr/local/share/libmysofa/default.sofa" };
#endif
}

juce::File HrtfSet::findDefault (const juce::StringArray& candidates)
{
    // The order decides: a later candidate is taken only when no earlier one exists as a file.
    for (const auto& path : candidates)
        if (juce::File (path).existsAsFile())
            return juce::File (path);
    return {};
}

juce::Result HrtfSet::load (const juce::File& source, HrtfSet& set)
{
    // std::bad_alloc derives from std::exception, so its handler has to come first to give its own
    // message. Both handlers empty the set, which read may have filled in part.
    try
    {
        return read (source, set);
    }
    catch (const std::bad_alloc&)
    {
        set = HrtfSet();
        return juce::Result::fail ("SOFA set " + source.getFullPathName() + ": too large for the memory at hand");
    }
    catch (const std::exception& e)
    {
        set = HrtfSet();
        return juce::Result::fail ("SOFA set " + source.getFullPathName() + ": cannot be read (" + juce::String (e.what()) + ")");
    }
}

juce::Result HrtfSet::read (const juce::File& source, HrtfSet& set)
{
    // Emptied before the first check, so the early returns below have nothing to undo.
    set = HrtfSet();
    const auto name = source.getFullPathName();
    auto fail = [&name] (const juce::String& why) { return juce::Result::fail ("SOFA set " + name + ": " + why); };

    if (! source.existsAsFile())
        return fail ("no such file");
    // A FIFO or a device would block the reader for good.
    if (! isRegularFile (source))
        return fail ("is " + describeNonRegularFile (source) + ", not a file that can be read");

    int error = 0;
#if JUCE_WINDOWS
    // libmysofa opens a named file through the ANSI code page, which cannot name every path
    // (a user folder with letters outside it): the file is read here and handed over whole.
    // Measured sets are tens of megabytes; the cap keeps a wrong pick from filling memory.
    constexpr juce::int64 largestFile = juce::int64 (256) << 20;
    if (source.getSize() > largestFile)
        return fail ("is larger than 256 MiB");
    juce::MemoryBlock content;
    if (! source.loadFileAsData (content))
        return fail ("cannot be read");
    if (content.isEmpty())
        return fail ("is empty");
    std::unique_ptr<MYSOFA_HRTF, FreeSofa> hrtf (
        mysofa_load_data (static_cast<const char*> (content.getData()), content.getSize(), &error));
#else
    std::unique_ptr<MYSOFA_HRTF, FreeSofa> hrtf (mysofa_load (name.toRawUTF8(), &error));
#endif
    // Should the pointer be null while the code still says MYSOFA_OK, the text for an invalid
    // format is used.
    if (hrtf == nullptr || error != MYSOFA_OK)
        return fail (describeSofaError (error != MYSOFA_OK ? error : MYSOFA_INVALID_FORMAT));

    if (const int check = mysofa_check (hrtf.get()); check != MYSOFA_OK)
        return fail (describeSofaError (check));

    const unsigned m = hrtf->M, r = hrtf->R, n = hrtf->N;
    if (r != 2)
        return fail ("has " + juce::String (r) + " receivers; a binaural set has two ears");
    // Compared as unsigned, before the count is cast to int below.
    if (m > (unsigned) maximumMeasurements)
        return fail ("has " + juce::String (m) + " measurements; at most " + juce::String (maximumMeasurements) + " are accepted");
    if ((int) m < minimumMeasurements)
        return fail ("has " + juce::String (m) + (m == 1 ? " measurement" : " measurements") + "; a binaural decoder needs at least "
                     + juce::String (minimumMeasurements) + " directions from all around the head");
    if (n < 8 || (int) n > maximumLength)
        return fail ("has responses of " + juce::String (n) + " taps; between 8 and " + juce::String (maximumLength) + " are accepted");
    // The copy at the end indexes by measurement, receiver and tap without further checks, so the
    // count has to fit: 1000 measurements of 256 taps need 1000 * 2 * 256 = 512000 values.
    if (hrtf->DataIR.values == nullptr || hrtf->DataIR.elements != m * r * n || ! allFinite (hrtf->DataIR))
        return fail ("has missing or invalid response data");

    if (hrtf->DataSamplingRate.values == nullptr || hrtf->DataSamplingRate.elements < 1)
        return fail ("has no sample rate");
    const double rate = hrtf->DataSamplingRate.values[0];
    // Both comparisons are false for NaN, so the negated range refuses such a rate too.
    if (! (rate >= lowestRate && rate <= highestRate))
        return fail ("has the sample rate " + juce::String (rate) + " Hz, which cannot be resampled (accepted: "
                     + juce::String ((int) lowestRate) + " to " + juce::String ((int) highestRate) + " Hz)");

    // Positions in Cartesian coordinates, then in the listener's own frame: front along the
    // view vector, up along the up vector, left completing the right-handed frame.
    mysofa_tocartesian (hrtf.get());
    // The last loop reads one triplet per measurement; with fewer values triplet would hand it the
    // zero fallback.
    if (! allFinite (hrtf->SourcePosition) || hrtf->SourcePosition.elements < 3 * m)
        return fail ("has invalid source positions");

    const Vector view = triplet (hrtf->ListenerView, 0, { 1.0, 0.0, 0.0 });
    const Vector upHint = triplet (hrtf->ListenerUp, 0, { 0.0, 0.0, 1.0 });
    // The cross product vanishes when the up vector is zero or parallel to the view, and then
    // there is no left axis to derive.
    if (! (view.length() > 0.0) || ! (view.cross (upHint).length() > 1.0e-6))
        return fail ("has an invalid listener orientation");

    const Vector front = view.normalised();
    // Up cross front gives left: (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Up is then computed again from
    // front and left, so the axes are perpendicular even if the file's up vector leans towards its
    // view.
    const Vector left = upHint.cross (front).normalised();
    const Vector up = front.cross (left);
    const Vector listener = triplet (hrtf->ListenerPosition, 0, { 0.0, 0.0, 0.0 });

    // SOFA puts the left ear first; the receiver positions decide when they say otherwise.
    const Vector ear0 = triplet (hrtf->ReceiverPosition, 0, { 0.0, 1.0, 0.0 });
    const Vector ear1 = triplet (hrtf->ReceiverPosition, 1, { 0.0, -1.0, 0.0 });
    // Compares how far each ear lies to the left. With all fallbacks this is 1 against -1, so
    // nothing is swapped; on a tie the file's order stays.
    const bool swapped = ear0.dot (left) < ear1.dot (left);

    // Per-measurement or per-ear delays (in samples) are added to the responses.
    std::vector<int> delays ((size_t) m * 2, 0);
    const auto& delay = hrtf->DataDelay;
    if (delay.values != nullptr && (delay.elements == r || delay.elements == m * r))
    {
        if (! allFinite (delay))
            return fail ("has invalid delays");
        for (unsigned i = 0; i < m; ++i)
            for (unsigned e = 0; e < 2; ++e)
            {
                // With r values one pair of delays serves all measurements, with m * r values each
                // measurement has its own pair.
                const float d = delay.elements == r ? delay.values[e] : delay.values[i * r + e];
                if (d < 0.0f || d > (float) maximumLength)
                    return fail ("has invalid delays");
                // Rounded to whole samples: 3.4 becomes 3. The index follows the receiver order of
                // the file, not left and right.
                delays[i * 2 + e] = (int) std::lround (d);
            }
    }
    int longestDelay = 0;
    for (int d : delays)
        longestDelay = juce::jmax (longestDelay, d);

    // Counted in 64 bits before the taps are allocated. 16384 measurements x 2 ears x 2048 samples
    // make 67108864, exactly the limit and still accepted; one tap more is refused.
    const auto total = (std::int64_t) m * 2 * ((std::int64_t) n + longestDelay);
    if (total > maximumTotalSamples)
        return fail ("would take " + juce::String (total) + " samples (" + juce::String (m) + " measurements x 2 ears x ("
                     + juce::String (n) + " taps + a delay of " + juce::String (longestDelay) + ")); at most "
                     + juce::String (maximumTotalSamples) + " are accepted");

    set.file = source;
    set.sampleRate = rate;
    set.length = (int) n + longestDelay;
    set.directions.resize (m);
    // Zero filled, so that what lies before and after the copied taps of a response is silence.
    set.taps.assign ((size_t) m * 2 * (size_t) set.length, 0.0f);

    for (unsigned i = 0; i < m; ++i)
    {
        // Directions count from the listener, not from the origin of the file's coordinates.
        const Vector p = triplet (hrtf->SourcePosition, i, {}) - listener;
        if (! (p.length() > 0.0))
        {
            // The set is partly filled by now, so this failure has to empty it again.
            set = HrtfSet();
            return fail ("has a source at the listener's position");
        }
        const Vector u = p.normalised();
        // The dot products express the vector in the listener's axes: a source straight along the
        // view vector becomes (1, 0, 0).
        set.directions[i] = { u.dot (front), u.dot (left), u.dot (up) };

        for (unsigned e = 0; e < 2; ++e)
        {
            // e is the ear in the set, receiver its place in the file. Taps and delay are both
            // looked up by receiver, so a swapped file keeps each delay with its response.
            const unsigned receiver = swapped ? 1 - e : e;
            const float* from = hrtf->DataIR.values + ((size_t) i * r + receiver) * n;
            // With 256 taps, a longest delay of 10 and a delay of 3 here, the response has 266
            // samples and the taps land at 3 to 258.
            float* to = set.taps.data() + ((size_t) i * 2 + e) * (size_t) set.length + (size_t) delays[i * 2 + receiver];
            std::copy (from, from + n, to);
        }
    }

    return juce::Result::ok();
}
} // namespace tessaphone
