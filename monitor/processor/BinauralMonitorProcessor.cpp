// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralMonitorProcessor.h"

#include "AmbisonicLayout.h"
#include "BinauralMonitorEditor.h"
#include "HrtfSet.h"
#include "StateBlob.h"
#include "StateNumber.h"

#include <exception>

namespace
{
namespace mp = tessaphone::monitor::params;

// Decodes an ambisonic input to two ears, turned against the head's orientation, and keeps the
// filter set, head tracker and saved state that this needs. A set is designed either by the worker
// thread, after requestSet raises a counter, or by prepareToPlay itself; engineLock keeps the two
// from installing at once. The audio thread takes none of this class's locks: it reads atomics and
// uses the decoder only once decoderReady is set. Latency changes and tracker starts go to the
// message thread through handleAsyncUpdate. Where locks nest, engineLock is taken first, then
// setLock or workerMutex.
const juce::Identifier stateType ("TessaphoneMonitor");
// These three names match the ones the framework's parameter tree uses for its children, so a tree
// built by restoredTree can be handed to replaceState.
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// True for the attributes restoredTree reads and no others: the four settings on the root (depth
// 1), and id and value on a PARAM directly below it. A new stored property must be added here as
// well as in restoredTree.
bool isStoredAttribute (const char* element, int depth, const char* attribute) noexcept
{
    const juce::StringRef name (attribute);
    if (depth == 1)
        return name == BinauralMonitorProcessor::sofaPathProperty.toString()
            || name == BinauralMonitorProcessor::oscEnabledProperty.toString()
            || name == BinauralMonitorProcessor::oscPortProperty.toString()
            || name == BinauralMonitorProcessor::oscAllInterfacesProperty.toString();
    return depth == 2 && juce::StringRef (element) == paramType.toString()
        && (name == idProperty.toString() || name == valueProperty.toString());
}

// A stored value within its parameter's range (choices and switches on whole steps), or the
// default when it is missing or not a number.
float restoredValue (const tessaphone::params::Spec& spec, const juce::XmlElement* child)
{
    if (child == nullptr || ! child->hasAttribute (valueProperty.toString()))
        return spec.defaultValue;

    // Read without the framework's number reader, which overflows on long exponents; clamped
    // before the narrowing to float.
    const double number = tessaphone::readStateNumber (child->getStringAttribute (valueProperty.toString()));
    if (! std::isfinite (number))
        return spec.defaultValue;

    const auto range = tessaphone::params::rangeOf (spec);
    // For example, 0.7 stored for a switch from 0 to 1 comes back as 1, and a number far beyond
    // the range comes back as the nearest end.
    const auto limited = range.snapToLegalValue ((float) juce::jlimit ((double) range.start, (double) range.end, number));
    return spec.kind == tessaphone::params::Kind::floating ? limited : std::round (limited);
}

// Builds a new tree instead of editing the stored one: there is exactly one PARAM per table entry,
// so unknown ids are dropped and missing ones get their defaults.
juce::ValueTree restoredTree (const juce::XmlElement& xml)
{
    juce::ValueTree tree (stateType);
    // A relative or overlong path becomes empty, which setStateInformation turns into the default
    // set.
    const auto path = xml.getStringAttribute (BinauralMonitorProcessor::sofaPathProperty.toString());
    tree.setProperty (BinauralMonitorProcessor::sofaPathProperty,
                      path.length() <= 4096 && juce::File::isAbsolutePath (path) ? path : juce::String(), nullptr);
    tree.setProperty (BinauralMonitorProcessor::oscEnabledProperty,
                      xml.getIntAttribute (BinauralMonitorProcessor::oscEnabledProperty.toString()) != 0, nullptr);
    // A missing port gives the default one; a number outside the range goes to the nearest end, so
    // 70000 becomes 65535 and 0 becomes 1.
    tree.setProperty (BinauralMonitorProcessor::oscPortProperty,
                      juce::jlimit (1, 65535, xml.getIntAttribute (BinauralMonitorProcessor::oscPortProperty.toString(), tessaphone::monitor::OscHeadTracker::defaultPort)),
                      nullptr);
    tree.setProperty (BinauralMonitorProcessor::oscAllInterfacesProperty,
                      xml.getIntAttribute (BinauralMonitorProcessor::oscAllInterfacesProperty.toString()) != 0, nullptr);

    for (const auto& spec : mp::table)
    {
        const juce::XmlElement* stored = nullptr;
        // There is no early exit, so of several children with the same id the last one counts.
        for (auto* child : xml.getChildWithTagNameIterator (paramType.toString()))
            if (child->getStringAttribute (idProperty.toString()) == spec.id)
                stored = child;

        juce::ValueTree parameter (paramType);
        parameter.setProperty (idProperty, spec.id, nullptr);
        parameter.setProperty (valueProperty, restoredValue (spec, stored), nullptr);
        tree.appendChild (parameter, nullptr);
    }
    return tree;
}
} // namespace

