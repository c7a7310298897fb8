// SPDX-License-Identifier: GPL-3.0-or-later
// Only in the shared library: when it is preloaded into an application, the emulator configures
// itself from the environment before the application makes its first hidapi call.
#include "Emulator.h"

#include <cstdio>
#include <cstdlib>

namespace
{
__attribute__ ((constructor)) void startEmulator()
{
    auto& emulator = hidemu::Emulator::instance();
    emulator.configureFromEnvironment();

    if (std::getenv ("TESSAPHONE_HIDEMU_QUIET") == nullptr)
    {
        const char* control = std::getenv ("TESSAPHONE_HIDEMU_CONTROL");
        std::fprintf (stderr, "tessaphone-hidemu: emulated microphone %s%s%s\n",
                      emulator.isPlugged() ? "plugged in" : "unplugged",
                      control != nullptr ? ", control file " : "", control != nullptr ? control : "");
    }
}
} // namespace
