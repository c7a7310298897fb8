// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"

#include "AmbisonicLayout.h"

#include "../editor/PluginEditor.h"
#include "BufferSizing.h"
#include "FilterSetData.h"
#include "RegularFile.h"
#include "StateBlob.h"
#include "StateNumber.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace
{
const juce::Identifier stateType { "TessaphoneParams" };
const juce::Identifier customFiltMatProperty { "customFiltMat" };
const juce::Identifier hasLoadedBeforeProperty { "hasLoadedBefore" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

using tessaphone::ambisonic::numCapsules;
constexpr int numBFormat = tessaphone::ambisonic::maxChannels;

// The convolution's eight rows fill every ACN channel but R, which is left silent here.
constexpr int unusedBFormatChannel = tessaphone::ambisonic::acnR;
constexpr int rowChannel (int row) noexcept { return tessaphone::ambisonic::acnOfFilterRow[(size_t) row]; }

const juce::Identifier paramType { "PARAM" };

// Only what this processor stores is read from a state: the two properties of the root and
// the id and value of each parameter. Anything else is dropped here, never saved back.
bool isStoredAttribute (const char* element, int depth, const char* attribute) noexcept
{
    const auto is = [attribute] (const juce::Identifier& name) { return name.toString() == attribute; };
    if (depth == 1)
        return is (customFiltMatProperty) || is (hasLoadedBeforeProperty);
    return depth == 2 && paramType.toString() == element && (is (idProperty) || is (valueProperty));
}

// The state tree from a stored state's XML: one child per known parameter (the first one
// that names it, as the framework's parameters follow the first), properties as text.
juce::ValueTree restoredTree (const juce::XmlElement& xml)
{
    juce::ValueTree result (stateType);
    for (const auto& property : { customFiltMatProperty, hasLoadedBeforeProperty })
        if (xml.hasAttribute (property.toString()))
            result.setProperty (property, xml.getStringAttribute (property.toString()), nullptr);

    std::array<bool, tessaphone::params::numParameters> seen {};
    for (auto* child : xml.getChildWithTagNameIterator (paramType.toString()))
    {
        const auto id = child->getStringAttribute (idProperty.toString());
        const auto known = std::find_if (tessaphone::params::table.begin(), tessaphone::params::table.end(),
                                         [&id] (const auto& spec) { return id == spec.id; });
        if (known == tessaphone::params::table.end())
            continue;

        auto& already = seen[(size_t) (known - tessaphone::params::table.begin())];
        if (already)
            continue;
        already = true;

        juce::ValueTree param (paramType);
        param.setProperty (idProperty, id, nullptr);
        if (child->hasAttribute (valueProperty.toString()))
            param.setProperty (valueProperty, child->getStringAttribute (valueProperty.toString()), nullptr);
        result.appendChild (param, nullptr);
    }

    return result;
}

// The framework leaves a PARAM child without a value until its parameter is written once;
// every saved blob must carry every value.
void writeMissingValues (juce::AudioProcessorValueTreeState& apvts,
                         const std::array<std::atomic<float>*, tessaphone::params::numParameters>& raw)
{
    for (size_t i = 0; i < tessaphone::params::table.size(); ++i)
    {
        auto child = apvts.state.getChildWithProperty (idProperty, juce::String (tessaphone::params::table[i].id));
        if (child.isValid() && ! child.hasProperty (valueProperty))
            child.setProperty (valueProperty, raw[i]->load(), nullptr);
    }
}

// A number from the state's text (see readStateNumber); a value the host's tree already holds
// as a number is taken as it is.
double restoredNumber (const juce::var& value)
{
    return value.isString() ? tessaphone::readStateNumber (value.toString()) : (double) value;
}

// Restored values get the treatment of host values: a value that is not a finite number
// becomes the parameter's default and one outside the range is clamped, so that a damaged
// project cannot feed NaN to the audio thread or write it back at the next save. Every value
// is stored back as a number, so that the framework never reads the text itself.
void limitRestoredValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        const double number = restoredNumber (child.getProperty (valueProperty));

        // Clamped before the narrowing to float, so that a value beyond float's range is
        // clamped like any other value outside the parameter's.
        const auto& range = parameter->getNormalisableRange();
        const float limited = std::isfinite (number) ? (float) juce::jlimit ((double) range.start, (double) range.end, number)
                                                     : parameter->convertFrom0to1 (parameter->getDefaultValue());
        child.setProperty (valueProperty, limited, nullptr);
    }

    // The first-load mark is read as a number too.
    if (tree.hasProperty (hasLoadedBeforeProperty))
    {
        const auto mark = tree.getProperty (hasLoadedBeforeProperty);
        const bool loaded = mark.isString() ? (restoredNumber (mark) != 0.0 || mark.toString().trim().equalsIgnoreCase ("true"))
                                            : (bool) mark;
        tree.setProperty (hasLoadedBeforeProperty, loaded, nullptr);
    }
}
} // namespace