// These names are written into saved sessions: after renaming one, older sessions lose that
// setting.
const juce::Identifier BinauralMonitorProcessor::sofaPathProperty ("sofaPath");
const juce::Identifier BinauralMonitorProcessor::oscEnabledProperty ("oscEnabled");
const juce::Identifier BinauralMonitorProcessor::oscPortProperty ("oscPort");
const juce::Identifier BinauralMonitorProcessor::oscAllInterfacesProperty ("oscAllInterfaces");

BinauralMonitorProcessor::BinauralMonitorProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::ambisonic (2), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, mp::createLayout())
{
    // Caches the pointers to the parameters' atomic values in table order, so the audio thread
    // needs no lookup by id.
    for (size_t i = 0; i < mp::table.size(); ++i)
        rawParameters[i] = parameters.getRawParameterValue (mp::table[i].id);

    // Started in the constructor's body, when all members exist, since the loop uses them at once.
    // Until prepareToPlay has made a decoder, a request can only update the status.
    worker = std::thread ([this] { workerLoop(); });
    requestSet();
}

BinauralMonitorProcessor::~BinauralMonitorProcessor()
{
    {
        // The flag is set under the mutex so that the worker cannot test it, miss the wake-up and
        // then sleep on. A design already running is finished first, so join may take a while.
        const std::lock_guard<std::mutex> guard (workerMutex);
        workerExit = true;
    }
    workerWake.notify_all();
    worker.join();
    // Comes after the join because the worker may trigger an update until it ends.
    cancelPendingUpdate();
    headTracker.stop();
}

const juce::String BinauralMonitorProcessor::getName() const { return JucePlugin_Name; }

bool BinauralMonitorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // First or second order only, as a named ambisonic bus or as plain discrete channels (4 or 9),
    // for hosts that offer no ambisonic layout.
    const auto input = layouts.getMainInputChannelSet();
    const bool inputAccepted = input == juce::AudioChannelSet::ambisonic (1) || input == juce::AudioChannelSet::ambisonic (2)
        || input == juce::AudioChannelSet::discreteChannels (4) || input == juce::AudioChannelSet::discreteChannels (9);
    return inputAccepted && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
std::shared_ptr<const tessaphone::BinauralFilters> BinauralMonitorProcessor::designFor (const juce::File& chosen, int order,
                                                                                        SetStatus& status)
{
    // Tries the chosen file, then the default set, and returns null only when neither gives a
    // design. The reason the chosen file failed stays in the message even when the default then
    // loads, so the window can show both the set in use and why it is not the chosen one.
    status = {};
    if (chosen != juce::File())
    {
        if (! chosen.existsAsFile())
        {
            status.message = chosen.getFileName() + " was not found: the default set plays instead.";
        }
        else
        {
            auto design = designs->get (chosen, order);
            if (design.filters != nullptr)
            {
                status.name = chosen.getFileNameWithoutExtension();
                status.source = chosen.getFullPathName();
                status.isDefault = false;
                return design.filters;
            }
            status.message = chosen.getFileName() + " cannot be used (" + design.error + "): the default set plays instead.";
        }
    }

    const auto defaultFile = tessaphone::HrtfSet::findDefault();
    if (defaultFile == juce::File())
    {
        status.message = (status.message.isEmpty() ? juce::String() : status.message + " ")
            + "No default set is installed: choose a SOFA file.";
        return nullptr;
    }

    auto design = designs->get (defaultFile, order);
    if (design.filters == nullptr)
    {
        status.message = "The default set cannot be used (" + design.error + ").";
        return nullptr;
    }

    // If the default is a symbolic link, the name shown is that of the set it points to, while the
    // source stays the path of the link.
    const auto target = defaultFile.isSymbolicLink() ? defaultFile.getLinkedTarget() : defaultFile;
    status.name = target.getFileNameWithoutExtension();
    status.source = defaultFile.getFullPathName();
    status.isDefault = true;
    return design.filters;
}

