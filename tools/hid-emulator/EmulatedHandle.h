// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

struct hid_device_info;

// What an open hidapi handle refers to in the emulator. hidapi leaves the type opaque, so the
// emulator completes it with its own definition.
struct hid_device_
{
    std::string path;
    int interfaceIndex = 0;       // position in the microphone's interface list; -1 for another device
    int microphone = 0;           // which emulated microphone
    std::uint64_t generation = 0; // plug-in count when opened: a replugged device is a new device
    bool nonBlocking = false;
    std::wstring lastError;          // empty: no error
    hid_device_info* info = nullptr; // made on demand by hid_get_device_info, freed on close
};
