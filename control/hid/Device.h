// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceInfo.h"

#include <cstdint>

struct hid_device_;
typedef struct hid_device_ hid_device; // as declared by hidapi

namespace hid
{
// The link's current handle (not owned, may be null) and a copy of the device's enumeration entry.
// Obtain it from getDevice() or connect() right before use: a handle is closed by the next connect()
// or disconnect(), and a Device holding such an old handle refuses to use it.
class Device
{
public:
    Device() = default;
    // Made by the link: connectionId identifies the open that produced the handle.
    Device (hid_device* handle, DeviceInfo info, std::uint64_t connectionId);

    hid_device* getHandle() const noexcept { return handle; }
    const DeviceInfo& getInfo() const noexcept { return info; }

    // Reads the state report into a kReportSize buffer whose byte 0 holds the report ID.
    // Fails with "no bytes read" when nothing beyond the report-ID byte came back, or with
    // hidapi's error text. The buffer keeps whatever the transfer left in it; bytesRead, when
    // given, receives the count the transfer returned (report-ID byte included).
    juce::Result getFeatureReport (juce::uint8* buffer, int* bytesRead = nullptr) const;

    // Sends a kReportSize buffer as a feature report. Fails with "no bytes written" or with
    // hidapi's error text.
    juce::Result sendFeatureReport (const juce::uint8* buffer) const;

    // Puts the handle into non-blocking mode.
    juce::Result setNonBlocking() const;

private:
    // Fails unless the handle is the link's open one: hidapi must never see a null or closed handle.
    juce::Result checkHandleIsOpen() const;
    juce::Result failWithLastError() const;

    hid_device* handle = nullptr;
    DeviceInfo info;
    std::uint64_t connectionId = 0;
};
} // namespace hid
