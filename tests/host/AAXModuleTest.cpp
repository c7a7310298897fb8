// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the built AAX module as a host does (dlopen, LoadLibrary), calls its entry points and
// checks the effect it describes: identity, options and the nine stem-format components.

#include "ExpectedIdentity.h"
#include "LoadedModule.h"
#include "standin/AAXStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace aax = tessaphone::aax;
using aax::Property;
using aax::StemFormat;

// Packs four characters with the first in the top byte, so "jclc" becomes 0x6A636C63. The array
// length of 5 counts the terminating null, which makes a literal of another length fail to
// compile. Going through unsigned char keeps a character above 0x7F from sign-extending over the
// other bytes.
constexpr std::uint32_t code (const char (&c)[5])
{
    return (std::uint32_t) (unsigned char) c[0] << 24 | (std::uint32_t) (unsigned char) c[1] << 16
        | (std::uint32_t) (unsigned char) c[2] << 8 | (std::uint32_t) (unsigned char) c[3];
}

//==============================================================================
// A host's side of the description: records everything the module describes.
struct RecordedProperties final : aax::PropertyMap
{
    aax::Result addProperty (Property property, aax::PropertyValue value) override
    {
        // Appended rather than stored by key, so a property described twice stays visible as two
        // entries.
        entries.emplace_back (property, value);
        return aax::success;
    }

    std::vector<std::pair<Property, aax::PropertyValue>> entries;
};

struct RecordedComponent final : aax::ComponentDescriptor
{
    // The component owns each map it hands out. Growth of the vector moves only the unique_ptr, so
    // pointers returned earlier stay valid.
    aax::PropertyMap* newPropertyMap() override { return maps.emplace_back (std::make_unique<RecordedProperties>()).get(); }

    aax::Result setProperties (aax::PropertyMap* map) override
    {
        // The downcast holds because the maps come from newPropertyMap above. The pointer does not
        // own the map, and a later call replaces it.
        properties = static_cast<RecordedProperties*> (map);
        return aax::success;
    }

    std::vector<std::unique_ptr<RecordedProperties>> maps;
    // Stays null until setProperties is called, which the stem-format test checks before reading
    // the entries.
    RecordedProperties* properties = nullptr;
};

// Keeps every call in order and answers success, so the tests can compare both the values and how
// often each was given. Strings are copied, so the record does not depend on how long the module
// keeps its text.
struct RecordedEffect final : aax::EffectDescriptor
{
    aax::Result addName (const char* name) override
    {
        names.emplace_back (name);
        return aax::success;
    }

    aax::Result addCategory (std::uint32_t category) override
    {
        categories.push_back (category);
        return aax::success;
    }

    aax::Result addProcPtr (void* function, aax::ProcPtr kind) override
    {
        procPtrs.emplace_back (kind, function);
        return aax::success;
    }

    aax::Result addResourceInfo (aax::ResourceType, const char* fileName) override
    {
        resources.emplace_back (fileName);
        return aax::success;
    }

    aax::Result addMeterDescription (aax::TypeID meterId, const char*) override
    {
        meters.push_back (meterId);
        return aax::success;
    }

    aax::ComponentDescriptor* newComponentDescriptor() override
    {
        return created.emplace_back (std::make_unique<RecordedComponent>()).get();
    }

    aax::Result addComponent (aax::ComponentDescriptor* component) override
    {
        components.push_back (static_cast<RecordedComponent*> (component));
        return aax::success;
    }

    // Returns the first function recorded for the kind, or null if none was. A second registration
    // of the same kind would show only in the size of procPtrs.
    void* procPtr (aax::ProcPtr kind) const
    {
        for (const auto& [k, function] : procPtrs)
            if (k == kind)
                return function;
        return nullptr;
    }

    std::vector<std::string> names, resources;
    std::vector<std::uint32_t> categories;
    std::vector<aax::TypeID> meters;
    std::vector<std::pair<aax::ProcPtr, void*>> procPtrs;
    // Owns every descriptor handed out, whereas components below lists only those the module went
    // on to add, in the order it added them.
    std::vector<std::unique_ptr<RecordedComponent>> created;
    std::vector<RecordedComponent*> components;
};

struct RecordedCollection final : aax::Collection
{
    aax::EffectDescriptor* newDescriptor() override
    {
        // With givesDescriptors off this plays a host that cannot supply a descriptor, and nothing
        // is created.
        return givesDescriptors ? descriptors.emplace_back (std::make_unique<RecordedEffect>()).get() : nullptr;
    }

