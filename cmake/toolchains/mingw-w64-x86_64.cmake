# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain (POSIX thread model, which
# std::thread and std::mutex need). Libraries and headers come from the toolchain's sysroot and
# from TESSAPHONE_WINDOWS_DEPS, the prefix into which scripts/build-windows.sh builds the
# third-party libraries; programs (ninja, the framework's juceaide) stay the build machine's.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSAPHONE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSAPHONE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSAPHONE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSAPHONE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TESSAPHONE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESSAPHONE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSAPHONE_WINDOWS_DEPS)
if(NOT TESSAPHONE_WINDOWS_DEPS AND DEFINED ENV{TESSAPHONE_WINDOWS_DEPS})
    set(TESSAPHONE_WINDOWS_DEPS "$ENV{TESSAPHONE_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TESSAPHONE_MINGW_TRIPLE} ${TESSAPHONE_WINDOWS_DEPS})
if(TESSAPHONE_WINDOWS_DEPS)
    list(APPEND CMAKE_PREFIX_PATH "${TESSAPHONE_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries.
if(TESSAPHONE_WINDOWS_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${TESSAPHONE_WINDOWS_DEPS}/lib/pkgconfig:/usr/${TESSAPHONE_MINGW_TRIPLE}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${TESSAPHONE_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")

# Static libraries where both kinds exist (the toolchain's zlib).
set(ZLIB_USE_STATIC_LIBS ON)

# The GCC runtime, the C++ library and winpthread are linked in, so that each DLL and EXE needs
# nothing beside itself and the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
