// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlInterface.h"

#include <hidapi/hidapi.h>

#include <algorithm>

namespace hid
{
std::vector<DeviceInfo> enumerateMicrophoneInterfaces()
{
    std::vector<DeviceInfo> entries;
    hid_device_info* list = hid_enumerate (kVendorId, kProductId);
    for (const auto* entry = list; entry != nullptr; entry = entry->next)
        entries.push_back (DeviceInfo::fromEnumerationEntry (*entry));
    hid_free_enumeration (list);
    return entries;
}

std::vector<DeviceInfo> controlInterfaces (const std::vector<DeviceInfo>& entries)
{
    std::vector<DeviceInfo> found;
    const bool usagePagesKnown = std::any_of (entries.begin(), entries.end(), [] (const DeviceInfo& e) { return e.usagePage != 0; });

    for (const auto& entry : entries)
    {
        if (usagePagesKnown)
        {
            if (entry.usagePage == kControlUsagePage)
                found.push_back (entry);
            continue;
        }

        // No usage pages: the lowest interface number among the entries of the same microphone.
        const bool lowest = std::none_of (entries.begin(), entries.end(), [&entry] (const DeviceInfo& other) {
            return other.serialNumber == entry.serialNumber && other.interfaceNumber < entry.interfaceNumber;
        });
        if (lowest)
            found.push_back (entry);
    }
    return found;
}

std::optional<DeviceInfo> chooseControlInterface (const std::vector<DeviceInfo>& candidates, const DeviceInfo& inUse)
{
    if (candidates.empty())
        return std::nullopt;

    const auto withPath = std::find_if (candidates.begin(), candidates.end(), [&inUse] (const DeviceInfo& c) { return c.path == inUse.path; });
    if (inUse.path.isNotEmpty() && withPath != candidates.end())
        return *withPath;

    const auto withSerial = std::find_if (candidates.begin(), candidates.end(), [&inUse] (const DeviceInfo& c) { return c.serialNumber == inUse.serialNumber; });
    if (inUse.serialNumber.isNotEmpty() && withSerial != candidates.end())
        return *withSerial;

    return candidates.front();
}

bool isStateReport (const Report& report, int bytesTransferred)
{
    return bytesTransferred == static_cast<int> (kReportSize) && report[stateByte::reportId] == 0;
}
} // namespace hid
