// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the built Windows files as Windows sees them: 64-bit PE images for x86-64, the exported
// entry points, the DLLs they need (none of the compiler's runtime), the version resource read
// through the system's version API, and the application's icons and manifest.

#include <gtest/gtest.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// What a PE file's headers, export table and import table say.
struct PeImage
{
    // Set only at the very end of readPe, so it stays false after an early return even when some
    // of the other fields are already filled in.
    bool valid = false;
    std::uint16_t machine = 0;
    std::uint16_t optionalMagic = 0;
    bool isDll = false;
    std::uint16_t subsystem = 0;
    std::set<std::string> exports;
    std::set<std::string> imports; // DLL names, lower case
};

// The lambda takes unsigned char because std::tolower has undefined behaviour for negative values,
// which a plain char can hold. Windows ignores case in DLL names, so they are brought to one case
// before any comparison.
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// Copies with memcpy because the offset need not be aligned for T. When the value would run past
// the end of the file it returns false and leaves value untouched; readPe relies on this to notice
// truncated headers and addresses that no section holds.
template <typename T>
bool readAt (const std::vector<char>& file, std::size_t offset, T& value)
{
    if (offset + sizeof (T) > file.size())
        return false;
    std::memcpy (&value, file.data() + offset, sizeof (T));
    return true;
}

