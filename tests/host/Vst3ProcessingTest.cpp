// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built VST3 module's audio component as a host does, through the SDK's interfaces
// alone: bus arrangement, processing set-up, blocks of audio with a parameter change, and the
// component's state stored and restored in another instance.

#include "ExpectedIdentity.h"
#include "OfflineConverter.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace test::vst3;

// The audio component's and the edit controller's class IDs: 'Manu' and 'Rtrs' after the
// first two words.
constexpr ClassId componentId = classId (0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x52747273);
constexpr ClassId controllerId = classId (0xABCDEF01, 0x1234ABCD, 0x4D616E75, 0x52747273);

constexpr int blockSize = 512;
constexpr int numInputs = 8;  // 7.1: the eight capsules
constexpr int numOutputs = 9; // second-order ambisonics

// One running instance of the audio component, by default 7.1 in and second-order ambisonics out.
struct RunningComponent : Instance
{
    explicit RunningComponent (IPluginFactory* factory, Vst::SpeakerArrangement in = Vst::SpeakerArr::k71Music,
                               Vst::SpeakerArrangement out = Vst::SpeakerArr::kAmbi2cdOrderACN)
        : Instance (factory, componentId)
    {
        arranged = arrange (in, out);
    }

    // Created and initialised; no arrangement asked for yet.
    struct Unarranged
    {
    };
    RunningComponent (IPluginFactory* factory, Unarranged) : Instance (factory, componentId) {}

    bool start() { return Instance::start (blockSize, 48000.0); }

    bool arranged = false;
};

class Vst3Processing : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = new Module (TESSAPHONE_VST3_MODULE);
        factory = module->factory;
    }

    static void TearDownTestSuite()
    {
        factory = nullptr;
        delete module;
        module = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (module->module.isLoaded()) << module->module.error();
        ASSERT_NE (factory, nullptr);
    }

    static Vst::ParamID parameterId (const char* title) { return test::vst3::parameterId (factory, componentId, controllerId, title); }

    static inline Module* module = nullptr;
    static inline IPluginFactory* factory = nullptr;
};

std::vector<std::vector<float>> channels (int count) { return std::vector<std::vector<float>> ((std::size_t) count, std::vector<float> (blockSize)); }

double energy (const std::vector<float>& channel)
{
    double sum = 0;
    for (auto s : channel)
        sum += (double) s * s;
    return sum;
}

TEST_F (Vst3Processing, ConvertsBlocksOfCapsuleSignals)
{
    RunningComponent instance (factory);
    ASSERT_NE (instance.processor, nullptr);
    ASSERT_TRUE (instance.arranged);
    ASSERT_TRUE (instance.start());

    // The same 1 kHz tone on every capsule: a sound field that is pressure only, so the
    // omnidirectional channel carries it and stays well above the others.
    auto inputs = channels (numInputs);
    auto outputs = channels (numOutputs);
    std::vector<double> outputEnergy (numOutputs);
    bool allFinite = true;

    for (int block = 0; block < 40; ++block)
    {
        for (auto& channel : inputs)
            for (int i = 0; i < blockSize; ++i)
                channel[(std::size_t) i] = 0.25f * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * (block * blockSize + i) / 48000.0);

        ASSERT_EQ (instance.process (inputs, outputs, nullptr), kResultOk);

        for (int c = 0; c < numOutputs; ++c)
        {
            allFinite = allFinite && std::all_of (outputs[(std::size_t) c].begin(), outputs[(std::size_t) c].end(), [] (float s) { return std::isfinite (s); });
            if (block >= 20)
                outputEnergy[(std::size_t) c] += energy (outputs[(std::size_t) c]);
        }
    }

    EXPECT_TRUE (allFinite);
    EXPECT_GT (outputEnergy[0], 1.0);
    for (int c = 1; c < numOutputs; ++c)
        EXPECT_LT (outputEnergy[(std::size_t) c], 0.1 * outputEnergy[0]) << "ACN " << c;
}

