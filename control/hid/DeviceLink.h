// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Device.h"

// A simple synchronous link to the first microphone interface listed: finds it on the bus, opens and
// closes it, for one thread. hid-demo uses it; the application talks to the microphone through
// hid::DeviceWorker, which picks the control interface and keeps every transfer off the window.
namespace hid
{
// Whether a device with kVendorId and kProductId is enumerated.
bool isDevicePresent();

// The first enumerated entry for kVendorId and kProductId, or an empty DeviceInfo when there is none.
DeviceInfo getDeviceInfo();

// Closes any handle kept from an earlier connection, then opens info.path. On success the link is
// connected and info becomes the current device; on failure the link stays closed and the current
// device info keeps its previous value. Returns getDevice() either way.
Device connect (const DeviceInfo& info);

// Marks the link closed and closes its handle, if any.
void disconnect();

// The current handle (null while closed) with the info of the device last opened.
Device getDevice();

// True from a successful connect until the next connect or disconnect. An unplugged device does not
// clear it: transfers on the kept handle then fail with hidapi's error text.
bool isConnected();

// Releases everything hidapi holds. Call once, after disconnect().
void shutdownLibrary();
} // namespace hid
