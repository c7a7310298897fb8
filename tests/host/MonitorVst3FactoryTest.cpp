// SPDX-License-Identifier: GPL-3.0-or-later
// The binaural monitor's VST3 module as a host reads its factory: the classes' IDs (which hosts
// keep in their projects), names, vendor and categories, written out here byte for byte.
#include "ExpectedIdentity.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace
{
using namespace Steinberg;

using ClassId = std::array<unsigned char, 16>;

// Four words; the last two are the maker's code 'Manu' and the plug-in's code 'Rtbm'. A Windows
// module lays the first two out COM-compatibly, Linux every word big-endian (see
// Vst3FactoryTest.cpp).
#if defined(_WIN32)
constexpr ClassId componentId { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'M', 'a', 'n', 'u', 'R', 't', 'b', 'm' };
constexpr ClassId controllerId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'M', 'a', 'n', 'u', 'R', 't', 'b', 'm' };
#else
constexpr ClassId componentId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'M', 'a', 'n', 'u', 'R', 't', 'b', 'm' };
constexpr ClassId controllerId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'M', 'a', 'n', 'u', 'R', 't', 'b', 'm' };
#endif

ClassId bytesOf (const char* id)
{
    ClassId result {};
    std::memcpy (result.data(), id, 16);
    return result;
}

TEST (MonitorVst3Factory, PublishesItsTwoClassesUnderFixedIds)
{
    // Entered as hosts enter it (see Vst3Host.h); left as they leave it at the end.
    test::vst3::Module module (TESSAPHONE_MONITOR_VST3_MODULE);
    ASSERT_TRUE (module.module.isLoaded()) << module.module.error();
    ASSERT_TRUE (module.entered);
    auto* factory = module.factory;
    ASSERT_NE (factory, nullptr);

    PFactoryInfo vendor {};
    ASSERT_EQ (factory->getFactoryInfo (&vendor), kResultOk);
    EXPECT_STREQ (vendor.vendor, expected::vendor);
    EXPECT_STREQ (vendor.url, "https://brindlecot.example");
    EXPECT_STREQ (vendor.email, "support@brindlecot.example");

    void* found = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2_iid, &found), kResultOk);
    auto* factory2 = static_cast<IPluginFactory2*> (found);

    struct Class
    {
        ClassId id;
        const char* category;
    };
    const Class classes[] = { { componentId, "Audio Module Class" }, { controllerId, "Component Controller Class" } };
    ASSERT_EQ (factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (classes[i].category);
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), classes[i].id);
        EXPECT_STREQ (info.category, classes[i].category);
        EXPECT_STREQ (info.name, "Tessaphone Binaural Monitor");
        EXPECT_STREQ (info.vendor, expected::vendor);
        EXPECT_STREQ (info.version, "1.2.0");
        EXPECT_STREQ (info.subCategories, "Fx|Spatial");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    }

    factory2->release();
}
// The unit and program scan of a validator: the one program is listed by a name, as hosts show it.
TEST (MonitorVst3Factory, NamesEveryUnitProgramListAndProgram)
{
    test::vst3::Module module (TESSAPHONE_MONITOR_VST3_MODULE);
    ASSERT_TRUE (module.entered);
    const auto scan = test::vst3::scanUnitsAndPrograms (module.factory, componentId, controllerId);
    for (const auto& problem : scan.problems)
        ADD_FAILURE() << problem;
    EXPECT_GE (scan.units, 1);
    EXPECT_GE (scan.programs, 1);
    EXPECT_NE (std::find (scan.names.begin(), scan.names.end(), "Default"), scan.names.end());
}
} // namespace