TEST_F (Vst3Processing, StateOfOneInstanceRestoresInAnother)
{
    const auto yaw = parameterId ("Rotation");
    ASSERT_NE (yaw, Vst::kNoParamId);

    RunningComponent first (factory);
    ASSERT_TRUE (first.arranged);
    const auto initial = first.state();
    ASSERT_FALSE (initial.empty());

    // The framework wraps the processor's blob; the blob's XML names its tree and holds each
    // parameter's plain value.
    const auto holds = [] (const std::vector<char>& state, const std::string& text) { return std::search (state.begin(), state.end(), text.begin(), text.end()) != state.end(); };
    const std::string yawAtZero = R"(<PARAM id="yaw" value="0.0"/>)";
    const std::string yawAt90 = R"(<PARAM id="yaw" value="90.0"/>)";
    EXPECT_TRUE (holds (initial, expected::stateTag));
    EXPECT_TRUE (holds (initial, yawAtZero));

    // A parameter change arriving with a block, as automation does.
    ASSERT_TRUE (first.start());
    SinglePointQueue queue (yaw, 0.75); // +90 degrees
    Changes changes (&queue);
    auto inputs = channels (numInputs);
    auto outputs = channels (numOutputs);
    ASSERT_EQ (first.process (inputs, outputs, &changes), kResultOk);

    const auto changed = first.state();
    EXPECT_TRUE (holds (changed, yawAt90));

    // Another instance takes the stored state: the value comes back. (The restored blob also
    // notes that it was loaded before, so it is not byte for byte the first one.)
    RunningComponent second (factory);
    ASSERT_TRUE (second.arranged);
    MemoryStream stored (changed);
    ASSERT_EQ (second.component->setState (&stored), kResultOk);
    const auto restored = second.state();
    EXPECT_TRUE (holds (restored, yawAt90));
    EXPECT_FALSE (holds (restored, yawAtZero));

    // From then on a store and restore changes nothing.
    RunningComponent third (factory);
    MemoryStream storedAgain (restored);
    ASSERT_EQ (third.component->setState (&storedAgain), kResultOk);
    EXPECT_EQ (third.state(), restored);

    // A state that is not the module's is refused or ignored: the instance keeps its settings.
    MemoryStream garbage (std::vector<char> (64, 'x'));
    second.component->setState (&garbage);
    EXPECT_TRUE (holds (second.state(), yawAt90));
}

//==============================================================================
// Host sequences: what real hosts do between creating the component and its blocks of audio,
// one row each. A row's output is compared with the offline converter's result for the same
// capsule signals (which runs the processor without any plug-in adapter), delayed by the
// latency that the component reports, to -100 dB; after a restored turn by 90 degrees, with
// the converter's unturned result turned in closed form. Channels that the rules say are
// cleared must be exact silence, and output buffers of a call with no samples must be left as
// they were.
//
// Hosts do not always pass as many channel buffers on a bus as its arrangement has: Ardour 7
// passes nine on an input arranged for eight (7.1 "cine", the first eight speakers). The
// channels that are there are processed: missing inputs read as silence, extra inputs are not
// read, outputs without a buffer are left out and extra output buffers are cleared.

// Eight speakers past the named ones: the framework reads them as discrete channels 6 to 13,
// which is not its set of eight discrete channels. No VST3 arrangement maps to that set here.
constexpr Vst::SpeakerArrangement eightUnnamedSpeakers = Vst::SpeakerArrangement (0xff) << 33;
// The first nine speakers, as Ardour asks for a nine-channel output: not an ambisonic set.
constexpr Vst::SpeakerArrangement firstNineSpeakers = 0x1ff;

// The order in which the host switches the main buses on before processing; "off" first
// switches both off.
enum class Buses
{
    inputThenOutput,
    outputThenInput,
    offThenInputFirst,
    offThenOutputFirst
};

// When the host restores a stored state relative to activation: by default one turned by 90
// degrees, else (`freshState`) a new instance's.
enum class StateAt
{
    never,
    beforeSetupProcessing,
    beforeSetActive,
    beforeSetProcessing,
    beforeFirstBlock
};

enum class Expect
{
    converted, // the offline converter's result with `reference` options
    bypassed,  // the capsules as they came in, delayed by the reported latency; the rest silent
    refused    // the arrangement `in` / `out` is refused
};

struct HostSequence
{
    explicit HostSequence (const char* whatIn) : what (whatIn) {}