V2edoviverudAudioProcessor::V2edoviverudAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::ambisonic (2), true)
                          .withOutput ("Output", juce::AudioChannelSet::ambisonic (2), true)),
      parameters (*this, nullptr, stateType, tessaphone::params::createLayout())
{
    for (size_t i = 0; i < tessaphone::params::table.size(); ++i)
        rawParameters[i] = parameters.getRawParameterValue (tessaphone::params::table[i].id);

    parameters.replaceState (juce::ValueTree (stateType));
    writeMissingValues (parameters, rawParameters);
    parameters.state.setProperty (customFiltMatProperty, "None", nullptr);
    parameters.state.setProperty (hasLoadedBeforeProperty, false, nullptr);

    parameters.state.addListener (this);
    publishCustomFilterPath();

    worker->add (*this);
}

V2edoviverudAudioProcessor::~V2edoviverudAudioProcessor()
{
    // First: the shared worker may be loading a set for this instance right now.
    worker->remove (*this);
    parameters.state.removeListener (this);
}

const juce::String V2edoviverudAudioProcessor::getName() const { return "Tessaphone Converter"; }

//==============================================================================
void V2edoviverudAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int blockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    {
        const std::lock_guard<std::mutex> lock (loadLock);
        preparedSampleRate = sampleRate;
        preparedBlockSize = blockSize;

        // A set made for another block size or rate no longer fits the engine.
        auto previous = convolver.prepare (sampleRate, blockSize);

        // A new rate, a pending request or a changed choice loads now, so that the first block
        // runs the set.
        const float f = raw (tessaphone::params::filter);
        const bool rateChanged = sampleRate != lastSampleRate;
        lastSampleRate = sampleRate;
        if (rateChanged || isFilterReloadPending() || f != storedFilter.load())
        {
            const bool loaded = loadFilterSet (true);
            storedFilter = loaded && f == (float) tessaphone::params::custom ? (float) tessaphone::params::previousCustom : f;
        }

        // Nothing new loaded: the set in use carries on, rebuilt for the new block size or rate
        // (a built-in one shared with the other instances that run it).
        if (convolver.getCurrentSet() == nullptr && previous != nullptr)
        {
            if (previous->builtInChoice >= 0)
                convolver.install (builtInFilterSet (previous->builtInChoice));
            if (convolver.getCurrentSet() == nullptr)
                convolver.install (convolver.rebuild (*previous));
        }

        // Before any set: every capsule passes to every row.
        if (convolver.getCurrentSet() == nullptr)
        {
            juce::AudioBuffer<float> passThrough (64, 1);
            for (int ch = 0; ch < 64; ++ch)
                passThrough.setSample (ch, 0, 1.0f);
            convolver.install (convolver.makeFilterSet (passThrough, sampleRate, 0.0));
        }

        if (const auto* set = convolver.getCurrentSet())
            publishLatency (*set);
    }

    // LV2 hosts show a parameter's value only after the plug-in has reported it (they do not
    // read the defaults of parameters published as properties), and the framework's adapter
    // reports only changes: the first preparation, where the adapter listens, reports them all.
    if (wrapperType == wrapperType_LV2 && ! valuesReportedToHost)
    {
        valuesReportedToHost = true;
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

    meters.prepare (sampleRate, blockSize);

    tessaphone::ensureSize (bFormatBuffer, numBFormat, blockSize);
    fuMa.prepare (blockSize);

    highPassStage.prepare (sampleRate, blockSize, (int) raw (tessaphone::params::hpCutoff));
    // Room for the latency reported now and for a set posted later with a longer delay (custom
    // sets peak within a few milliseconds); beyond it the bypassed delay is held at the room
    // until the host prepares again, as hosts do when the latency changes.
    bypassDelay.prepare (juce::jmax (reportedLatency.load(), juce::roundToInt (0.1 * sampleRate)));
    microphones.prepare (blockSize);

    // No audio runs here: the stages are cleared at once, and a reset asked for earlier is done.
    resetRequested.store (false);
    clearStages();
    convolver.reset();
    firstBlockPending = true;

    prepared = true;
    worker->wake();
}

