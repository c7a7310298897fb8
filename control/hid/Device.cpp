// SPDX-License-Identifier: GPL-3.0-or-later
#include "Device.h"

#include "HidConstants.h"
#include "LinkState.h"

#include <hidapi/hidapi.h>

namespace hid
{
Device::Device (hid_device* h, DeviceInfo i, std::uint64_t id) : handle (h), info (std::move (i)), connectionId (id) {}

juce::Result Device::checkHandleIsOpen() const
{
    const auto& state = LinkState::get();
    if (handle == nullptr || handle != state.currentHandle || connectionId != state.connectionId)
        return juce::Result::fail (juce::translate ("no device open"));

    return juce::Result::ok();
}

juce::Result Device::failWithLastError() const
{
    const wchar_t* text = hid_error (handle);
    // Result::fail turns an empty text into "Unknown Error".
    return juce::Result::fail (juce::translate (text != nullptr ? juce::String (text) : juce::String()));
}

juce::Result Device::getFeatureReport (juce::uint8* buffer, int* bytesRead) const
{
    if (bytesRead != nullptr)
        *bytesRead = 0;

    if (auto check = checkHandleIsOpen(); check.failed())
        return check;

    const int result = hid_get_feature_report (handle, buffer, kReportSize);
    if (bytesRead != nullptr)
        *bytesRead = juce::jmax (0, result);

    if (result < 0)
        return failWithLastError();

    // The count includes the report-ID byte: 1 means the device sent nothing.
    if (result <= 1)
        return juce::Result::fail (juce::translate ("no bytes read"));

    return juce::Result::ok();
}

juce::Result Device::sendFeatureReport (const juce::uint8* buffer) const
{
    if (auto check = checkHandleIsOpen(); check.failed())
        return check;

    const int result = hid_send_feature_report (handle, buffer, kReportSize);

    if (result < 0)
        return failWithLastError();

    if (result == 0)
        return juce::Result::fail (juce::translate ("no bytes written"));

    return juce::Result::ok();
}

juce::Result Device::setNonBlocking() const
{
    if (auto check = checkHandleIsOpen(); check.failed())
        return check;

    if (hid_set_nonblocking (handle, 1) < 0)
        return failWithLastError();

    return juce::Result::ok();
}
} // namespace hid