void BinauralMonitorProcessor::requestSet()
{
    {
        const std::lock_guard<std::mutex> guard (setLock);
        // Set before the counter rises. The other way round, the worker could finish and clear the
        // flag first, and this line would then leave it on with nothing pending.
        setStatus.designing = true;
    }
    {
        const std::lock_guard<std::mutex> guard (workerMutex);
        // The worker compares counters, not single events, so requests made during a design merge:
        // if 5, 6 and 7 arrive while 4 is being designed, the next pass takes 7 and serves all
        // three.
        ++requested;
    }
    workerWake.notify_all();
}

void BinauralMonitorProcessor::workerLoop()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (workerMutex);
            workerWake.wait (guard, [this] { return workerExit || requested.load() != served.load(); });
            if (workerExit)
                return;
        }

        // The number is read before the file. setSofaFile stores the file before raising the
        // counter, so the file read here is at least as new as this request; if it is newer still,
        // the later number brings another pass.
        const int request = requested.load();
        const auto chosen = getSofaFile();
        const int order = inputOrder.load();

        SetStatus status;
        // Runs before engineLock is taken, because a new design is slow and the lock is meant for
        // the short installation only.
        auto filters = designFor (chosen, order, status);

        // Below zero means that no new set was installed and there is no latency to announce.
        int latency = -1;
        try
        {
            const std::lock_guard<std::mutex> guard (engineLock);

            // A preparation since this request was taken has served a newer one (it designs the
            // set chosen then itself): this design is stale and changes nothing.
            const bool stale = request < installedRequest;
            // The order is compared because prepareToPlay may have changed it during the design,
            // and filters for another channel count must not reach this decoder. Without filters,
            // the decoder keeps what it has.
            if (! stale && decoder != nullptr && preparedRate > 0.0 && preparedOrder == order && filters != nullptr)
            {
                if (! decoderReady.load())
                {
                    // No set played since preparing (none could be designed then): the audio
                    // thread leaves the decoder alone until it is ready, so it is prepared here.
                    if (decoder->prepare (*filters, preparedRate, preparedBlockSize))
                    {
                        filtersInUse = filters;
                        latency = decoder->getLatency();
                        // Length in samples over the set's own rate, so the result is in seconds
                        // whatever the host's rate: 480 samples at 48000 Hz give 0.01 s.
                        tailSeconds = (double) filters->responses.getNumSamples() / filters->sampleRate;
                        // Must come last: the release pairs with the acquire in processBlock, so
                        // an audio thread that sees true also sees everything prepare wrote.
                        decoderReady.store (true, std::memory_order_release);
                    }
                    else
                    {
                        status.message = "The set does not fit the engine at this rate.";
                    }
                }
                else if (filters != filtersInUse)
                {
                    // Reached only with a different design. The cache returns the same pointer
                    // while filtersInUse holds it, so asking again for the set in play posts
                    // nothing and does not disturb the sound.
                    if (auto set = decoder->makeSet (*filters))
                    {
                        decoder->post (std::move (set));
                        filtersInUse = filters;
                        latency = tessaphone::BinauralDecoder::latencyOf (*filters, preparedRate);
                        tailSeconds = (double) filters->responses.getNumSamples() / filters->sampleRate;
                    }
                    else
                    {
                        status.message = "The set does not fit the engine at this rate.";
                    }
                }
            }
            if (decoder != nullptr)
                decoder->collectRetired();

            if (! stale)
            {
                installedRequest = request;
                const std::lock_guard<std::mutex> statusGuard (setLock);
                // Stays true when a newer request came in meanwhile, so the window goes on showing
                // that a design is under way.
                status.designing = requested.load() != request;
                setStatus = status;
            }
        }
        catch (const std::exception&)
        {
            // An exception must not leave this thread (it would end the host): the set that
            // plays stays, and the window says why the new one does not.
            latency = -1;
            // Leaving the try block has already released its locks, so taking setLock again here
            // cannot deadlock.
            const std::lock_guard<std::mutex> statusGuard (setLock);
            setStatus.message = "The set could not be installed: too large for the memory at hand.";
            setStatus.designing = requested.load() != request;
        }

        if (latency >= 0)
        {
            // Stored before the trigger, since handleAsyncUpdate reads it on the message thread,
            // where the host is told.
            pendingLatency = latency;
            triggerAsyncUpdate();
        }

        {
            const std::lock_guard<std::mutex> guard (workerMutex);
            // Raises served to this request but never lowers it: if prepareToPlay has already
            // served 6 while this pass worked on 4, expected is 6 and the loop ends at once. Done
            // under the mutex so that waitForSet cannot miss the change.
            int expected = served.load();
            while (expected < request && ! served.compare_exchange_weak (expected, request))
            {
            }
        }
        setServed.notify_all();
    }
}

