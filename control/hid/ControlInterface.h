// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceInfo.h"
#include "HidConstants.h"

#include <optional>
#include <vector>

// Which enumerated HID interface to talk to. A microphone lists several interfaces; only its
// control interface (usage page kControlUsagePage) answers feature reports, and the order of the
// list says nothing. With several microphones there is one control interface per microphone.
namespace hid
{
// Every entry enumerated for kVendorId and kProductId, in the order listed.
std::vector<DeviceInfo> enumerateMicrophoneInterfaces();

// The control interfaces among the entries, in the order listed. A back-end that reports no usage
// page at all (every entry 0) leaves each microphone's lowest interface number as its control
// interface.
std::vector<DeviceInfo> controlInterfaces (const std::vector<DeviceInfo>& entries);

// The interface to open among the control interfaces: the one in use while its path is listed;
// else the same microphone (serial number) at a new path; else the first listed; nothing when the
// list is empty.
std::optional<DeviceInfo> chooseControlInterface (const std::vector<DeviceInfo>& candidates, const DeviceInfo& inUse);

// A state report as the microphone sends it: the whole report came back, with report ID 0.
bool isStateReport (const Report& report, int bytesTransferred);
} // namespace hid