void V2edoviverudAudioProcessor::releaseResources() {}

void V2edoviverudAudioProcessor::reset()
{
    // The host may call this on any thread, also while the audio thread runs: it only asks, and
    // the audio thread clears its stages at the start of its next block. The meters' published
    // levels drop at once (atomics, which the audio thread overwrites with its next block).
    resetRequested.store (true);
    convolver.requestReset();
    meters.clearPublished();
}

void V2edoviverudAudioProcessor::clearStages() noexcept
{
    updateParameters();
    rotation.settle();
    meters.reset (lastSampleRate);
    highPassStage.reset();
    bypassDelay.reset();
    microphones.reset();
    displayGains.publish (microphones.getDisplayGains (midSideMode));
}

void V2edoviverudAudioProcessor::updateDisplayPatterns()
{
    polarPatterns.update (displayGains.read());
}

//==============================================================================
void V2edoviverudAudioProcessor::updateParameters()
{
    using namespace tessaphone::params;

    // Mounting: the three mountings differ in their pitch.
    float mountingYaw = 0.0f, mountingPitch = 0.0f;
    switch (juce::roundToInt (raw (orientation)))
    {
        case inverted:
            mountingYaw = 180.0f;
            mountingPitch = 180.0f;
            break;
        case endFire:
            mountingYaw = 0.0f;
            mountingPitch = -90.0f;
            break;
        default: break;
    }

    const int out = (int) raw (output);
    const bool modeChanged = (out == virtualMicrophone) != virtualMicMode || (out == midSide) != midSideMode;
    midSideMode = out == midSide;
    virtualMicMode = out == virtualMicrophone;

    skipFuMa = ! tessaphone::ambisonic::isFuMa (out);

    rotation.update (raw (yaw), raw (pitch), raw (roll), mountingYaw, mountingPitch, tessaphone::ambisonic::orderOf (out));

    microphones.configure ({ raw (micWidth), raw (micPattern), raw (micType), raw (msPattern) }, modeChanged,
                           virtualMicMode, midSideMode);

    highPassStage.setCutoffChoice ((int) raw (hpCutoff));
}

