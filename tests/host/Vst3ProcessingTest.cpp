// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built VST3 module's audio component as a host does, through the SDK's interfaces
// alone: bus arrangement, processing set-up, blocks of audio with a parameter change, and the
// component's state stored and restored in another instance.

#include "ExpectedIdentity.h"
#include "LoadedModule.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

// The audio component's class ID as the module lays it out (see Vst3FactoryTest.cpp).
#if defined(_WIN32)
constexpr unsigned char componentId[16] { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr unsigned char controllerId[16] { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
#else
constexpr unsigned char componentId[16] { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr unsigned char controllerId[16] { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
#endif

bool sameId (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

// Objects the host hands to the module live on the test's stack: counting is not needed.
template <typename Interface>
class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameId (iid, FUnknown_iid) || sameId (iid, interfaceId()))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    static const char* interfaceId();
};

template <>
const char* HostObject<IBStream>::interfaceId()
{
    return IBStream_iid;
}
template <>
const char* HostObject<Vst::IParamValueQueue>::interfaceId()
{
    return Vst::IParamValueQueue_iid;
}
template <>
const char* HostObject<Vst::IParameterChanges>::interfaceId()
{
    return Vst::IParameterChanges_iid;
}

// A host's state stream: bytes in memory.
class MemoryStream final : public HostObject<IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> content) : bytes (std::move (content)) {}

    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        const auto available = (int32) std::min<std::size_t> ((std::size_t) std::max (count, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (std::size_t) available);
        position += (std::size_t) available;
        if (done != nullptr)
            *done = available;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
        if (count < 0)
            return kInvalidArgument;
        if (position + (std::size_t) count > bytes.size())
            bytes.resize (position + (std::size_t) count);
        std::memcpy (bytes.data() + position, buffer, (std::size_t) count);
        position += (std::size_t) count;
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                      : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kInvalidArgument;
        position = (std::size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

    std::vector<char> bytes;

private:
    std::size_t position = 0;
};

// One parameter change at the start of a block.
class SinglePointQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    SinglePointQueue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& valueOut) override
    {
        if (index != 0)
            return kInvalidArgument;
        offset = 0;
        valueOut = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

class Changes final : public HostObject<Vst::IParameterChanges>
{
public:
    explicit Changes (SinglePointQueue* queueIn) : queue (queueIn) {}

    int32 PLUGIN_API getParameterCount() override { return queue != nullptr ? 1 : 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 0 ? queue : nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    SinglePointQueue* queue;
};

std::string fromUtf16 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 0x80 ? (char) *text : '?';
    return result;
}

constexpr int blockSize = 512;
constexpr int numInputs = 8;  // 7.1: the eight capsules
constexpr int numOutputs = 9; // second-order ambisonics

// One running instance of the audio component, by default 7.1 in and second-order ambisonics out.
struct RunningComponent
{
    explicit RunningComponent (IPluginFactory* factory, Vst::SpeakerArrangement in = Vst::SpeakerArr::k71Music,
                               Vst::SpeakerArrangement out = Vst::SpeakerArr::kAmbi2cdOrderACN)
    {
        void* created = nullptr;
        if (factory->createInstance (reinterpret_cast<const char*> (componentId), Vst::IComponent_iid, &created) != kResultOk)
            return;
        component = static_cast<Vst::IComponent*> (created);
        if (component->initialize (nullptr) != kResultOk)
            return;

        void* queried = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor_iid, &queried) != kResultOk)
            return;
        processor = static_cast<Vst::IAudioProcessor*> (queried);

        arranged = processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
    }

    ~RunningComponent()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool start()
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
        if (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
            || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
            || processor->canProcessSampleSize (Vst::kSample32) != kResultTrue || processor->setupProcessing (setup) != kResultOk
            || component->setActive (true) != kResultOk)
            return false;
        active = true;
        processor->setProcessing (true);
        return true;
    }

    // Processes one block; the returned channels are the outputs.
    tresult process (std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs, Vst::IParameterChanges* changes)
    {
        std::vector<float*> in, out;
        for (auto& channel : inputs)
            in.push_back (channel.data());
        for (auto& channel : outputs)
            out.push_back (channel.data());

        Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = (int32) in.size();
        inBus.channelBuffers32 = in.data();
        outBus.numChannels = (int32) out.size();
        outBus.channelBuffers32 = out.data();

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    std::vector<char> state()
    {
        MemoryStream stream;
        return component->getState (&stream) == kResultOk ? stream.bytes : std::vector<char> {};
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool arranged = false;
    bool active = false;
};

class Vst3Processing : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = new test::LoadedModule (TESSAPHONE_VST3_MODULE);
#if defined(_WIN32)
        if (auto* entry = module->function<bool (*)()> ("InitDll"))
            entry();
#else
        if (auto* entry = module->function<bool (*) (void*)> ("ModuleEntry"))
            entry (module->nativeHandle());
#endif
        if (auto* getFactory = module->function<IPluginFactory* (*) ()> ("GetPluginFactory"))
            factory = getFactory();
    }

    static void TearDownTestSuite()
    {
        if (factory != nullptr)
            factory->release();
        factory = nullptr;
#if defined(_WIN32)
        if (auto* exit = module->function<bool (*)()> ("ExitDll"))
            exit();
#else
        if (auto* exit = module->function<bool (*)()> ("ModuleExit"))
            exit();
#endif
        delete module;
        module = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (module->isLoaded()) << module->error();
        ASSERT_NE (factory, nullptr);
    }

    // The ID the edit controller gives the parameter with this title. The controller learns the
    // parameters once it is connected to a component, as hosts connect the two.
    static Vst::ParamID parameterId (const char* title)
    {
        RunningComponent component (factory);
        void* created = nullptr;
        if (component.component == nullptr
            || factory->createInstance (reinterpret_cast<const char*> (controllerId), Vst::IEditController_iid, &created) != kResultOk)
            return Vst::kNoParamId;
        auto* controller = static_cast<Vst::IEditController*> (created);
        controller->initialize (nullptr);

        void* componentPoint = nullptr;
        void* controllerPoint = nullptr;
        auto id = Vst::kNoParamId;
        if (component.component->queryInterface (Vst::IConnectionPoint_iid, &componentPoint) == kResultOk
            && controller->queryInterface (Vst::IConnectionPoint_iid, &controllerPoint) == kResultOk)
        {
            auto* fromComponent = static_cast<Vst::IConnectionPoint*> (componentPoint);
            auto* fromController = static_cast<Vst::IConnectionPoint*> (controllerPoint);
            fromComponent->connect (fromController);
            fromController->connect (fromComponent);

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                if (controller->getParameterInfo (i, info) == kResultOk && fromUtf16 (info.title) == title)
                    id = info.id;
            }

            fromController->disconnect (fromComponent);
            fromComponent->disconnect (fromController);
        }

        if (componentPoint != nullptr)
            static_cast<FUnknown*> (componentPoint)->release();
        if (controllerPoint != nullptr)
            static_cast<FUnknown*> (controllerPoint)->release();
        controller->terminate();
        controller->release();
        return id;
    }

    static inline test::LoadedModule* module = nullptr;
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
// Hosts do not always pass as many channel buffers on a bus as its arrangement has: Ardour 7
// passes nine on an input it arranged for eight (7.1 "cine", the first eight speakers). The
// channels that are there are processed: missing inputs read as silence, extra inputs are not
// read, outputs without a buffer are left out and extra output buffers are cleared.
TEST_F (Vst3Processing, ProcessesTheChannelBuffersThatTheHostPasses)
{
    constexpr int numBlocks = 6; // past the filters' delay

    // Capsule c, block b: noise that differs per capsule and block.
    const auto capsuleSignal = [] (int capsule, int block, int i) {
        auto x = (std::uint32_t) (capsule * 7919 + block * blockSize + i) * 2654435761u;
        x ^= x >> 13;
        return (float) (x % 20001u) / 20000.0f * 0.5f - 0.25f;
    };

    // Runs an instance with the given buffers per bus; capsules from `silentFrom` on are silent,
    // channels past the eighth carry a loud tone that must not reach the result. Every output
    // buffer is filled with a marker before each call.
    struct Run
    {
        bool ok = true;
        std::vector<std::vector<float>> out;
    };
    const auto run = [&] (Vst::SpeakerArrangement arrangement, int inBuffers, int outBuffers, int silentFrom) {
        Run result;
        result.out.assign ((std::size_t) outBuffers, {});
        RunningComponent instance (factory, arrangement);
        if (! instance.arranged || ! instance.start())
            return Run { false, {} };

        auto inputs = channels (inBuffers);
        auto outputs = channels (outBuffers);
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int c = 0; c < inBuffers; ++c)
                for (int i = 0; i < blockSize; ++i)
                    inputs[(std::size_t) c][(std::size_t) i] = c >= numInputs ? 0.9f * (float) std::sin (0.3 * i)
                        : c >= silentFrom                                     ? 0.0f
                                                                              : capsuleSignal (c, block, i);
            for (auto& channel : outputs)
                std::fill (channel.begin(), channel.end(), 7.0f);

            if (instance.process (inputs, outputs, nullptr) != kResultOk)
                return Run { false, {} };
            for (int c = 0; c < outBuffers; ++c)
                result.out[(std::size_t) c].insert (result.out[(std::size_t) c].end(), outputs[(std::size_t) c].begin(), outputs[(std::size_t) c].end());
        }
        return result;
    };

    // On 7.1 cine (as on a second-order ambisonic input) host channel c is capsule c.
    const auto reference = run (Vst::SpeakerArr::k71Cine, numInputs, numOutputs, numInputs);
    const auto referenceSevenCapsules = run (Vst::SpeakerArr::k71Cine, numInputs, numOutputs, 7);
    ASSERT_TRUE (reference.ok && referenceSevenCapsules.ok);
    ASSERT_GT (energy (reference.out[0]), 1.0);

    struct Case
    {
        const char* what;
        Vst::SpeakerArrangement arrangement;
        int inBuffers, outBuffers;
        const Run& expected;
    };
    const Case cases[] {
        { "nine input buffers on 7.1 cine, as Ardour passes", Vst::SpeakerArr::k71Cine, 9, 9, reference },
        { "ten output buffers", Vst::SpeakerArr::k71Cine, 8, 10, reference },
        { "eight output buffers", Vst::SpeakerArr::k71Cine, 8, 8, reference },
        { "seven input buffers", Vst::SpeakerArr::k71Cine, 7, 9, referenceSevenCapsules },
        { "eight input buffers on a second-order ambisonic input", Vst::SpeakerArr::kAmbi2cdOrderACN, 8, 9, reference },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = run (c.arrangement, c.inBuffers, c.outBuffers, numInputs);
        ASSERT_TRUE (got.ok);

        for (int ch = 0; ch < c.outBuffers; ++ch)
        {
            const auto& channel = got.out[(std::size_t) ch];
            if (ch >= numOutputs)
            {
                EXPECT_EQ (energy (channel), 0.0) << "extra output " << ch << " is not cleared";
                continue;
            }

            const auto& wanted = c.expected.out[(std::size_t) ch];
            double difference = 0;
            for (std::size_t i = 0; i < channel.size(); ++i)
                difference += ((double) channel[i] - wanted[i]) * ((double) channel[i] - wanted[i]);
            EXPECT_LE (difference, 1e-10 * energy (wanted) + 1e-20) << "output " << ch;
        }
    }
}
} // namespace
