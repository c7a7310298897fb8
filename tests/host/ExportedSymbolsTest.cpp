// SPDX-License-Identifier: GPL-3.0-or-later
// What each built module exports to the process that loads it: its format's entry points, and
// nothing of ours besides. A host loads many modules into one process; a resource or class of
// ours exported under a common name would bind one module to another's copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{
// The defined dynamic symbols of a module, as the system's nm lists them.
std::vector<std::string> exportedSymbols (const std::string& module)
{
    const auto command = std::string (TESSAPHONE_NM) + " -D --defined-only --format=posix '" + module + "'";
    std::vector<std::string> names;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char line[4096];
        while (std::fgets (line, sizeof (line), pipe) != nullptr)
        {
            const std::string text (line);
            names.push_back (text.substr (0, text.find (' ')));
        }
        pclose (pipe);
    }
    return names;
}

// The C++ library's templates instantiated in a module keep the library's default visibility
// (its namespaces are declared visible): std:: and __gnu_cxx:: names, their type information,
// virtual tables and function-local statics.
bool isStandardLibrarySymbol (std::string name)
{
    for (const char* prefix : { "_ZTI", "_ZTS", "_ZTV", "_ZZ" })
        if (name.rfind (prefix, 0) == 0)
            name = "_Z" + name.substr (std::string (prefix).size());

    for (const char* prefix : { "_ZSt", "_ZNSt", "_ZNKSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx" })
        if (name.rfind (prefix, 0) == 0)
            return true;
    return false;
}

struct Module
{
    const char* name;
    const char* path;
    std::set<std::string> entryPoints;
};

void PrintTo (const Module& module, std::ostream* os) { *os << module.name; }

class ExportedSymbols : public testing::TestWithParam<Module>
{
};

TEST_P (ExportedSymbols, AreTheEntryPointsOnly)
{
    const auto symbols = exportedSymbols (GetParam().path);
    ASSERT_FALSE (symbols.empty()) << "nm listed nothing for " << GetParam().path;

    std::set<std::string> found;
    std::vector<std::string> ours;
    for (const auto& symbol : symbols)
    {
        if (GetParam().entryPoints.count (symbol) != 0)
            found.insert (symbol);
        else if (! isStandardLibrarySymbol (symbol))
            ours.push_back (symbol);
    }

    EXPECT_EQ (found, GetParam().entryPoints);
    std::string list;
    for (const auto& symbol : ours)
        list += "\n  " + symbol;
    EXPECT_TRUE (ours.empty()) << ours.size() << " symbols exported besides the entry points:" << list;
}

INSTANTIATE_TEST_SUITE_P (
    Modules,
    ExportedSymbols,
    testing::Values (Module { "VST3", TESSAPHONE_VST3_MODULE, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
                     Module { "LV2", TESSAPHONE_LV2_MODULE, { "lv2_descriptor", "lv2ui_descriptor" } },
                     Module { "AAX",
                              TESSAPHONE_AAX_MODULE,
                              { "ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
                                "ACFStartup", "ACFShutdown", "ACFGetSDKVersion" } }
#ifdef TESSAPHONE_MONITOR_VST3_MODULE
                     ,
                     Module { "MonitorVST3", TESSAPHONE_MONITOR_VST3_MODULE, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
                     Module { "MonitorLV2", TESSAPHONE_MONITOR_LV2_MODULE, { "lv2_descriptor", "lv2ui_descriptor" } }
#endif
                     ),
    [] (const testing::TestParamInfo<Module>& info) { return std::string (info.param.name); });
} // namespace