    aax::Result addEffect (const char* identifier, aax::EffectDescriptor* effect) override
    {
        effects.emplace_back (identifier, static_cast<RecordedEffect*> (effect));
        return aax::success;
    }

    aax::Result setManufacturerName (const char* name) override
    {
        manufacturer.push_back (name);
        return aax::success;
    }

    aax::Result addPackageName (const char* name) override
    {
        packageNames.emplace_back (name);
        return aax::success;
    }

    aax::Result setPackageVersion (std::uint32_t version) override
    {
        packageVersions.push_back (version);
        return aax::success;
    }

    bool givesDescriptors = true;
    std::vector<std::unique_ptr<RecordedEffect>> descriptors;
    // Points into descriptors, so an effect read from here must not be used after the collection
    // is gone.
    std::vector<std::pair<std::string, RecordedEffect*>> effects;
    std::vector<std::string> manufacturer, packageNames;
    std::vector<std::uint32_t> packageVersions;
};

//==============================================================================
struct AAXModule
{
    // Looks up every entry point once, when the module is loaded. A failed lookup is not reported
    // here; complete() tells afterwards whether all seven pointers are set.
    AAXModule()
        : module (TESSAPHONE_AAX_MODULE),
          startup (symbol<aax::ACFStartupFunction> ("ACFStartup")),
          shutdown (symbol<aax::ACFShutdownFunction> ("ACFShutdown")),
          getSdkVersion (symbol<aax::ACFGetSDKVersionFunction> ("ACFGetSDKVersion")),
          registerPlugin (symbol<aax::ACFRegisterPluginFunction> ("ACFRegisterPlugin")),
          registerComponent (symbol<aax::ACFRegisterComponentFunction> ("ACFRegisterComponent")),
          getClassFactory (symbol<aax::ACFGetClassFactoryFunction> ("ACFGetClassFactory")),
          canUnloadNow (symbol<aax::ACFCanUnloadNowFunction> ("ACFCanUnloadNow"))
    {
    }

    template <typename Function>
    Function symbol (const char* name) const
    {
        return module.function<Function> (name);
    }

    bool complete() const
    {
        return startup && shutdown && getSdkVersion && registerPlugin && registerComponent && getClassFactory && canUnloadNow;
    }

    // Declared before the function pointers because members are initialised in declaration order,
    // and symbol() reads this one to fill the others.
    test::LoadedModule module;
    aax::ACFStartupFunction startup;
    aax::ACFShutdownFunction shutdown;
    aax::ACFGetSDKVersionFunction getSdkVersion;
    aax::ACFRegisterPluginFunction registerPlugin;
    aax::ACFRegisterComponentFunction registerComponent;
    aax::ACFGetClassFactoryFunction getClassFactory;
    aax::ACFCanUnloadNowFunction canUnloadNow;
};

// The module stays loaded for the whole run, as in a host.
class AAXModuleTest : public testing::Test
{
protected:
    // Runs once before the first test of the suite. GoogleTest builds a new fixture object for
    // each test, so the module has to live in a static member to be shared between them.
    static void SetUpTestSuite() { module = new AAXModule(); }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    // Loading is checked first so that a failure shows the loader's own message, then the
    // pointers, and only then is one called. The startup made here is the one TearDown closes.
    void SetUp() override
    {
        ASSERT_TRUE (module->module.isLoaded()) << module->module.error();
        ASSERT_TRUE (module->complete());
        ASSERT_EQ (module->startup (nullptr), aax::success);
    }

    // Expects success, so each test must leave the fixture's startup open, or open another in its
    // place.
    void TearDown() override { EXPECT_EQ (module->shutdown (nullptr), aax::success); }

    static inline AAXModule* module = nullptr;
};

int host = 0; // a host context; the module only passes it along

// A non-null value to put in an output argument: if the module leaves the argument alone, the test
// sees this function instead of null.
void* staleFactory() { return nullptr; }

TEST_F (AAXModuleTest, ExportsTheSevenModuleEntryPoints)
{
    for (const auto* name : { "ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow", "ACFStartup",
                              "ACFShutdown", "ACFGetSDKVersion" })
        EXPECT_TRUE (module->module.exports (name)) << name;
}

TEST_F (AAXModuleTest, ReportsTheInterfaceVersion)
{
    std::uint64_t version = 0;
    EXPECT_EQ (module->getSdkVersion (&version), aax::success);
    // The major number sits in the upper 32 bits, the two minor numbers in 16 bits each below it:
    // 2, 3 and 2.
    EXPECT_EQ (version, 0x0000000200030002ull); // 2.3.2
    EXPECT_EQ (module->getSdkVersion (nullptr), aax::errorNullObject);
}