    HostSequence arranged (Vst::SpeakerArrangement i, Vst::SpeakerArrangement o) const
    {
        return with ([&] (auto& r) { r.in = i; r.out = o; });
    }
    HostSequence afterRefusing (Vst::SpeakerArrangement i, Vst::SpeakerArrangement o) const
    {
        return with ([&] (auto& r) { r.refusedIn = i; r.refusedOut = o; });
    }
    HostSequence refused() const
    {
        return with ([] (auto& r) { r.expect = Expect::refused; });
    }
    HostSequence buffers (int i, int o) const
    {
        return with ([&] (auto& r) { r.inBuffers = i; r.outBuffers = o; });
    }
    HostSequence nullChannels (int i, int o) const
    {
        return with ([&] (auto& r) { r.nullIn = i; r.nullOut = o; });
    }
    HostSequence buses (Buses b) const
    {
        return with ([&] (auto& r) { r.busOrder = b; });
    }
    HostSequence state (StateAt s) const
    {
        return with ([&] (auto& r) { r.stateAt = s; });
    }
    HostSequence freshState (StateAt s) const
    {
        return with ([&] (auto& r) { r.stateAt = s; r.turned = false; });
    }
    HostSequence virtualMicrophones() const
    {
        return with ([] (auto& r) { r.chooseVirtualMicrophones = true; });
    }
    HostSequence zeroSampleCalls() const
    {
        return with ([] (auto& r) { r.zeroSamples = true; });
    }
    HostSequence bypassed() const
    {
        return with ([] (auto& r) { r.expect = Expect::bypassed; });
    }
    HostSequence expecting (std::vector<std::string> options) const
    {
        return with ([&] (auto& r) { r.reference = options; });
    }

    template <typename Change>
    HostSequence with (Change change) const
    {
        auto row = *this;
        change (row);
        return row;
    }

    const char* what;
    Vst::SpeakerArrangement refusedIn = Vst::SpeakerArr::kEmpty, refusedOut = Vst::SpeakerArr::kEmpty;
    Vst::SpeakerArrangement in = Vst::SpeakerArr::k71Cine, out = Vst::SpeakerArr::kAmbi2cdOrderACN;
    int inBuffers = numInputs, outBuffers = numOutputs;
    int nullIn = -1, nullOut = -1; // a host channel passed as a null pointer
    Buses busOrder = Buses::inputThenOutput;
    StateAt stateAt = StateAt::never;
    bool turned = true;                    // the state is one turned by 90 degrees, else a new instance's
    bool chooseVirtualMicrophones = false; // the Output parameter changed with the first call
    bool zeroSamples = false;              // calls with no samples before and between the blocks
    Expect expect = Expect::converted;
    std::vector<std::string> reference { "--output", "ambix2" };
};

std::ostream& operator<< (std::ostream& out, const HostSequence& row) { return out << row.what; }

const std::vector<std::string> virtualMicrophoneReference { "--output", "vm" };