// Blocks until each request so far has been dealt with, or returns false at the timeout. A request
// made during the wait extends it, as the counter is read again on each wake-up. True does not
// mean that a set plays, because failed designs count as served too.
bool BinauralMonitorProcessor::waitForSet (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (workerMutex);
    return setServed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                               [this] { return served.load() >= requested.load(); });
}

// Returns at once; the worker does the loading, and getSetStatus tells how it went. An empty File
// asks for the default set.
void BinauralMonitorProcessor::setSofaFile (const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> guard (setLock);
        chosenFile = file;
    }
    requestSet();
}

juce::File BinauralMonitorProcessor::getSofaFile() const
{
    const std::lock_guard<std::mutex> guard (setLock);
    return chosenFile;
}

BinauralMonitorProcessor::SetStatus BinauralMonitorProcessor::getSetStatus() const
{
    const std::lock_guard<std::mutex> guard (setLock);
    return setStatus;
}

//==============================================================================
void BinauralMonitorProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int blockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    // The bus accepts 4 or 9 channels, so the count alone decides between first and second order.
    const int order = getMainBusNumInputChannels() >= tessaphone::ambisonic::maxChannels ? 2 : 1;
    inputOrder = order;

    int latency = 0;
    {
        const std::lock_guard<std::mutex> guard (engineLock);
        // Read before the file, for the same reason as in workerLoop.
        const int request = requested.load();
        SetStatus status;
        // Designed here and not left to the worker, so that the set is in place when this call
        // returns and the right latency can be reported. The price is that preparing may wait for
        // a design.
        auto filters = designFor (getSofaFile(), order, status);

        // A decoder is built for one order; at an unchanged order it is kept and only prepared
        // again.
        if (decoder == nullptr || preparedOrder != order)
            decoder = std::make_unique<tessaphone::BinauralDecoder> (order);

        // If no set can be prepared below, this stays false and processBlock puts out silence
        // until the worker installs one.
        decoderReady = false;
        filtersInUse = nullptr;
        if (filters != nullptr && decoder->prepare (*filters, sampleRate, blockSize))
        {
            filtersInUse = filters;
            decoderReady = true;
            latency = decoder->getLatency();
            tailSeconds = (double) filters->responses.getNumSamples() / filters->sampleRate;
        }
        else if (filters != nullptr)
        {
            status.message = "The set does not fit the engine at this rate.";
        }

        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
        preparedOrder = order;
        // Makes a worker pass for an older request stale: after preparing at request 5, a design
        // begun for 4 is not installed.
        installedRequest = juce::jmax (installedRequest, request);

        {
            const std::lock_guard<std::mutex> statusGuard (setLock);
            status.designing = requested.load() != request;
            setStatus = status;
        }
        {
            const std::lock_guard<std::mutex> workerGuard (workerMutex);
            int expected = served.load();
            // The requests covered here count as served, so an idle worker does not repeat the
            // work. As in workerLoop, the counter only rises.
            while (expected < request && ! served.compare_exchange_weak (expected, request))
            {
            }
        }
        setServed.notify_all();
    }

    // All three latencies are brought to the same value, so an update still queued from before
    // finds no difference to report.
    pendingLatency = latency;
    reportedLatency = latency;
    setLatencySamples (latency);
    // Room is kept beyond the present latency, so a set installed later with a longer one, up to
    // bypassRoomSeconds, needs no resizing while audio runs.
    bypassDelay.prepare (juce::jmax (latency, juce::roundToInt (bypassRoomSeconds * sampleRate)));

    // Sized for the highest order and the largest slice in advance, so that processBlock never has
    // to allocate.
    ambiX.setSize (tessaphone::ambisonic::maxChannels, blockSize, false, false, true);
    rotated.setSize (tessaphone::ambisonic::maxChannels, blockSize, false, false, true);
    ears.setSize (2, blockSize, false, false, true);
    firstBlockPending = true;

    // LV2 hosts show a parameter's value only after the plug-in has reported it; the
    // framework's adapter reports only changes, so the first preparation reports them all.
    if (wrapperType == wrapperType_LV2 && ! valuesReportedToHost)
    {
        valuesReportedToHost = true;
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

    applyOscSettingsSoon();
}