TEST_F (AAXModuleTest, CountsStartupsAndShutdowns)
{
    // With the fixture's startup the count goes from 1 to 2 here, then to 1 and 0 through the next
    // two shutdowns.
    EXPECT_EQ (module->startup (&host), aax::success);
    EXPECT_EQ (module->shutdown (&host), aax::success);
    // The fixture's own startup is still open; past it, a shutdown has nothing to stop.
    EXPECT_EQ (module->shutdown (&host), aax::success);
    // The count is already 0, so this shutdown has to be refused.
    EXPECT_EQ (module->shutdown (&host), aax::errorNotStarted);
    // Brings the count back to 1, so that the shutdown in TearDown has a startup to close.
    EXPECT_EQ (module->startup (&host), aax::success);
}

TEST_F (AAXModuleTest, DescribesTheEffect)
{
    RecordedCollection collection;
    ASSERT_EQ (module->registerPlugin (&host, &collection), aax::success);

    // Fatal, because the lines below index the first effect.
    ASSERT_EQ (collection.effects.size(), 1u);
    EXPECT_EQ (collection.effects[0].first, expected::aaxIdentifier);
    EXPECT_EQ (collection.manufacturer, std::vector<std::string> { expected::vendor });
    // The name is expected twice, as two separate calls. Comparing whole vectors checks the number
    // and order of calls as well as the text.
    EXPECT_EQ (collection.packageNames, (std::vector<std::string> { expected::pluginName, expected::pluginName }));
    EXPECT_EQ (collection.packageVersions, std::vector<std::uint32_t> { expected::versionCode });

    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (effect.names, (std::vector<std::string> { expected::pluginName, expected::pluginName }));
    EXPECT_EQ (effect.categories, std::vector<std::uint32_t> { expected::aaxSoundFieldCategory });
    EXPECT_NE (effect.procPtr (aax::ProcPtr::createEffectGUI), nullptr);
    EXPECT_NE (effect.procPtr (aax::ProcPtr::createEffectParameters), nullptr);
    // Together with the two checks above, this rules out a further or repeated registration.
    EXPECT_EQ (effect.procPtrs.size(), 2u);
    EXPECT_TRUE (effect.meters.empty());
    EXPECT_TRUE (effect.resources.empty()); // no page-table file

    // The processor created to read the bus layouts is gone again.
    EXPECT_EQ (module->canUnloadNow (&host), aax::success);
}

// What tells one described component from another: its two stem formats and the two ids it is
// registered under.
struct Component
{
    StemFormat input, output;
    std::uint32_t nativeId, audioSuiteId;

    // Ties the fields into a tuple of references, so that ordering and equality use the same four
    // fields. The ids come first and decide the sort order.
    auto key() const { return std::tie (nativeId, audioSuiteId, input, output); }
    bool operator<(const Component& other) const { return key() < other.key(); }
    bool operator== (const Component& other) const { return key() == other.key(); }
};

// Shows the ids as their four letters in a failure message, undoing code(): the top byte is the
// first letter and each cast keeps the low eight bits.
std::ostream& operator<< (std::ostream& os, const Component& c)
{
    auto text = [] (std::uint32_t id) { return std::string { (char) (id >> 24), (char) (id >> 16), (char) (id >> 8), (char) id }; };
    return os << "{in " << (int) c.input << ", out " << (int) c.output << ", " << text (c.nativeId) << ", " << text (c.audioSuiteId) << "}";
}

