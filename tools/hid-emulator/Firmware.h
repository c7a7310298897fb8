// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hidemu
{
// Model of the microphone's firmware: the state report it answers with, and what each command
// report does to it. It knows the wire format on its own, independently of the control application.
class Firmware
{
public:
    static constexpr std::size_t kReportSize = 2056;
    using Report = std::array<std::uint8_t, kReportSize>;

    // State report layout.
    static constexpr std::size_t kMixByte = 2;
    static constexpr std::size_t kHeadphoneByte = 3;
    static constexpr std::size_t kMuteByte = 4;
    static constexpr std::size_t kModeByte = 5;
    static constexpr std::size_t kFirstOffsetByte = 9; // capsules 1 to 8 in bytes 9 to 16
    static constexpr std::size_t kCapsuleCount = 8;
    static constexpr std::size_t kMeterSourceByte = 17;
    static constexpr std::size_t kMicGainByte = 18;
    static constexpr std::uint8_t kCalibrationMode = 4;

    // Command codes (byte 1 of a command report; byte 2 is the parameter).
    static constexpr std::uint8_t kMix = 0x01;
    static constexpr std::uint8_t kHeadphoneLevel = 0x02;
    static constexpr std::uint8_t kMute = 0x03;
    static constexpr std::uint8_t kMode = 0x05;
    static constexpr std::uint8_t kStoreOffsets = 0x07;
    static constexpr std::uint8_t kFirstCapsuleOffset = 0x08; // to 0x0F
    static constexpr std::uint8_t kMeterSource = 0x10;
    static constexpr std::uint8_t kMicGain = 0x11;

    using Offsets = std::array<std::uint8_t, kCapsuleCount>;

    // Mid-range settings, unmuted, normal mode, capsule meter.
    static Report factoryState();

    Firmware();

    // The state the device starts with at power-on; its offsets also become the stored ones.
    void setPowerOnState (const Report& state);

    // Starts as after plugging in: the power-on state with the stored capsule offsets.
    void powerOn();

    // Applies a command report (byte 0 report ID, byte 1 code, byte 2 parameter). Unknown codes and
    // reports shorter than three bytes change nothing.
    void receive (const std::uint8_t* data, std::size_t length);

    const Report& getState() const noexcept { return state; }

    // Changes one byte as the firmware itself would (for example a knob on the device). Byte 0, the
    // report ID, stays 0.
    void setStateByte (std::size_t index, std::uint8_t value);

    const Offsets& getStoredOffsets() const noexcept { return storedOffsets; }

private:
    Report powerOnState {};
    Report state {};
    Offsets storedOffsets {};
};
} // namespace hidemu
