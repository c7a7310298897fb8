// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceInfo.h"

#include <hidapi/hidapi.h>

namespace hid
{
namespace
{
juce::String fromWide (const wchar_t* text)
{
    return text != nullptr ? juce::String (text) : juce::String();
}
} // namespace

DeviceInfo DeviceInfo::fromEnumerationEntry (const hid_device_info& entry)
{
    DeviceInfo info;
    info.path = entry.path != nullptr ? juce::String::fromUTF8 (entry.path) : juce::String();
    info.vendorId = entry.vendor_id;
    info.productId = entry.product_id;
    info.serialNumber = fromWide (entry.serial_number);
    info.releaseNumber = entry.release_number;
    info.manufacturer = fromWide (entry.manufacturer_string);
    info.product = fromWide (entry.product_string);
    info.usagePage = entry.usage_page;
    info.usage = entry.usage;
    info.interfaceNumber = entry.interface_number;
    return info;
}

bool DeviceInfo::operator== (const DeviceInfo& other) const
{
    return path == other.path && vendorId == other.vendorId && productId == other.productId
        && serialNumber == other.serialNumber && releaseNumber == other.releaseNumber
        && manufacturer == other.manufacturer && product == other.product && usagePage == other.usagePage
        && usage == other.usage && interfaceNumber == other.interfaceNumber;
}
} // namespace hid