TEST_F (AAXModuleTest, OffersNineStemFormatComponents)
{
    // Three inputs times three outputs. In the ids the second letter is c for native and y for
    // AudioSuite, the third follows the input (l, n, r) and the fourth the output (c, q, r).
    // Surround 7.1 to stereo is therefore jclc and jylc.
    const std::vector<Component> wanted {
        { StemFormat::surround71, StemFormat::stereo, code ("jclc"), code ("jylc") },
        { StemFormat::surround71, StemFormat::ambisonics1, code ("jclq"), code ("jylq") },
        { StemFormat::surround71, StemFormat::ambisonics2, code ("jclr"), code ("jylr") },
        { StemFormat::surround71Sdds, StemFormat::stereo, code ("jcnc"), code ("jync") },
        { StemFormat::surround71Sdds, StemFormat::ambisonics1, code ("jcnq"), code ("jynq") },
        { StemFormat::surround71Sdds, StemFormat::ambisonics2, code ("jcnr"), code ("jynr") },
        { StemFormat::ambisonics2, StemFormat::stereo, code ("jcrc"), code ("jyrc") },
        { StemFormat::ambisonics2, StemFormat::ambisonics1, code ("jcrq"), code ("jyrq") },
        { StemFormat::ambisonics2, StemFormat::ambisonics2, code ("jcrr"), code ("jyrr") },
    };

    RecordedCollection collection;
    ASSERT_EQ (module->registerPlugin (&host, &collection), aax::success);
    ASSERT_EQ (collection.effects.size(), 1u);

    std::vector<Component> offered;
    for (const auto* component : collection.effects[0].second->components)
    {
        ASSERT_NE (component->properties, nullptr);

        // Groups the values by property, so one that was added twice shows up as a list of two.
        std::map<Property, std::vector<aax::PropertyValue>> properties;
        for (const auto& [property, value] : component->properties->entries)
            properties[property].push_back (value);

        // Reads a property that must have been given exactly once. A missing one records a failure
        // and yields -1, so the loop can go on to the remaining components.
        auto single = [&] (Property property) {
            EXPECT_EQ (properties[property].size(), 1u) << "property " << (int) property;
            return properties[property].empty() ? -1 : properties[property].front();
        };

        EXPECT_EQ ((std::uint32_t) single (Property::manufacturerId), expected::manufacturerCode);
        EXPECT_EQ ((std::uint32_t) single (Property::productId), expected::pluginCode);
        EXPECT_EQ (single (Property::canBypass), 1);
        EXPECT_EQ (single (Property::multiMonoSupport), 1);
        // Four properties are checked above and four are read below, so a ninth would be
        // unexpected. The count must come before the reads below, since looking up a missing
        // property inserts an empty entry.
        EXPECT_EQ (properties.size(), 8u);

        offered.push_back ({ (StemFormat) single (Property::inputStemFormat), (StemFormat) single (Property::outputStemFormat),
                             (std::uint32_t) single (Property::plugInIdNative), (std::uint32_t) single (Property::plugInIdAudioSuite) });
    }

    // Both lists are sorted, so the order in which the module offers its components is free. A
    // duplicate or a missing component still makes them differ.
    std::sort (offered.begin(), offered.end());
    auto sortedWanted = wanted;
    std::sort (sortedWanted.begin(), sortedWanted.end());
    EXPECT_EQ (offered, sortedWanted);
}

TEST_F (AAXModuleTest, FailsWithoutADescriptor)
{
    RecordedCollection collection;
    // Makes newDescriptor return null, which the module must report as an error.
    collection.givesDescriptors = false;
    EXPECT_EQ (module->registerPlugin (&host, &collection), aax::errorNullObject);
    // The failed registration must leave nothing behind, neither an effect nor a package name.
    EXPECT_TRUE (collection.effects.empty());
    EXPECT_TRUE (collection.packageNames.empty());

    EXPECT_EQ (module->registerPlugin (&host, nullptr), aax::errorNullObject);
}

TEST_F (AAXModuleTest, RegistersNoFurtherComponentsOrClasses)
{
    // Filled with a stale name, so that the null expected below can only come from the module
    // clearing it.
    aax::ComponentRegistration registration { 1, "stale" };
    EXPECT_EQ (module->registerComponent (&host, 0, &registration), aax::errorNoMoreComponents);
    EXPECT_EQ (registration.name, nullptr);

    // Starts out non-null for the same reason: an unknown class must also reset the caller's
    // pointer.
    aax::ClassFactoryFunction factory = &staleFactory;
    EXPECT_EQ (module->getClassFactory (&host, expected::pluginCode, &factory), aax::errorUnknownClass);
    EXPECT_EQ (factory, nullptr);
    EXPECT_EQ (module->getClassFactory (&host, expected::pluginCode, nullptr), aax::errorNullObject);
}

// The two factories of the described effect.
struct EffectFactories
{
    // Null by default, so a failed description reaches the tests as null pointers, which they
    // check before calling.
    aax::CreateEffectParametersFunction createParameters = nullptr;
    aax::CreateEffectGUIFunction createGUI = nullptr;
};

// Describes the effect to a temporary collection and picks out its two factories. The checks here
// are non-fatal because GoogleTest's fatal ones need a void function; the early return covers the
// failure instead.
EffectFactories describedFactories (AAXModule& aaxModule)
{
    RecordedCollection collection;
    EXPECT_EQ (aaxModule.registerPlugin (&host, &collection), aax::success);
    if (collection.effects.size() != 1u)
        return {};

    const auto& effect = *collection.effects[0].second;
    // The function pointers remain usable after the collection is destroyed, since they point into
    // the module, which stays loaded for the whole suite.
    return { reinterpret_cast<aax::CreateEffectParametersFunction> (effect.procPtr (aax::ProcPtr::createEffectParameters)),
             reinterpret_cast<aax::CreateEffectGUIFunction> (effect.procPtr (aax::ProcPtr::createEffectGUI)) };
}

