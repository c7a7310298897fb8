// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

namespace hid
{
// USB vendor and product ID of the microphone.
constexpr juce::uint16 kVendorId = 0x20B1;
constexpr juce::uint16 kProductId = 0x30D2;

// HID usage page of the microphone's control interface (vendor-defined): the one interface that
// answers feature reports; the device's other interfaces stall them.
constexpr juce::uint16 kControlUsagePage = 0xFF00;

// Size of every feature-report buffer, in both directions, including the leading report-ID byte.
constexpr std::size_t kReportSize = 2056;

// A whole feature-report buffer; byte 0 is the report ID, always 0.
using Report = std::array<juce::uint8, kReportSize>;

// Byte positions in the state report that the device sends back.
namespace stateByte
{
constexpr std::size_t reportId = 0;
constexpr std::size_t mix = 2;
constexpr std::size_t headphoneLevel = 3;
constexpr std::size_t mute = 4;
constexpr std::size_t mode = 5;
constexpr std::size_t firstCapsuleOffset = 9; // capsules 1 to 8 in bytes 9 to 16
constexpr std::size_t meterSource = 17;
constexpr std::size_t micGain = 18;
} // namespace stateByte

// Value of the mode byte while the device is in calibration mode.
constexpr juce::uint8 kCalibrationModeValue = 4;
} // namespace hid