//==============================================================================
void V2edoviverudAudioProcessor::serviceFilterRequests()
{
    using namespace tessaphone::params;

    const std::lock_guard<std::mutex> lock (loadLock);
    convolver.collectRetired();

    if (preparedBlockSize == 0)
        return;

    const float f = raw (filter);
    const bool pending = isFilterReloadPending();
    if (! pending && f == storedFilter.load())
        return;

    // A request that failed is tried again, but not at every turn: it may be a file that is
    // still being written or copied. A new request (a file chosen since) is tried at once.
    constexpr juce::uint32 retryIntervalMs = 200;
    const auto now = juce::Time::getMillisecondCounter();
    const int requests = reloadRequests.load();
    if (f == storedFilter.load() && requests == lastFailedRequest && now - lastFailedLoadMs < retryIntervalMs)
        return;

    const bool loaded = loadFilterSet (false);
    if (! loaded)
    {
        lastFailedLoadMs = now;
        lastFailedRequest = requests;
    }

    // The value this load acted on, so that a change made meanwhile is served next.
    storedFilter = loaded && f == (float) custom ? (float) previousCustom : f;
}

namespace
{
// The 64 responses a reader holds, or nothing when it is no filter set: a set longer than any
// real filter matrix needs is refused, it would take gigabytes.
bool readResponses (juce::AudioFormatReader* reader, juce::AudioBuffer<float>& responses)
{
    if (reader == nullptr || reader->numChannels != 64 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > V2edoviverudAudioProcessor::maximumFilterLength || reader->sampleRate <= 0.0)
        return false;

    const int length = (int) reader->lengthInSamples;
    responses.setSize (64, length);
    reader->read (&responses, 0, length, 0, true, true);
    return true;
}
} // namespace

std::shared_ptr<const tessaphone::MatrixFilterSet> V2edoviverudAudioProcessor::builtInFilterSet (int choice)
{
    return filterSetCache->get (choice, convolver.getLayoutId(), [this, choice]() -> std::unique_ptr<tessaphone::MatrixFilterSet> {
        const auto reader = tessaphone::readEmbeddedFilterSet (choice, (int) preparedSampleRate);
        juce::AudioBuffer<float> responses;
        if (! readResponses (reader.get(), responses))
            return {};

        // Our own sets are designed around a fixed 10 ms modelling delay.
        auto set = convolver.makeFilterSet (responses, reader->sampleRate, std::round (0.010 * reader->sampleRate));
        if (set != nullptr)
            set->builtInChoice = choice;
        return set;
    });
}

std::shared_ptr<const tessaphone::MatrixFilterSet> V2edoviverudAudioProcessor::customFilterSet()
{
    juce::String path;
    if (! customFilterPath.tryRead (path) || ! juce::File::isAbsolutePath (path))
        return {};

    // Only a regular file: a FIFO or a device would block the loader for good.
    const juce::File file (path);
    if (! tessaphone::isRegularFile (file))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> responses;
    if (! readResponses (reader.get(), responses))
        return {};

    // Hosts compensate for the delay reported; a custom set's delay is where its W row peaks.
    return convolver.makeFilterSet (responses, reader->sampleRate, (double) findMainPeak (responses, 0));
}

bool V2edoviverudAudioProcessor::loadFilterSet (bool installNow)
{
    using namespace tessaphone::params;

    const float f = raw (filter);
    const int requestsAtStart = reloadRequests.load();

    std::shared_ptr<const tessaphone::MatrixFilterSet> set;
    if (f == (float) type1 || f == (float) type2 || f == (float) type1LN || f == (float) type2LN)
        set = builtInFilterSet ((int) f);
    else if (f > (float) type2LN) // the previous or a new custom file
        set = customFilterSet();

    if (set == nullptr)
        return false;

    publishLatency (*set);
    if (installNow)
        convolver.install (std::move (set));
    else
        convolver.post (std::move (set));

    servedRequests = requestsAtStart;
    ++filterSetLoads;

    if (f == (float) custom)
        if (auto* parameter = parameters.getParameter (id::filter))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) previousCustom));

    return true;
}