TEST_F (AAXModuleTest, DescribedFactoriesCreateTheEffectAndItsWindow)
{
    const auto [createParameters, createGUI] = describedFactories (*module);
    ASSERT_NE (createParameters, nullptr);
    ASSERT_NE (createGUI, nullptr);

    auto* parameters = createParameters();
    ASSERT_NE (parameters, nullptr);
    EXPECT_STREQ (parameters->getEffectName(), expected::pluginName);
    EXPECT_EQ (parameters->getNumParameters(), (int) expected::parameters().size());
    // A live parameters object must keep the module from being unloaded.
    EXPECT_EQ (module->canUnloadNow (&host), aax::busy);

    auto* gui = createGUI();
    ASSERT_NE (gui, nullptr);
    int width = 0, height = 0;
    EXPECT_EQ (gui->getViewSize (&width, &height), aax::errorNullObject); // nothing open yet
    // Opening without an effect must fail and leave the window fit for the proper open that
    // follows.
    EXPECT_EQ (gui->open (nullptr), aax::errorNullObject);
    ASSERT_EQ (gui->open (parameters), aax::success);
    EXPECT_EQ (gui->getViewSize (&width, &height), aax::success);
    EXPECT_GT (width, 0);
    EXPECT_GT (height, 0);
    gui->close();
    gui->release();

    // The window is gone, but the effect still holds the module; only its release on the next line
    // may free it.
    EXPECT_EQ (module->canUnloadNow (&host), aax::busy);
    parameters->release();
    EXPECT_EQ (module->canUnloadNow (&host), aax::success);
}

// A host may open two windows on one effect: each shows an editor of its own, and closing one
// leaves the other intact. (Both windows holding one editor freed it twice.)
TEST_F (AAXModuleTest, TwoWindowsOnOneEffectEachHaveTheirOwnEditor)
{
    const auto [createParameters, createGUI] = describedFactories (*module);
    ASSERT_NE (createParameters, nullptr);
    ASSERT_NE (createGUI, nullptr);

    auto* parameters = createParameters();
    auto* first = createGUI();
    auto* second = createGUI();
    ASSERT_EQ (first->open (parameters), aax::success);
    ASSERT_EQ (second->open (parameters), aax::success);

    int width = 0, height = 0;
    // Only the first window closes. It must then report no view, while the second still gives its
    // size.
    first->close();
    EXPECT_EQ (first->getViewSize (&width, &height), aax::errorNullObject);
    ASSERT_EQ (second->getViewSize (&width, &height), aax::success);
    EXPECT_GT (width, 0);
    EXPECT_GT (height, 0);

    // Opened again while the other is still open, then both released without closing first.
    ASSERT_EQ (first->open (parameters), aax::success);
    // Released while open, so the release itself has to dispose of this window's editor without
    // touching the second one.
    first->release();
    EXPECT_EQ (second->getViewSize (&width, &height), aax::success);
    second->release();

    parameters->release();
    // Success here means that neither the windows nor the effect left anything alive that holds
    // the module.
    EXPECT_EQ (module->canUnloadNow (&host), aax::success);
}

// A host that releases the effect before its window: the window loses its editor there and
// then (it would otherwise tear down an editor of a deleted processor) and is still usable.
TEST_F (AAXModuleTest, WindowOutlivingItsEffectIsDetached)
{
    const auto [createParameters, createGUI] = describedFactories (*module);
    ASSERT_NE (createParameters, nullptr);
    ASSERT_NE (createGUI, nullptr);

    auto* parameters = createParameters();
    auto* gui = createGUI();
    ASSERT_EQ (gui->open (parameters), aax::success);
    // The effect goes first, with the window still open on it.
    parameters->release();

    int width = 0, height = 0;
    // The window must already know that its editor is gone, before the host calls close. The close
    // that follows then finds nothing to tear down and must do no harm.
    EXPECT_EQ (gui->getViewSize (&width, &height), aax::errorNullObject);
    gui->close();

    // The same window opened on another effect afterwards, and released while open.
    auto* other = createParameters();
    // Shows that a detached window can be attached again, this time to a different effect.
    ASSERT_EQ (gui->open (other), aax::success);
    EXPECT_EQ (gui->getViewSize (&width, &height), aax::success);
    // This time the usual order, window before effect, but without a close in between.
    gui->release();
    other->release();
    EXPECT_EQ (module->canUnloadNow (&host), aax::success);
}
} // namespace
