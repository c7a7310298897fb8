// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

struct hid_device_info;

namespace hid
{
// One entry of the HID enumeration, copied field by field so that it outlives the list.
struct DeviceInfo
{
    juce::String path; // platform device path
    juce::uint16 vendorId = 0;
    juce::uint16 productId = 0;
    juce::String serialNumber;
    juce::uint16 releaseNumber = 0; // USB bcdDevice
    juce::String manufacturer;
    juce::String product;
    juce::uint16 usagePage = 0;
    juce::uint16 usage = 0;
    int interfaceNumber = 0;

    // Copies an entry of hidapi's enumeration list; missing strings become empty texts.
    static DeviceInfo fromEnumerationEntry (const hid_device_info& entry);

    bool operator== (const DeviceInfo& other) const;
    bool operator!= (const DeviceInfo& other) const { return ! operator== (other); }
};
} // namespace hid
