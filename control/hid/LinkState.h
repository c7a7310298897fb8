// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceInfo.h"

#include <cstdint>

struct hid_device_;

namespace hid
{
// The device link's state, one set per process. Used only from the message thread, so it has no lock.
struct LinkState
{
    hid_device_* currentHandle = nullptr; // owned: closed only by connect and disconnect
    bool linkConnected = false;
    std::uint64_t connectionId = 0; // counts successful opens: tells a kept handle from a new one at the same address
    DeviceInfo currentInfo;         // the device last opened successfully

    // The process's state, created on first use.
    static LinkState& get();
};
} // namespace hid