void V2edoviverudAudioProcessor::publishLatency (const tessaphone::MatrixFilterSet& set)
{
    const double rate = convolver.getSampleRate();
    loadedFilterLength = set.length;
    tailSeconds = rate > 0.0 ? set.length / rate : 0.0;

    const int latency = juce::roundToInt (set.sourceDelay * rate / set.sourceRate);
    reportedLatency.store (latency);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

int V2edoviverudAudioProcessor::findMainPeak (const juce::AudioBuffer<float>& set, int row)
{
    int position = 0;
    float largest = -1.0f;

    for (int c = 0; c < numCapsules; ++c)
    {
        const float* samples = set.getReadPointer (row + numCapsules * c);
        for (int i = 0; i < set.getNumSamples(); ++i)
            if (std::abs (samples[i]) > largest)
            {
                largest = std::abs (samples[i]);
                position = i;
            }
    }

    return position;
}

void V2edoviverudAudioProcessor::loadFilterResponses (const juce::AudioBuffer<float>& set, double setSampleRate)
{
    const std::lock_guard<std::mutex> lock (loadLock);
    if (auto built = convolver.makeFilterSet (set, setSampleRate, 0.0))
    {
        loadedFilterLength = built->length;
        convolver.install (std::move (built));
    }
}

void V2edoviverudAudioProcessor::setCustomFilterFile (const juce::File& file)
{
    parameters.state.setProperty (customFiltMatProperty, file.getFullPathName(), nullptr);

    // Left to the worker's next look (within FilterSetWorker::pollIntervalMs): the request
    // stays visible as pending until then, and a file chooser's answer needs no more haste.
    ++reloadRequests;
}

bool V2edoviverudAudioProcessor::needsService() const noexcept
{
    return prepared.load()
        && (raw (tessaphone::params::filter) != storedFilter.load() || isFilterReloadPending() || convolver.hasRetired());
}

void V2edoviverudAudioProcessor::publishCustomFilterPath()
{
    customFilterPath.publish (parameters.state.getProperty (customFiltMatProperty).toString());
}

void V2edoviverudAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == parameters.state && property == customFiltMatProperty)
        publishCustomFilterPath();
}

void V2edoviverudAudioProcessor::valueTreeRedirected (juce::ValueTree&) { publishCustomFilterPath(); }

//==============================================================================
std::array<int, 8> V2edoviverudAudioProcessor::makeCapsuleChannelMap (const juce::AudioChannelSet& inputLayout)
{
    std::array<int, 8> map { 0, 1, 2, 3, 4, 5, 6, 7 };

    if (inputLayout == juce::AudioChannelSet::create7point1())
    {
        using CT = juce::AudioChannelSet::ChannelType;
        const CT order[] = { CT::left, CT::centre, CT::right, CT::leftSurroundSide,
                             CT::rightSurroundSide, CT::leftSurroundRear, CT::rightSurroundRear, CT::LFE };

        for (size_t i = 0; i < map.size(); ++i)
            map[i] = inputLayout.getChannelIndexForType (order[i]);
    }

    return map;
}

void V2edoviverudAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A call without samples (a host's parameter flush) is not a block: it leaves the first
    // block's place to the first that has samples.
    if (buffer.getNumSamples() == 0)
        return;

    // A block longer than prepared (an offline bounce, a host that changed its buffer size
    // without preparing again) is taken in pieces that the work buffers hold.
    // Unprepared, nothing is sized for audio: silence rather than writing past empty buffers.
    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    const int total = buffer.getNumSamples();
    if (total <= preparedBlockSize)
    {
        processChunk (buffer);
        return;
    }

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (preparedBlockSize, total - start));
        processChunk (piece);
    }
}

void V2edoviverudAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A call without samples (a host's parameter flush) is not a block.
    if (buffer.getNumSamples() == 0)
        return;

    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    if (resetRequested.exchange (false) || std::exchange (firstBlockPending, false))
        clearStages();

    const int n = buffer.getNumSamples();
    const int numIns = juce::jmin (getTotalNumInputChannels(), numCapsules, buffer.getNumChannels());
    bypassDelay.process (buffer, numIns, n, reportedLatency.load(), true);
    bypassed = true;
    for (int ch = numIns; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);
}