using namespace Vst::SpeakerArr;
const HostSequence hostSequences[] {
    // Arrangements.
    HostSequence ("8 -> 9: 7.1 cine (the first eight speakers) to ambiX 2nd order"),
    HostSequence ("Ardour: the first eight / first nine speakers refused, then ambiX 2nd order out with nine input buffers")
        .afterRefusing (k71Cine, firstNineSpeakers)
        .buffers (9, 9),
    HostSequence ("stereo in refused, then 7.1 cine").afterRefusing (kStereo, kAmbi2cdOrderACN),
    HostSequence ("7.1 (music order: capsules at L, C, R, Sl, Sr, Ls, Rs, LFE)").arranged (k71Music, kAmbi2cdOrderACN),
    HostSequence ("ambisonic 2nd-order input, its ninth channel not a capsule").arranged (kAmbi2cdOrderACN, kAmbi2cdOrderACN).buffers (9, 9),
    HostSequence ("ambisonic 2nd-order input with eight buffers").arranged (kAmbi2cdOrderACN, kAmbi2cdOrderACN),
    HostSequence ("8 -> 2: virtual microphones chosen with the first block").arranged (k71Cine, kStereo).buffers (8, 2).virtualMicrophones().expecting (virtualMicrophoneReference),
    HostSequence ("8 -> 2: virtual microphones chosen in a call with no samples or buffers").arranged (k71Cine, kStereo).buffers (8, 2).virtualMicrophones().zeroSampleCalls().expecting (virtualMicrophoneReference),
    HostSequence ("8 -> 2: a new instance's state picks virtual microphones for a stereo bus").arranged (k71Cine, kStereo).buffers (8, 2).freshState (StateAt::beforeSetActive).expecting (virtualMicrophoneReference),
    // What the framework cannot express, refused.
    HostSequence ("eight discrete channels: speakers 33-40, which the framework reads as discrete 6-13").arranged (eightUnnamedSpeakers, kAmbi2cdOrderACN).refused(),
    HostSequence ("octagonal: no VST3 speakers map to its wide left and right; 8.0 cine is another set").arranged (k80Cine, kAmbi2cdOrderACN).refused(),
    HostSequence ("5.1.2 (7.1 cine side high) is not a capsule layout").arranged (k71CineSideHigh, kAmbi2cdOrderACN).refused(),
    HostSequence ("the first nine speakers are not an output").arranged (k71Cine, firstNineSpeakers).refused(),
    // Buses switched on in either order, also after switching them off.
    HostSequence ("output bus switched on before the input bus").buses (Buses::outputThenInput),
    HostSequence ("buses off, then on: input first").buses (Buses::offThenInputFirst),
    HostSequence ("buses off, then on: output first").buses (Buses::offThenOutputFirst).arranged (k71Music, kAmbi2cdOrderACN),
    // Fewer or more channel buffers than the arrangement.
    HostSequence ("seven input buffers: capsule 8 reads as silence").buffers (7, 9),
    HostSequence ("capsule 3 passed as a null pointer: read as silence").nullChannels (2, -1),
    HostSequence ("eight output buffers: the ninth channel left out").buffers (8, 8),
    HostSequence ("ten output buffers: the tenth cleared").buffers (8, 10),
    HostSequence ("output 5 passed as a null pointer: the others written").nullChannels (-1, 4),
    HostSequence ("three output buffers for stereo: the third cleared").arranged (k71Cine, kStereo).buffers (8, 3).virtualMicrophones().expecting (virtualMicrophoneReference),
    HostSequence ("7.1 with seven buffers: capsule 5 (on Sr, the eighth channel) reads as silence, the others in place").arranged (k71Music, kAmbi2cdOrderACN).buffers (7, 9),
    // Calls with no samples, bypass, state.
    HostSequence ("calls with no samples before and between blocks").zeroSampleCalls(),
    HostSequence ("bypass: the capsules pass, delayed by the latency; the ninth channel is silent").bypassed(),
    HostSequence ("state restored before setupProcessing").state (StateAt::beforeSetupProcessing),
    HostSequence ("state restored before setActive").state (StateAt::beforeSetActive),
    HostSequence ("state restored between setActive and setProcessing").state (StateAt::beforeSetProcessing),
    HostSequence ("state restored after setProcessing, before the first block").state (StateAt::beforeFirstBlock),
};

class Vst3HostSequence : public Vst3Processing, public testing::WithParamInterface<HostSequence>
{
protected:
    static constexpr int numBlocks = 8;
    static constexpr int rate = 48000;

    // Capsule c, block b: noise that differs per capsule and block.
    static float capsuleSignal (int capsule, int block, int i)
    {
        auto x = (std::uint32_t) (capsule * 7919 + block * blockSize + i) * 2654435761u;
        x ^= x >> 13;
        return (float) (x % 20001u) / 20000.0f * 0.5f - 0.25f;
    }

    // A host channel that carries no capsule: a loud tone that must not reach the result.
    static float strayChannel (int i) { return 0.9f * (float) std::sin (0.3 * i); }

    // The host channel of each capsule. 7.1 in VST3's order is L R C LFE Ls Rs Sl Sr, and the
    // capsules are L, C, R, Sl, Sr, Ls, Rs, LFE (as the offline converter's 7.1 input order);
    // on the other capsule arrangements host channel c is capsule c.
    static std::array<int, numInputs> capsuleChannels (Vst::SpeakerArrangement in)
    {
        if (in == Vst::SpeakerArr::k71Music)
            return { 0, 2, 1, 6, 7, 4, 5, 3 };
        return { 0, 1, 2, 3, 4, 5, 6, 7 };
    }

