// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceInfo.h"
#include "HidConstants.h"

#include <cstdint>

namespace hid
{
// What the device thread last knew about the microphone, published whole for the window to show.
struct DeviceSnapshot
{
    bool connected = false;     // a control interface is open
    DeviceInfo device;          // the interface in use, or the one last found while none could be opened
    juce::String versionDigits; // what the version label shows after "v"; empty: nothing to show yet

    std::uint64_t stateCount = 0;   // counts the state reports accepted so far
    bool stateIsPoll = false;       // the last one came from a poll after the start-up delay, not the first look
    Report state {};                // the last state report accepted
    std::uint64_t commandsDone = 0; // every command up to this number was sent, given way or dropped before that report was read

    std::uint64_t readCount = 0; // counts the reads asked for with requestRead() that came back
    Report readReport {};        // the last of them, as it came
};
} // namespace hid
