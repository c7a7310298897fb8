// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the factory of the built VST3 module as a host does: load the shared object or DLL, enter
// the module, call GetPluginFactory and compare what the factory publishes, byte for byte.

#include "ExpectedIdentity.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

using ClassId = std::array<unsigned char, 16>;

// Class and interface IDs are four 32-bit words. In a Windows module they are laid out
// COM-compatibly (the first word little-endian, each 16-bit half of the second little-endian); on Linux every
// word is stored big-endian. Written out here byte for byte for both layouts.
#if defined(_WIN32)
constexpr ClassId componentId { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr ClassId controllerId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr ClassId privateProcessorId { 0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr bool comLayout = true;
#else
constexpr ClassId componentId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr ClassId controllerId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr ClassId privateProcessorId { 0x01, 0x01, 0xAB, 0xAB, 0xAB, 0xCD, 0xEF, 0x01, 0x4D, 0x61, 0x6E, 0x75, 0x52, 0x74, 0x72, 0x73 };
constexpr bool comLayout = false;
#endif

// The GUID text of an ID, as hosts write it into their projects; the same on every platform.
std::string guidText (const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    unsigned char w[16];
    std::memcpy (w, b, 16);

    if (comLayout)
    {
        std::swap (w[0], w[3]);
        std::swap (w[1], w[2]);
        std::swap (w[4], w[5]);
        std::swap (w[6], w[7]);
    }

    char text[40];
    std::snprintf (text, sizeof (text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", w[0], w[1], w[2],
                   w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
    return text;
}

ClassId bytesOf (const char* id)
{
    ClassId result {};
    std::memcpy (result.data(), id, 16);
    return result;
}

using test::vst3::fromUtf16;

// The module's entry and exit: InitDll and ExitDll in a Windows DLL, ModuleEntry and ModuleExit
// (which take the module's handle) in a Linux shared object.
#if defined(_WIN32)
constexpr const char* entryPoints[] { "GetPluginFactory", "InitDll", "ExitDll" };
constexpr const char* otherPlatformsEntryPoints[] { "ModuleEntry", "ModuleExit" };
#else
constexpr const char* entryPoints[] { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
constexpr const char* otherPlatformsEntryPoints[] { "InitDll", "ExitDll" };
#endif

struct Vst3Module : test::vst3::Module
{
    Vst3Module() : Module (TESSAPHONE_VST3_MODULE) {}

    template <typename Interface>
    Interface* query (const TUID iid)
    {
        void* result = nullptr;
        return factory != nullptr && factory->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }
};

class Vst3Factory : public testing::Test
{
protected:
    static void SetUpTestSuite() { module = new Vst3Module(); }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (module->module.isLoaded()) << module->module.error();
        ASSERT_TRUE (module->entered);
        ASSERT_NE (module->factory, nullptr);
    }

    static inline Vst3Module* module = nullptr;
};

// What each class of the factory must show.
struct ExpectedClass
{
    const char* what;
    ClassId id;
    const char* guid;
    const char* category;
};

const ExpectedClass classes[] {
    { "audio component", componentId, "ABCDEF01-9182-FAEB-4D61-6E7552747273", "Audio Module Class" },
    { "edit controller", controllerId, "ABCDEF01-1234-ABCD-4D61-6E7552747273", "Component Controller Class" },
};

TEST_F (Vst3Factory, ExportsThePlatformsEntryPoints)
{
    for (const auto* name : entryPoints)
        EXPECT_TRUE (module->module.exports (name)) << name;

    for (const auto* name : otherPlatformsEntryPoints)
        EXPECT_FALSE (module->module.exports (name)) << name;
}

TEST_F (Vst3Factory, PublishesTheVendor)
{
    PFactoryInfo info {};
    ASSERT_EQ (module->factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, expected::vendor);
    EXPECT_STREQ (info.url, expected::vendorUrl);
    EXPECT_STREQ (info.email, expected::vendorEmail);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Vst3Factory, RegistersTwoClassesWithFixedIds)
{
    ASSERT_EQ (module->factory->countClasses(), 2);

    for (int i = 0; i < 2; ++i)
    {
        const auto& want = classes[i];
        SCOPED_TRACE (want.what);

        PClassInfo info {};
        ASSERT_EQ (module->factory->getClassInfo (i, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), want.id);
        EXPECT_EQ (guidText (info.cid), want.guid);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, want.category);
        EXPECT_STREQ (info.name, expected::pluginName);
    }
}

TEST_F (Vst3Factory, DescribesEachClassInFull)
{
    auto* factory2 = module->query<IPluginFactory2> (IPluginFactory2_iid);
    auto* factory3 = module->query<IPluginFactory3> (IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int i = 0; i < 2; ++i)
    {
        const auto& want = classes[i];
        SCOPED_TRACE (want.what);

        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), want.id);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, want.category);
        EXPECT_STREQ (info.name, expected::pluginName);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, expected::vst3Subcategories);
        EXPECT_STREQ (info.vendor, expected::vendor);
        EXPECT_STREQ (info.version, expected::version);
        // The SDK that ships with this framework version.
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");

        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (bytesOf (wide.cid), want.id);
        EXPECT_STREQ (wide.category, want.category);
        EXPECT_EQ (fromUtf16 (wide.name), expected::pluginName);
        EXPECT_STREQ (wide.subCategories, expected::vst3Subcategories);
        EXPECT_EQ (fromUtf16 (wide.vendor), expected::vendor);
        EXPECT_EQ (fromUtf16 (wide.version), expected::version);
        EXPECT_EQ (fromUtf16 (wide.sdkVersion), "VST 3.7.2");
    }

    factory3->release();
    factory2->release();
}