void V2edoviverudAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    // Back from bypass, the filters' history is from before it: processing starts afresh
    // rather than play it.
    const bool leavingBypass = std::exchange (bypassed, false);
    if (leavingBypass)
        convolver.requestReset();

    if (resetRequested.exchange (false) || std::exchange (firstBlockPending, false) || leavingBypass)
        clearStages();

    updateParameters();

    if (auto* input = getBus (true, 0))
        capsuleChannelMap = makeCapsuleChannelMap (input->getCurrentLayout());

    const int numChannels = buffer.getNumChannels();
    const int numIns = juce::jmin (getTotalNumInputChannels(), numCapsules, numChannels);
    const int numOuts = juce::jmin (getTotalNumOutputChannels(), numBFormat);
    const int numB = (rotation.getOrder() == 2 && numOuts >= numBFormat && numChannels >= numBFormat)
        ? numBFormat
        : tessaphone::ambisonic::firstOrderChannels;
    const int n = buffer.getNumSamples();

    for (int ch = numIns; ch < juce::jmin (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, n);

    bypassDelay.process (buffer, numIns, n, 0, false);

    if (raw (tessaphone::params::highPass) == 1.0f)
        highPassStage.process (buffer, n);

    trimStage.process (buffer, n, raw (tessaphone::params::trim));

    // A block in which exactly one capsule carries signal passes the inputs through.
    const int activeCapsules = meters.meterInputs (buffer, capsuleChannelMap, numIns, n);

    const bool microphoneMode = virtualMicMode || midSideMode;
    const juce::AudioBuffer<float>* microphoneSource = &buffer;

    if (activeCapsules != 1)
    {
        const float* capsules[numCapsules] {};
        for (int c = 0; c < numIns; ++c)
            capsules[c] = buffer.getReadPointer (capsuleChannelMap[(size_t) c]);

        float* rows[tessaphone::MatrixConvolver::defaultRows];
        for (int r = 0; r < tessaphone::MatrixConvolver::defaultRows; ++r)
            rows[r] = bFormatBuffer.getWritePointer (rowChannel (r));
        convolver.process (capsules, numIns, rows, n);
        bFormatBuffer.clear (unusedBFormatChannel, 0, n);

        buffer.clear();

        // The microphones take the full second-order field, which a host buffer of fewer
        // than nine outputs cannot carry: in their modes it goes to their own buffer.
        auto& target = microphoneMode ? microphones.getSourceBuffer() : buffer;
        const int numRotated = microphoneMode ? tessaphone::channelsForOrder (rotation.getOrder()) : numB;
        if (microphoneMode)
            target.clear();

        rotation.process (bFormatBuffer, target, numRotated, n);

        if (raw (tessaphone::params::activateR) != 0.0f && ! virtualMicMode && rotation.getOrder() == 2)
            tessaphone::synthesiseRChannel (target, n);

        if (! skipFuMa)
            fuMa.process (buffer, numB, n);

        microphoneSource = &target;
    }

    int meteredOutputs = numOuts;
    if (microphoneMode)
    {
        microphones.render (*microphoneSource, buffer, n, midSideMode, raw (tessaphone::params::msBalance),
                            (int) raw (tessaphone::params::msOutput));
        meteredOutputs = 2;
    }

    meters.meterOutputs (buffer, meteredOutputs, n);
    displayGains.publish (microphones.getDisplayGains (midSideMode));
}

//==============================================================================
double V2edoviverudAudioProcessor::getTailLengthSeconds() const { return tailSeconds.load(); }
bool V2edoviverudAudioProcessor::acceptsMidi() const { return false; }
bool V2edoviverudAudioProcessor::producesMidi() const { return false; }
bool V2edoviverudAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* V2edoviverudAudioProcessor::createEditor()
{
    return new V2edoviverudAudioProcessorEditor (*this, parameters);
}

