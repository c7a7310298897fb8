// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A module file loaded as hosts load it: dlopen on Linux, LoadLibrary on Windows. The module
// stays loaded until the process ends, as in most hosts: the framework inside keeps threads.

#include <cstring>
#include <string>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace test
{
class LoadedModule
{
public:
    explicit LoadedModule (const char* path)
    {
#if defined(_WIN32)
        handle = LoadLibraryA (path);
        if (handle == nullptr)
            failure = "LoadLibrary failed with error " + std::to_string (GetLastError());
#else
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            failure = dlerror();
#endif
    }

    bool isLoaded() const noexcept { return handle != nullptr; }
    const std::string& error() const noexcept { return failure; }

    // The address of an exported function, or nullptr.
    template <typename Function>
    Function function (const char* name) const
    {
        if (handle == nullptr)
            return nullptr;

#if defined(_WIN32)
        const auto address = GetProcAddress (handle, name);
#else
        void* const address = dlsym (handle, name);
#endif
        Function result = nullptr;
        static_assert (sizeof (result) == sizeof (address));
        std::memcpy (&result, &address, sizeof (result));
        return result;
    }

    bool exports (const char* name) const { return function<void (*)()> (name) != nullptr; }

    // The loader's own handle of the module, as some entry points want it.
    void* nativeHandle() const noexcept { return reinterpret_cast<void*> (handle); }

private:
#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    std::string failure;
};
} // namespace test