TEST_F (Vst3Factory, CreatesBothClasses)
{
    void* component = nullptr;
    ASSERT_EQ (module->factory->createInstance (reinterpret_cast<const char*> (componentId.data()), Vst::IComponent_iid, &component), kResultOk);
    ASSERT_NE (component, nullptr);
    auto* asComponent = static_cast<Vst::IComponent*> (component);

    // The framework's private processor interface and the audio processor are reached from it.
    TUID privateId;
    std::memcpy (privateId, privateProcessorId.data(), 16);
    for (const auto* iid : { (const char*) privateId, (const char*) Vst::IAudioProcessor_iid })
    {
        void* other = nullptr;
        EXPECT_EQ (asComponent->queryInterface (iid, &other), kResultOk) << guidText (iid);
        if (other != nullptr)
            static_cast<FUnknown*> (other)->release();
    }

    TUID controllerClass {};
    EXPECT_EQ (asComponent->getControllerClassId (controllerClass), kResultOk);
    EXPECT_EQ (bytesOf (controllerClass), controllerId);
    asComponent->release();

    void* controller = nullptr;
    ASSERT_EQ (module->factory->createInstance (reinterpret_cast<const char*> (controllerId.data()), Vst::IEditController_iid, &controller), kResultOk);
    ASSERT_NE (controller, nullptr);
    static_cast<Vst::IEditController*> (controller)->release();

    // An ID that is not the module's gives nothing.
    ClassId other = componentId;
    other[15] ^= 1;
    void* none = nullptr;
    EXPECT_NE (module->factory->createInstance (reinterpret_cast<const char*> (other.data()), Vst::IComponent_iid, &none), kResultOk);
    EXPECT_EQ (none, nullptr);
}
// The speaker arrangements a host can propose for the main buses, and what the module does with
// them: the processor accepts 7.1 (either order) or second-order ambisonics in and first- or
// second-order ambisonics or stereo out, and the adapter keeps every other arrangement away.
struct Arrangement
{
    const char* name;
    Vst::SpeakerArrangement input, output;
    bool accepted;
};