    // The offline converter's result for the capsules that the row passes, computed once per
    // set of silent capsules and options.
    static const test::OfflineResult& reference (const std::vector<bool>& silent, const std::vector<std::string>& options)
    {
        static std::map<std::pair<std::vector<bool>, std::vector<std::string>>, test::OfflineResult> results;
        const auto key = std::make_pair (silent, options);
        if (auto found = results.find (key); found != results.end())
            return found->second;

        std::vector<std::vector<float>> capsules (numInputs, std::vector<float> (numBlocks * blockSize));
        for (int c = 0; c < numInputs; ++c)
            if (! silent[(std::size_t) c])
                for (int b = 0; b < numBlocks; ++b)
                    for (int i = 0; i < blockSize; ++i)
                        capsules[(std::size_t) c][(std::size_t) (b * blockSize + i)] = capsuleSignal (c, b, i);
        return results[key] = test::convertOffline (TESSAPHONE_CONVERT_EXECUTABLE, capsules, rate, options);
    }

    // The stored state of an instance turned by +90 degrees with a block's parameter change.
    static std::vector<char> turnedState()
    {
        static const auto state = [] {
            RunningComponent turned (factory);
            SinglePointQueue queue (parameterId ("Rotation"), 0.75);
            Changes changes (&queue);
            auto inputs = channels (numInputs);
            auto outputs = channels (numOutputs);
            if (! turned.arranged || ! turned.start() || turned.process (inputs, outputs, &changes) != kResultOk)
                return std::vector<char> {};
            return turned.state();
        }();
        return state;
    }

    // The stored state of a new instance, never restored before.
    static std::vector<char> freshState()
    {
        RunningComponent fresh (factory);
        return fresh.state();
    }

    // The result of turning an ambiX 2nd-order field by +90 degrees about the vertical: Y takes
    // X, X takes -Y, T takes S, S takes -T, V and U change sign, W, Z and R stay.
    static std::vector<std::vector<float>> turnedBy90 (const std::vector<std::vector<float>>& acn)
    {
        auto turned = acn;
        const auto negated = [] (std::vector<float> c) {
            for (auto& s : c)
                s = -s;
            return c;
        };
        turned[1] = acn[3];
        turned[3] = negated (acn[1]);
        turned[5] = acn[7];
        turned[7] = negated (acn[5]);
        turned[4] = negated (acn[4]);
        turned[8] = negated (acn[8]);
        return turned;
    }
};