bool V2edoviverudAudioProcessor::hasEditor() const { return true; }

int V2edoviverudAudioProcessor::getNumPrograms() { return 1; }
int V2edoviverudAudioProcessor::getCurrentProgram() { return 0; }
void V2edoviverudAudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program by this name; nothing stored depends on it.
const juce::String V2edoviverudAudioProcessor::getProgramName (int) { return "Default"; }
void V2edoviverudAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void V2edoviverudAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

juce::ValueTree V2edoviverudAudioProcessor::parseStateBlob (const void* data, int sizeInBytes)
{
    const tessaphone::LimitedXmlReader::Limits limits { maximumStateBytes, maximumStateDepth, maximumStateElements,
                                                        maximumStateAttributes };
    const auto xml = tessaphone::readStateBlobXml (data, sizeInBytes, limits, isStoredAttribute);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return {};

    // The canonical type even when the stored tag differs in letter case.
    return restoredTree (*xml);
}

void V2edoviverudAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using namespace tessaphone::params;

    // Whether the restored state holds an output of its own choosing. Instances that were
    // inserted and saved without ever being restored mark their state as not loaded before;
    // the first-load rule below must not replace the output such a state holds.
    bool outputChosen = false;
    if (auto restored = parseStateBlob (data, sizeInBytes); restored.isValid())
    {
        limitRestoredValues (restored, parameters);
        parameters.replaceState (restored);
        writeMissingValues (parameters, rawParameters);
        hasLoadedBefore = parameters.state.getProperty (hasLoadedBeforeProperty, false);

        const auto* outputParameter = parameters.getParameter (id::output);
        outputChosen = outputParameter != nullptr && raw (output) != outputParameter->convertFrom0to1 (outputParameter->getDefaultValue());
    }

    // A stored custom filter that is no longer usable falls back to "Type 1".
    if (raw (filter) >= (float) previousCustom)
    {
        auto path = parameters.state.getProperty (customFiltMatProperty).toString();
        if (! juce::File::isAbsolutePath (path))
            path = {};

        if (path.isEmpty() || ! tessaphone::isRegularFile (juce::File (path)))
            parameters.getParameterAsValue (id::filter) = (float) type1;
    }

    // First load (a new instance, or a host handing it a new instance's state): pick the
    // output that the host's bus can carry. A state whose output was chosen keeps it.
    if (! hasLoadedBefore && ! outputChosen)
    {
        const int numOutputs = getTotalNumOutputChannels();
        const int choice = tessaphone::ambisonic::outputForChannels (numOutputs);

        // Through the parameter first, so that the tree and the host see the change; storing
        // the raw value first would make the framework's adapter treat it as no change.
        if (auto* parameter = parameters.getParameter (id::output))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) choice));
        rawParameters[(size_t) output]->store ((float) choice);
    }

    parameters.state.setProperty (hasLoadedBeforeProperty, true, nullptr);
    worker->wake();
}

//==============================================================================
bool V2edoviverudAudioProcessor::isInputSetAccepted (const juce::AudioChannelSet& set)
{
    // The eight-channel sets of the capsule inputs, listed explicitly: this framework's list of
    // eight-channel sets also carries 5.1.2, which is not a capsule layout.
    return set == juce::AudioChannelSet::ambisonic (2) || set == juce::AudioChannelSet::discreteChannels (8)
        || set == juce::AudioChannelSet::create7point1() || set == juce::AudioChannelSet::create7point1SDDS()
        || set == juce::AudioChannelSet::octagonal();
}

bool V2edoviverudAudioProcessor::isOutputSetAccepted (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::ambisonic (1) || set == juce::AudioChannelSet::ambisonic (2)
        || set == juce::AudioChannelSet::stereo();
}

bool V2edoviverudAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isInputSetAccepted (layouts.getMainInputChannelSet()) && isOutputSetAccepted (layouts.getMainOutputChannelSet());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new V2edoviverudAudioProcessor();
}