// Follows the file's own chain of offsets: DOS header, NT signature and file header, optional
// header, section table, and then the export and import directories, which can only be found
// through the sections.
PeImage readPe (const char* path)
{
    PeImage image;
    std::ifstream stream (path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty vector, so the first readAt fails
    // and the image stays invalid.
    const std::vector<char> file ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

    IMAGE_DOS_HEADER dos {};
    if (! readAt (file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return image;

    const auto ntOffset = (std::size_t) dos.e_lfanew;
    std::uint32_t signature = 0;
    IMAGE_FILE_HEADER header {};
    if (! readAt (file, ntOffset, signature) || signature != IMAGE_NT_SIGNATURE || ! readAt (file, ntOffset + 4, header))
        return image;

    image.machine = header.Machine;
    image.isDll = (header.Characteristics & IMAGE_FILE_DLL) != 0;

    // The signature takes 4 bytes and the file header 20, so with ntOffset 128 the file header
    // starts at 132 and the optional header at 152.
    const auto optionalOffset = ntOffset + 4 + sizeof (IMAGE_FILE_HEADER);
    // The magic is read by itself first, because the 32-bit and 64-bit optional headers are laid
    // out differently. Any other magic is still kept in the image, but the image stays invalid.
    if (! readAt (file, optionalOffset, image.optionalMagic) || image.optionalMagic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return image;

    IMAGE_OPTIONAL_HEADER64 optional {};
    if (! readAt (file, optionalOffset, optional))
        return image;
    image.subsystem = optional.Subsystem;

    // Section table: turns the directories' virtual addresses into file offsets.
    std::vector<IMAGE_SECTION_HEADER> sections (header.NumberOfSections);
    // Uses the header size the file states rather than sizeof, since that is what places the
    // section table.
    const auto sectionOffset = optionalOffset + header.SizeOfOptionalHeader;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (! readAt (file, sectionOffset + i * sizeof (IMAGE_SECTION_HEADER), sections[i]))
            return image;

    // With a section at virtual address 0x1000 whose data starts at file offset 0x400, address
    // 0x1234 becomes 0x634. The larger of the two sizes is taken because raw data is padded to the
    // file alignment and may exceed the virtual size, or fall short of it.
    const auto fileOffset = [&] (std::uint32_t rva) -> std::size_t {
        for (const auto& s : sections)
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max (s.Misc.VirtualSize, s.SizeOfRawData))
                return rva - s.VirtualAddress + s.PointerToRawData;
        // An address outside the sections maps to the end of the file, where readAt fails and text
        // gives an empty string.
        return file.size();
    };

    // Reads a zero-terminated name, stopping at the end of the file if no terminator comes first.
    const auto text = [&] (std::uint32_t rva) {
        const auto at = fileOffset (rva);
        std::string result;
        for (auto i = at; i < file.size() && file[i] != 0; ++i)
            result += file[i];
        return result;
    };

    const auto& exportDirectory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means there is no export table. That is no error: exports stays empty, as the
    // table of artefacts expects of the converter.
    if (exportDirectory.VirtualAddress != 0)
    {
        IMAGE_EXPORT_DIRECTORY directory {};
        if (! readAt (file, fileOffset (exportDirectory.VirtualAddress), directory))
            return image;
        // AddressOfNames leads to an array of 4-byte virtual addresses, one for each name, so each
        // name takes two lookups. Functions exported by ordinal alone have no entry here.
        for (DWORD i = 0; i < directory.NumberOfNames; ++i)
        {
            std::uint32_t nameRva = 0;
            if (! readAt (file, fileOffset (directory.AddressOfNames) + i * 4, nameRva))
                return image;
            image.exports.insert (text (nameRva));
        }
    }

    const auto& importDirectory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (importDirectory.VirtualAddress != 0)
    {
        // The import table carries no count. It ends with a descriptor whose Name is zero, and
        // running off the file before that leaves the image invalid.
        for (auto at = fileOffset (importDirectory.VirtualAddress);; at += sizeof (IMAGE_IMPORT_DESCRIPTOR))
        {
            IMAGE_IMPORT_DESCRIPTOR descriptor {};
            if (! readAt (file, at, descriptor))
                return image;
            if (descriptor.Name == 0)
                break;
            image.imports.insert (lowerCase (text (descriptor.Name)));
        }
    }

    image.valid = true;
    return image;
}

// Length -1 makes the count include the terminator: "abc" gives 4, and the resize at the end cuts
// the string to 3. If the conversion fails the count is 0, and the minimum of one zeroed character
// still gives wcslen a terminator, so the result is empty.
std::wstring wide (const char* text)
{
    const auto length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result ((std::size_t) std::max (length, 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text, -1, result.data(), length);
    result.resize (std::wcslen (result.c_str()));
    return result;
}

// The same two-pass conversion in reverse, where one wide character may need several bytes: a
// single U+00E9 counts 3 with its terminator and ends as 2 bytes. The last two arguments must be
// null for CP_UTF8.
std::string narrow (const wchar_t* text)
{
    const auto length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result ((std::size_t) std::max (length, 1), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize (std::strlen (result.c_str()));
    return result;
}

// The version resource, read through the system's version API as Explorer reads it.
struct VersionResource
{
    explicit VersionResource (const char* path)
    {
        const auto file = wide (path);
        DWORD ignored = 0;
        const auto size = GetFileVersionInfoSizeW (file.c_str(), &ignored);
        data.resize (size);
        // A file without a version resource reports size 0; the second call is then skipped and
        // found stays false, which makes the readers below return null or empty results.
        found = size > 0 && GetFileVersionInfoW (file.c_str(), 0, size, data.data());
    }

    // The pointer returned leads into data, so it is valid only while this object lives and data
    // is unchanged.
    const VS_FIXEDFILEINFO* fixed()
    {
        void* value = nullptr;
        UINT length = 0;
        return found && VerQueryValueW (data.data(), L"\\", &value, &length) && length >= sizeof (VS_FIXEDFILEINFO)
            ? static_cast<const VS_FIXEDFILEINFO*> (value)
            : nullptr;
    }

    // Language and code page pairs.
    std::vector<std::pair<WORD, WORD>> translations()
    {
        void* value = nullptr;
        UINT length = 0;
        std::vector<std::pair<WORD, WORD>> result;
        if (found && VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", &value, &length))
            for (UINT i = 0; i + 4 <= length; i += 4)
                result.emplace_back (static_cast<const WORD*> (value)[i / 2], static_cast<const WORD*> (value)[i / 2 + 1]);
        return result;
    }

    std::string string (const char* name)
    {
        void* value = nullptr;
        UINT length = 0;
        // The key names the string table by language and code page in hexadecimal: 0409 is US
        // English and 04E4 is 1252, the same pair the version test expects from translations(). A
        // name missing from that table gives an empty string.
        const auto key = L"\\StringFileInfo\\040904E4\\" + wide (name);
        return found && VerQueryValueW (data.data(), key.c_str(), &value, &length) ? narrow (static_cast<const wchar_t*> (value)) : std::string();
    }

    bool found = false;
    std::vector<char> data;
};

struct Artefact
{
    const char* what;
    const char* path;
    bool isDll;
    WORD subsystem;                   // a program's: GUI or console
    std::vector<const char*> exports; // exactly these; empty: none at all
    bool exportsMore;                 // other exports besides those listed are allowed
    const char* product;
    const char* version;
    // Each holds two 16-bit halves, the higher number in the upper one: 0x00010002 with 0x00000000
    // is 1.2.0.0. They must be changed together with the version string above.
    DWORD fixedMajorMinor, fixedPatchBuild;
    DWORD fileType;
};

constexpr WORD anySubsystem = 0; // a DLL's is not used

const std::vector<const char*> aaxEntryPoints { "ACFCanUnloadNow", "ACFGetClassFactory", "ACFGetSDKVersion", "ACFRegisterComponent",
                                                "ACFRegisterPlugin", "ACFShutdown", "ACFStartup" };

// The HID library's functions, exported from the application by the library's own marking.
const std::vector<const char*> hidFunctions { "hid_close", "hid_enumerate", "hid_exit", "hid_free_enumeration", "hid_get_feature_report",
                                              "hid_init", "hid_open_path", "hid_send_feature_report" };

const std::vector<Artefact>& artefacts()
{
    // Built on the first call, which comes from a running test, so the namespace-scope lists it
    // copies are already initialised. The paths are macros that the build must define; the
    // monitor's row exists only when its macro does.
    static const std::vector<Artefact> table {
        { "VST3 module", TESSAPHONE_VST3_MODULE, true, anySubsystem, { "ExitDll", "GetPluginFactory", "InitDll" }, false, "Tessaphone Converter", "1.2.0", 0x00010002, 0x00000000, VFT_DLL },
        { "AAX module", TESSAPHONE_AAX_MODULE, true, anySubsystem, aaxEntryPoints, false, "Tessaphone Converter", "1.2.0",
          0x00010002, 0x00000000, VFT_DLL },
        { "control application", TESSAPHONE_CONTROL_EXE, false, IMAGE_SUBSYSTEM_WINDOWS_GUI, hidFunctions, true, "Tessaphone Control",
          "1.0.0", 0x00010000, 0x00000000, VFT_APP },
        { "converter", TESSAPHONE_CONVERT_EXE, false, IMAGE_SUBSYSTEM_WINDOWS_CUI, {}, false, "Tessaphone Converter", "1.2.0", 0x00010002, 0x00000000, VFT_APP },
#ifdef TESSAPHONE_MONITOR_VST3_MODULE
        { "monitor's VST3 module", TESSAPHONE_MONITOR_VST3_MODULE, true, anySubsystem, { "ExitDll", "GetPluginFactory", "InitDll" }, false, "Tessaphone Binaural Monitor", "1.2.0", 0x00010002, 0x00000000, VFT_DLL },
#endif
    };
    return table;
}

TEST (PeFiles, AreX86_64ImagesOfTheirKind)
{
    for (const auto& a : artefacts())
    {
        SCOPED_TRACE (a.what);
        const auto image = readPe (a.path);
        // An unreadable file ends the whole test, so the artefacts after it in the table are not
        // checked in that run.
        ASSERT_TRUE (image.valid) << a.path;
        EXPECT_EQ (image.machine, IMAGE_FILE_MACHINE_AMD64);
        EXPECT_EQ (image.optionalMagic, IMAGE_NT_OPTIONAL_HDR64_MAGIC); // PE32+
        EXPECT_EQ (image.isDll, a.isDll);
        if (a.subsystem != anySubsystem)
        {
            EXPECT_EQ (image.subsystem, a.subsystem);
        }
    }
}

TEST (PeFiles, ExportTheirEntryPoints)
{
    for (const auto& a : artefacts())
    {
        SCOPED_TRACE (a.what);
        const auto image = readPe (a.path);
        for (const auto* name : a.exports)
            EXPECT_EQ (image.exports.count (name), 1u) << name;
        // Together with the loop above, equal counts prove that the two sets are the same, since
        // every listed name was looked up and the table lists none twice. On failure the message
        // shows all the names found.
        if (! a.exportsMore)
        {
            std::string all;
            for (const auto& name : image.exports)
                all += name + " ";
            EXPECT_EQ (image.exports.size(), a.exports.size()) << all;
        }
    }
}

TEST (PeFiles, NeedNoRuntimeBesideThemselves)
{
    for (const auto& a : artefacts())
    {
        SCOPED_TRACE (a.what);
        const auto image = readPe (a.path);
        // Without this, an image whose imports were never read would pass the loop below with
        // nothing checked.
        EXPECT_FALSE (image.imports.empty());
        // The compiler's runtime and the libraries built with it are DLLs named lib*.dll
        // (libstdc++-6, libgcc_s_seh-1, libwinpthread-1, libfftw3f-3, libpng16, ...) or
        // zlib1.dll; the system's own DLLs never are.
        for (const auto& dll : image.imports)
        {
            // Searching backwards from position 0 can match only at the start: "libpng16.dll"
            // gives 0 and fails, while "mylib.dll" gives npos and passes. The prefix is lower case
            // because readPe lowers the names.
            EXPECT_NE (dll.rfind ("lib", 0), 0u) << dll;
            EXPECT_NE (dll, "zlib1.dll");
        }
    }
}

TEST (PeFiles, CarryTheirVersionResource)
{
    for (const auto& a : artefacts())
    {
        SCOPED_TRACE (a.what);
        VersionResource resource (a.path);
        ASSERT_TRUE (resource.found);

        const auto* fixed = resource.fixed();
        ASSERT_NE (fixed, nullptr);
        // The fixed signature that marks a VS_FIXEDFILEINFO structure.
        EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ (fixed->dwFileVersionMS, a.fixedMajorMinor);
        EXPECT_EQ (fixed->dwFileVersionLS, a.fixedPatchBuild);
        EXPECT_EQ (fixed->dwProductVersionMS, a.fixedMajorMinor);
        EXPECT_EQ (fixed->dwProductVersionLS, a.fixedPatchBuild);
        EXPECT_EQ (fixed->dwFileType, a.fileType);

        const auto translations = resource.translations();
        // Must stop the test on failure, because the next lines read the first element.
        ASSERT_EQ (translations.size(), 1u);
        EXPECT_EQ (translations[0].first, 0x0409); // US English
        EXPECT_EQ (translations[0].second, 1252);  // Western European code page

        EXPECT_EQ (resource.string ("CompanyName"), "Brindlecot");
        EXPECT_EQ (resource.string ("FileDescription"), a.product);
        EXPECT_EQ (resource.string ("ProductName"), a.product);
        EXPECT_EQ (resource.string ("FileVersion"), a.version);
        EXPECT_EQ (resource.string ("ProductVersion"), a.version);
        EXPECT_FALSE (resource.string ("LegalCopyright").empty());
    }
}

// The resources of a file loaded as data, not run.
struct ResourceFile
{
    explicit ResourceFile (const char* path)
        : module (LoadLibraryExW (wide (path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ResourceFile()
    {
        if (module != nullptr)
            FreeLibrary (module);
    }

    // Returns a copy, so the bytes outlive the module. The size is passed explicitly because
    // binary resources contain zero bytes that would cut the string short. A file that did not
    // load and a resource that is not there both give an empty string.
    std::string bytes (LPCWSTR name, LPCWSTR type) const
    {
        const auto found = module != nullptr ? FindResourceW (module, name, type) : nullptr;
        if (found == nullptr)
            return {};
        const auto loaded = LoadResource (module, found);
        return std::string (static_cast<const char*> (LockResource (loaded)), SizeofResource (module, found));
    }

    HMODULE module;
};

TEST (PeFiles, ModulesAndApplicationCarryIconGroups)
{
    for (const auto& a : artefacts())
    {
        if (! a.isDll && a.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI)
            continue; // the console converter has no icon
        SCOPED_TRACE (a.what);
        ResourceFile file (a.path);
        ASSERT_NE (file.module, nullptr);
        for (const auto* group : { L"IDI_ICON1", L"IDI_ICON2" })
        {
            const auto directory = file.bytes (group, MAKEINTRESOURCEW (14)); // RT_GROUP_ICON
            // An icon group starts with three 16-bit words, the last of which is the number of
            // images. The 6 bytes must be there before the count is copied from offset 4.
            ASSERT_GE (directory.size(), 6u);
            std::uint16_t count = 0;
            std::memcpy (&count, directory.data() + 4, 2);
            EXPECT_GE (count, 4); // 16, 32, 48 and 256 pixels
        }
    }
}

TEST (PeFiles, ApplicationManifestAsksForNoElevation)
{
    ResourceFile file (TESSAPHONE_CONTROL_EXE);
    ASSERT_NE (file.module, nullptr);
    const auto manifest = file.bytes (MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (24)); // RT_MANIFEST, the process's manifest
    ASSERT_FALSE (manifest.empty());
    // This is a plain text search, so the attribute has to appear in the manifest exactly so, with
    // double quotes and no spaces around the equals sign.
    EXPECT_NE (manifest.find ("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("uiAccess=\"false\""), std::string::npos) << manifest;
}
} // namespace