TEST_P (Vst3HostSequence, OutputIsWhatTheOfflineConverterMakes)
{
    const auto& row = GetParam();
    RunningComponent instance (factory, RunningComponent::Unarranged {});
    ASSERT_NE (instance.processor, nullptr);
    auto* component = instance.component;
    auto* processor = instance.processor;

    // Arrangements: a refused one first where the row says so.
    if (row.refusedIn != Vst::SpeakerArr::kEmpty)
    {
        auto in = row.refusedIn, out = row.refusedOut;
        EXPECT_NE (processor->setBusArrangements (&in, 1, &out, 1), kResultTrue) << "the first arrangement is accepted";
    }
    {
        auto in = row.in, out = row.out;
        const auto accepted = processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
        if (row.expect == Expect::refused)
        {
            EXPECT_FALSE (accepted);
            // The host then reads what the component has and runs with it.
            Vst::SpeakerArrangement inNow = 0, outNow = 0;
            ASSERT_EQ (processor->getBusArrangement (Vst::kInput, 0, inNow), kResultTrue);
            ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, outNow), kResultTrue);
            EXPECT_NE (inNow == row.in && outNow == row.out, true) << "the refused arrangement is reported as current";
            ASSERT_TRUE (instance.start());
            auto inputs = channels (Vst::SpeakerArr::getChannelCount (inNow));
            auto outputs = channels (Vst::SpeakerArr::getChannelCount (outNow));
            for (auto& channel : inputs)
                std::fill (channel.begin(), channel.end(), 0.1f);
            ASSERT_EQ (instance.process (inputs, outputs, nullptr), kResultOk);
            for (const auto& channel : outputs)
                EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float s) { return std::isfinite (s); }));
            return;
        }
        ASSERT_TRUE (accepted);
    }

    // Buses, processing set-up, state, activation.
    const auto activate = [component] (Vst::BusDirection direction, bool on) { return component->activateBus (Vst::kAudio, direction, 0, on); };
    const bool inputFirst = row.busOrder == Buses::inputThenOutput || row.busOrder == Buses::offThenInputFirst;
    if (row.busOrder == Buses::offThenInputFirst || row.busOrder == Buses::offThenOutputFirst)
    {
        ASSERT_EQ (activate (Vst::kInput, false), kResultOk);
        ASSERT_EQ (activate (Vst::kOutput, false), kResultOk);
    }
    ASSERT_EQ (activate (inputFirst ? Vst::kInput : Vst::kOutput, true), kResultOk);
    ASSERT_EQ (activate (inputFirst ? Vst::kOutput : Vst::kInput, true), kResultOk);

    const auto restoreStateAt = [&] (StateAt when) {
        if (row.stateAt != when)
            return;
        const auto stored = row.turned ? turnedState() : freshState();
        ASSERT_FALSE (stored.empty());
        MemoryStream stream (stored);
        ASSERT_EQ (component->setState (&stream), kResultOk);
    };

    restoreStateAt (StateAt::beforeSetupProcessing);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, (double) rate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    restoreStateAt (StateAt::beforeSetActive);
    ASSERT_EQ (component->setActive (true), kResultOk);
    instance.active = true;
    restoreStateAt (StateAt::beforeSetProcessing);
    processor->setProcessing (true);
    restoreStateAt (StateAt::beforeFirstBlock);
    const auto latency = (int) processor->getLatencySamples();
    ASSERT_GE (latency, 0);
    ASSERT_LT (latency, (numBlocks - 2) * blockSize);

    // The host's buffers, and the capsules that the row leaves silent.
    const auto capsuleAt = capsuleChannels (row.in);
    std::vector<bool> silent (numInputs);
    for (int c = 0; c < numInputs; ++c)
        silent[(std::size_t) c] = capsuleAt[(std::size_t) c] >= row.inBuffers || capsuleAt[(std::size_t) c] == row.nullIn;

    auto inputs = channels (row.inBuffers);
    auto outputs = channels (row.outBuffers);
    std::vector<float*> in, out;
    for (int c = 0; c < row.inBuffers; ++c)
        in.push_back (c == row.nullIn ? nullptr : inputs[(std::size_t) c].data());
    for (int c = 0; c < row.outBuffers; ++c)
        out.push_back (c == row.nullOut ? nullptr : outputs[(std::size_t) c].data());
    const auto fillOutputsWithMarker = [&] {
        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), 7.0f);
    };
    const auto outputsHoldMarker = [&] {
        return std::all_of (outputs.begin(), outputs.end(), [] (const auto& channel) { return std::all_of (channel.begin(), channel.end(), [] (float s) { return s == 7.0f; }); });
    };

    // A parameter change goes with the first call.
    const auto changeId = row.chooseVirtualMicrophones ? parameterId ("Output") : row.expect == Expect::bypassed ? parameterId ("Bypass")
                                                                                                                 : Vst::kNoParamId;
    const auto changeValue = row.chooseVirtualMicrophones ? 4.0 / 5.0 /* the fifth of six choices */ : 1.0;
    SinglePointQueue queue (changeId, changeValue);
    Changes changes (changeId != Vst::kNoParamId ? &queue : nullptr);
    ASSERT_TRUE (changeId != Vst::kNoParamId || ! (row.chooseVirtualMicrophones || row.expect == Expect::bypassed));
    bool changeSent = false;

    if (row.zeroSamples)
    {
        fillOutputsWithMarker();
        EXPECT_EQ (processCall (processor, in, out, 0, nullptr), kResultOk);
        EXPECT_TRUE (outputsHoldMarker()) << "a call with no samples wrote to the outputs";
        // A parameter flush: no samples, no buses.
        EXPECT_EQ (processCall (processor, {}, {}, 0, &changes, false), kResultOk);
        changeSent = true;
    }

    std::vector<std::vector<float>> got ((std::size_t) row.outBuffers), fed ((std::size_t) row.inBuffers);
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int h = 0; h < row.inBuffers; ++h)
        {
            const auto capsule = (int) (std::find (capsuleAt.begin(), capsuleAt.end(), h) - capsuleAt.begin());
            for (int i = 0; i < blockSize; ++i)
                inputs[(std::size_t) h][(std::size_t) i] = capsule < numInputs ? capsuleSignal (capsule, block, i) : strayChannel (i);
            fed[(std::size_t) h].insert (fed[(std::size_t) h].end(), inputs[(std::size_t) h].begin(), inputs[(std::size_t) h].end());
        }
        fillOutputsWithMarker();
        ASSERT_EQ (processCall (processor, in, out, blockSize, changeSent ? nullptr : &changes), kResultOk) << "block " << block;
        changeSent = true;
        for (int c = 0; c < row.outBuffers; ++c)
            got[(std::size_t) c].insert (got[(std::size_t) c].end(), outputs[(std::size_t) c].begin(), outputs[(std::size_t) c].end());

        if (row.zeroSamples && block == 2)
        {
            fillOutputsWithMarker();
            EXPECT_EQ (processCall (processor, in, out, 0, nullptr), kResultOk);
            EXPECT_TRUE (outputsHoldMarker()) << "a call with no samples wrote to the outputs";
        }
    }

    // What differs from what the rules and the reference say, output by output.
    std::vector<std::string> faults;
    const auto report = [&] (int c, const std::string& what) { faults.push_back ("output " + std::to_string (c) + ": " + what); };

    // The outputs the arrangement has; the buffers past them must be exact silence.
    const auto arranged = Vst::SpeakerArr::getChannelCount (row.out);
    const auto total = (std::size_t) (numBlocks * blockSize);
    for (int c = arranged; c < row.outBuffers; ++c)
        if (! std::all_of (got[(std::size_t) c].begin(), got[(std::size_t) c].end(), [] (float s) { return s == 0.0f; }))
            report (c, "past the arrangement and not cleared");

    // What each arranged output should carry, from `latency` samples on.
    std::vector<std::vector<float>> wanted;
    if (row.expect == Expect::bypassed)
    {
        for (int c = 0; c < arranged; ++c)
            wanted.push_back (c < numInputs && c < row.inBuffers ? fed[(std::size_t) c] : std::vector<float> (total));
    }
    else
    {
        const auto& offline = reference (silent, row.reference);
        ASSERT_EQ (offline.error, "");
        ASSERT_EQ ((int) offline.channels.size(), arranged);
        wanted = row.stateAt != StateAt::never && row.turned ? turnedBy90 (offline.channels) : offline.channels;
    }

    // Compared from the first sample: values that arrive with the first block are in force at once.
    for (int c = 0; c < std::min (arranged, row.outBuffers); ++c)
    {
        if (c == row.nullOut)
            continue;
        const auto& channel = got[(std::size_t) c];
        const auto& expected = wanted[(std::size_t) c];
        ASSERT_GE (expected.size(), total - (std::size_t) latency);
        double difference = 0, expectedEnergy = 0, produced = 0;
        for (std::size_t i = 0; i + (std::size_t) latency < total; ++i)
        {
            const auto s = (double) channel[i + (std::size_t) latency];
            difference += (s - expected[i]) * (s - expected[i]);
            expectedEnergy += (double) expected[i] * expected[i];
            produced += s * s;
        }

        // Silent where the expected output is (the R channel, which the converter leaves
        // silent, or the ninth channel when bypassed), else not silent, and within -100 dB.
        if (expectedEnergy == 0.0 && produced != 0.0)
            report (c, "not silent");
        if (expectedEnergy != 0.0 && produced < 1.0)
            report (c, "silent");
        if (difference > 1e-10 * expectedEnergy + 1e-20)
            report (c, std::to_string (10.0 * std::log10 ((difference + 1e-30) / (expectedEnergy + 1e-30))) + " dB from the expected");
    }

    for (const auto& fault : faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P (Rows, Vst3HostSequence, testing::ValuesIn (hostSequences), [] (const testing::TestParamInfo<HostSequence>& info) {
    // The row's number and its first words.
    std::string name = std::to_string (info.index) + "_";
    for (const char* c = info.param.what; *c != 0 && name.size() < 48; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
        else if (name.back() != '_')
            name += '_';
    return name;
});
} // namespace