// Nothing is released: decoder, set and buffers stay for the next preparation.
void BinauralMonitorProcessor::releaseResources() {}

double BinauralMonitorProcessor::getTailLengthSeconds() const { return tailSeconds.load(); }

bool BinauralMonitorProcessor::isFuMaInput() const noexcept { return raw (mp::inputFormat) >= 0.5f; }

// The orientation last used by processBlock, after the flips. The angles are three separate
// atomics, so a reader may catch the yaw of one block with the pitch of the one before.
tessaphone::monitor::HeadOrientation BinauralMonitorProcessor::getCurrentOrientation() const noexcept
{
    return { currentYaw.load(), currentPitch.load(), currentRoll.load() };
}

//==============================================================================
void BinauralMonitorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    if (total <= 0)
        return;

    // W goes on through the bypass line, so that switching bypass on continues it.
    if (getTotalNumInputChannels() > 0)
        bypassDelay.process (buffer, 1, total, reportedLatency.load(), false);

    // Without a decoder the buffer still holds ambisonic channels, and the first two would be
    // heard as left and right, hence the silence.
    if (! decoderReady.load (std::memory_order_acquire) || decoder == nullptr || preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    // Back from bypass, the decoder starts afresh: it was not fed while bypassed, so what it
    // holds is from before.
    if (leavingBypass)
    {
        decoder->requestReset();
        leavingBypass = false;
    }

    // The head: the tracker's while it sends, else the parameters; then the flips.
    tessaphone::monitor::HeadOrientation head { raw (mp::yaw), raw (mp::pitch), raw (mp::roll) };
    bool fromTracker = false;
    // As soon as either condition fails, the parameters turn the head again.
    if (oscEnabled.load() && headTracker.hasOrientation())
    {
        // A read that meets the receiver mid-write keeps the last orientation taken.
        headTracker.getOrientation (lastTracked);
        head = lastTracked;
        fromTracker = true;
    }
    tracking = fromTracker;
    // Applied after the source is chosen, so the flips act on the tracker and on the knobs alike.
    head = tessaphone::monitor::flipped (head, raw (mp::flipYaw) >= 0.5f, raw (mp::flipPitch) >= 0.5f, raw (mp::flipRoll) >= 0.5f);
    currentYaw = head.yaw;
    currentPitch = head.pitch;
    currentRoll = head.roll;

    const int order = preparedOrder;
    const int numB = tessaphone::ambisonic::channelsForOrder (order);
    const int hostInputs = getTotalNumInputChannels();
    const bool fromFuMa = isFuMaInput();

    // The scene turns against the head: the converter's sound-field matrix, ramped across a
    // block from the last orientation (the first block after preparing takes it at once).
    rotation.update (head.yaw, head.pitch, head.roll, 0.0f, 0.0f, order);
    if (firstBlockPending)
    {
        rotation.settle();
        firstBlockPending = false;
    }

    // Entries from numB upwards stay null, as first order uses only the first four.
    const float* ambiXIn[tessaphone::ambisonic::maxChannels] {};
    // Hosts may send more than they announced: with 512 prepared, a block of 1200 runs as slices
    // of 512, 512 and 176, which keeps the scratch buffers within their size.
    for (int offset = 0; offset < total; offset += preparedBlockSize)
    {
        const int n = juce::jmin (preparedBlockSize, total - offset);
        tessaphone::monitor::AmbisonicInput::toAmbiX (buffer, hostInputs, offset, ambiX, numB, fromFuMa, n);

        // The buffer still holds the previous slice, so it is emptied before the rotation writes
        // to it.
        for (int c = 0; c < numB; ++c)
            rotated.clear (c, 0, n);
        rotation.process (ambiX, rotated, numB, n);

        for (int c = 0; c < numB; ++c)
            ambiXIn[c] = rotated.getReadPointer (c);
        decoder->process (ambiXIn, ears.getWritePointer (0), ears.getWritePointer (1), n);

        // Writing over the host's buffer is fine at this point: this slice's input has already
        // been copied out, and later slices lie beyond offset + n.
        for (int ear = 0; ear < juce::jmin (2, buffer.getNumChannels()); ++ear)
            buffer.copyFrom (ear, offset, ears, ear, 0, n);
    }

    // The buffer is shared by input and output, so channels from the third on still carry the
    // ambisonic input.
    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, total);
}

void BinauralMonitorProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // W, in the weight it comes with, to both ears, delayed by the latency the host was told.
    const bool hasW = getTotalNumInputChannels() > 0 && buffer.getNumChannels() > 0;
    if (hasW)
    {
        bypassDelay.process (buffer, 1, n, reportedLatency.load(), true);
        if (buffer.getNumChannels() > 1)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);
    }
    // Clears the input channels beyond the two ears, or the whole buffer when there is no W to
    // pass on.
    for (int c = hasW ? 2 : 0; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);
    // On return from bypass, the rotation takes the current orientation at once instead of
    // sweeping from the one before, and the decoder is reset.
    firstBlockPending = true;
    leavingBypass = true;
}

//==============================================================================
void BinauralMonitorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The parameters, and beside them the set and the tracker's settings, which are kept apart
    // from the tree (under their locks) so that any thread may read or write them.
    auto state = parameters.copyState();
    const auto file = getSofaFile();
    const auto osc = getOscSettings();
    // The default set is stored as an empty path, so a session that uses it follows whatever
    // default is installed where it is opened.
    state.setProperty (sofaPathProperty, file == juce::File() ? juce::String() : file.getFullPathName(), nullptr);
    state.setProperty (oscEnabledProperty, osc.enabled, nullptr);
    state.setProperty (oscPortProperty, osc.port, nullptr);
    state.setProperty (oscAllInterfacesProperty, osc.allInterfaces, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BinauralMonitorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const tessaphone::LimitedXmlReader::Limits limits { maximumStateBytes, maximumStateDepth, maximumStateElements,
                                                        maximumStateAttributes };
    const auto xml = tessaphone::readStateBlobXml (data, sizeInBytes, limits, isStoredAttribute);
    // Nothing has been changed up to here, so data that cannot be read or has another root leaves
    // the current state as it is.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    auto restored = restoredTree (*xml);
    const auto path = restored.getProperty (sofaPathProperty).toString();
    OscSettings osc;
    osc.enabled = (bool) restored.getProperty (oscEnabledProperty);
    osc.port = (int) restored.getProperty (oscPortProperty);
    osc.allInterfaces = (bool) restored.getProperty (oscAllInterfacesProperty);
    // Taken out before replaceState so that the tree holds parameters only; the copies under
    // setLock and oscSettingsLock are the ones that count.
    for (const auto& property : { sofaPathProperty, oscEnabledProperty, oscPortProperty, oscAllInterfacesProperty })
        restored.removeProperty (property, nullptr);

    parameters.replaceState (restored);
    {
        const std::lock_guard<std::mutex> guard (setLock);
        chosenFile = path.isEmpty() ? juce::File() : juce::File (path);
    }
    {
        const std::lock_guard<std::mutex> guard (oscSettingsLock);
        oscSettings = osc;
    }
    // Comes after chosenFile is stored, since the worker reads the file once it sees the new
    // request.
    requestSet();
    applyOscSettingsSoon();
}