TEST_F (Vst3Factory, MainBusArrangements)
{
    namespace A = Vst::SpeakerArr;
    const std::vector<Arrangement> arrangements {
        { "7.1 music to stereo", A::k71Music, A::kStereo, true },
        { "7.1 music to ambisonics 1", A::k71Music, A::kAmbi1stOrderACN, true },
        { "7.1 music to ambisonics 2", A::k71Music, A::kAmbi2cdOrderACN, true },
        { "7.1 cine to stereo", A::k71Cine, A::kStereo, true },
        { "7.1 cine to ambisonics 1", A::k71Cine, A::kAmbi1stOrderACN, true },
        { "7.1 cine to ambisonics 2", A::k71Cine, A::kAmbi2cdOrderACN, true },
        { "ambisonics 2 to stereo", A::kAmbi2cdOrderACN, A::kStereo, true },
        { "ambisonics 2 to ambisonics 1", A::kAmbi2cdOrderACN, A::kAmbi1stOrderACN, true },
        { "ambisonics 2 to ambisonics 2", A::kAmbi2cdOrderACN, A::kAmbi2cdOrderACN, true },

        // Other eight- and nine-channel inputs.
        { "8.0 cine", A::k80Cine, A::kAmbi2cdOrderACN, false },
        { "8.0 music", A::k80Music, A::kAmbi2cdOrderACN, false },
        { "8.0 cube", A::k80Cube, A::kAmbi2cdOrderACN, false },
        { "7.1 cine full rear", A::k71CineFullRear, A::kAmbi2cdOrderACN, false },
        { "7.1 proximity", A::k71Proximity, A::kAmbi2cdOrderACN, false },
        { "7.1 cine top centre", A::k71CineTopCenter, A::kAmbi2cdOrderACN, false },
        { "7.1 cine front high", A::k71CineFrontHigh, A::kAmbi2cdOrderACN, false },
        { "7.1 cine side high (5.1.2)", A::k71CineSideHigh, A::kAmbi2cdOrderACN, false },
        { "7.0.2", A::k70_2, A::kAmbi2cdOrderACN, false },
        { "8.1 cine", A::k81Cine, A::kAmbi2cdOrderACN, false },
        { "ambisonics 1 in", A::kAmbi1stOrderACN, A::kAmbi2cdOrderACN, false },
        { "stereo in", A::kStereo, A::kAmbi2cdOrderACN, false },
        // Other outputs.
        { "mono out", A::k71Music, A::kMono, false },
        { "3.0 out", A::k71Music, A::k30Cine, false },
        { "quadraphonic out", A::k71Music, A::k40Music, false },
        { "5.1 out", A::k71Music, A::k51, false },
        { "7.1 out", A::k71Music, A::k71Music, false },
        { "ambisonics 3 out", A::kAmbi2cdOrderACN, A::kAmbi3rdOrderACN, false },
    };

    void* created = nullptr;
    ASSERT_EQ (module->factory->createInstance (reinterpret_cast<const char*> (componentId.data()), Vst::IComponent_iid, &created), kResultOk);
    auto* component = static_cast<Vst::IComponent*> (created);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    void* queried = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor_iid, &queried), kResultOk);
    auto* processor = static_cast<Vst::IAudioProcessor*> (queried);

    for (const auto& arrangement : arrangements)
    {
        SCOPED_TRACE (arrangement.name);

        // Start each proposal from the default layout.
        Vst::SpeakerArrangement in = A::kAmbi2cdOrderACN, out = A::kAmbi2cdOrderACN;
        ASSERT_EQ (processor->setBusArrangements (&in, 1, &out, 1), kResultTrue);

        in = arrangement.input;
        out = arrangement.output;
        const auto result = processor->setBusArrangements (&in, 1, &out, 1);
        EXPECT_EQ (result == kResultTrue, arrangement.accepted);

        // After a refusal the module may hold a nearby pair, but always one it serves.
        Vst::SpeakerArrangement heldIn {}, heldOut {};
        ASSERT_EQ (processor->getBusArrangement (Vst::kInput, 0, heldIn), kResultTrue);
        ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, heldOut), kResultTrue);

        if (arrangement.accepted)
        {
            EXPECT_EQ (heldIn, arrangement.input);
            EXPECT_EQ (heldOut, arrangement.output);
        }
        else
        {
            const auto served = std::any_of (arrangements.begin(), arrangements.end(), [&] (const Arrangement& a) { return a.accepted && a.input == heldIn && a.output == heldOut; });
            EXPECT_TRUE (served) << std::hex << heldIn << " / " << heldOut;
        }
    }

    processor->release();
    component->terminate();
    component->release();
}
// The unit and program scan of a validator: the one program is listed by a name, as hosts show it.
TEST_F (Vst3Factory, NamesEveryUnitProgramListAndProgram)
{
    const auto scan = test::vst3::scanUnitsAndPrograms (module->factory, componentId, controllerId);
    for (const auto& problem : scan.problems)
        ADD_FAILURE() << problem;
    EXPECT_GE (scan.units, 1);
    EXPECT_GE (scan.programs, 1);
    EXPECT_NE (std::find (scan.names.begin(), scan.names.end(), "Default"), scan.names.end());
}
} // namespace
