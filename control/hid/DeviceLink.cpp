// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceLink.h"

#include "HidConstants.h"
#include "LinkState.h"

#include <hidapi/hidapi.h>

namespace hid
{
namespace
{
// hidapi's enumeration list for our IDs, freed when it goes out of scope.
struct Enumeration
{
    Enumeration() : list (hid_enumerate (kVendorId, kProductId)) {}
    ~Enumeration() { hid_free_enumeration (list); }
    Enumeration (const Enumeration&) = delete;
    Enumeration& operator= (const Enumeration&) = delete;

    hid_device_info* list;
};

void closeCurrentHandle (LinkState& state)
{
    if (state.currentHandle != nullptr)
    {
        hid_close (state.currentHandle);
        state.currentHandle = nullptr;
    }
}
} // namespace

bool isDevicePresent()
{
    const Enumeration devices;
    return devices.list != nullptr;
}

DeviceInfo getDeviceInfo()
{
    const Enumeration devices;
    return devices.list != nullptr ? DeviceInfo::fromEnumerationEntry (*devices.list) : DeviceInfo();
}

Device connect (const DeviceInfo& info)
{
    auto& state = LinkState::get();
    state.linkConnected = false;

    // A handle kept from a device that has since gone is closed first: at most one handle is open.
    closeCurrentHandle (state);

    state.currentHandle = hid_open_path (info.path.toRawUTF8());

    if (state.currentHandle != nullptr)
    {
        state.currentInfo = info;
        state.linkConnected = true;
        ++state.connectionId;
    }

    return getDevice();
}

void disconnect()
{
    auto& state = LinkState::get();
    state.linkConnected = false;
    closeCurrentHandle (state);
}

Device getDevice()
{
    const auto& state = LinkState::get();
    return Device (state.currentHandle, state.currentInfo, state.connectionId);
}

bool isConnected()
{
    return LinkState::get().linkConnected;
}

void shutdownLibrary()
{
    hid_exit();
}
} // namespace hid