// Callable from any thread. Off the message thread, several calls may merge into one update, which
// loses nothing because applyOscSettings reads the settings as they are when it runs.
void BinauralMonitorProcessor::applyOscSettingsSoon()
{
    // The receiver is started and stopped on the message thread only.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyOscSettings();
    else
        triggerAsyncUpdate();
}

//==============================================================================
void BinauralMonitorProcessor::setOscSettings (const OscSettings& settings)
{
    {
        const std::lock_guard<std::mutex> guard (oscSettingsLock);
        oscSettings = settings;
        // Callers may pass any number: 0 becomes 1 and 70000 becomes 65535.
        oscSettings.port = juce::jlimit (1, 65535, settings.port);
    }
    applyOscSettingsSoon();
}

BinauralMonitorProcessor::OscSettings BinauralMonitorProcessor::getOscSettings() const
{
    const std::lock_guard<std::mutex> guard (oscSettingsLock);
    return oscSettings;
}

// Brings the receiver in line with the stored settings. oscEnabled is what the audio thread reads,
// and it is true only while the receiver listens as asked, so a port that cannot be opened leaves
// the knobs in charge.
void BinauralMonitorProcessor::applyOscSettings()
{
    const auto settings = getOscSettings();
    const bool listening = headTracker.getStatus() == tessaphone::monitor::OscHeadTracker::Status::listening;

    if (! settings.enabled)
    {
        // Cleared before the receiver stops, so the audio thread turns to the parameters first.
        oscEnabled = false;
        if (headTracker.getStatus() != tessaphone::monitor::OscHeadTracker::Status::off)
            headTracker.stop();
        return;
    }

    // Listening already where asked: nothing to do (a restart would drop the orientation).
    if (listening && headTracker.getPort() == settings.port && appliedAllInterfaces == settings.allInterfaces)
    {
        oscEnabled = true;
        return;
    }

    oscEnabled = false;
    // Remembered for the comparison above, which is how a change of interface alone leads to a
    // restart.
    appliedAllInterfaces = settings.allInterfaces;
    oscEnabled = headTracker.start (settings.port, settings.allInterfaces) == tessaphone::monitor::OscHeadTracker::Status::listening;
}

// Serves both the worker's latency changes and the tracker's settings. Triggers can merge, so each
// part checks for itself whether there is anything to do. After a failed start, any later update
// tries the port again.
void BinauralMonitorProcessor::handleAsyncUpdate()
{
    if (getLatencySamples() != pendingLatency.load())
    {
        reportedLatency = pendingLatency.load();
        setLatencySamples (pendingLatency.load());
    }
    applyOscSettings();
}

// The caller takes ownership of the editor, which keeps a reference to this processor and so must
// be deleted first.
juce::AudioProcessorEditor* BinauralMonitorProcessor::createEditor() { return new BinauralMonitorEditor (*this); }

// The framework's plug-in wrappers call this to make each instance, and they own the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BinauralMonitorProcessor(); }
