// SPDX-License-Identifier: GPL-3.0-or-later
#include "Firmware.h"

#include <algorithm>

namespace hidemu
{
// Holds a live state report, a power-on report and a separate set of stored capsule offsets.
// Commands and setStateByte change the live report, and only the store command copies its offset
// bytes into storage. An offset sent but not stored is therefore gone at the next powerOn.
Firmware::Report Firmware::factoryState()
{
    Report report {};
    report[kMixByte] = 16;
    report[kHeadphoneByte] = 20;
    report[kMuteByte] = 0;
    report[kModeByte] = 0;
    std::fill_n (report.begin() + kFirstOffsetByte, kCapsuleCount, std::uint8_t { 16 });
    report[kMeterSourceByte] = 1;
    report[kMicGainByte] = 10;
    return report;
}

Firmware::Firmware()
{
    // setPowerOnState leaves the live state alone, so powerOn must follow to fill it.
    setPowerOnState (factoryState());
    powerOn();
}

void Firmware::setPowerOnState (const Report& newState)
{
    powerOnState = newState;
    powerOnState[0] = 0;
    std::copy_n (powerOnState.begin() + kFirstOffsetByte, kCapsuleCount, storedOffsets.begin());
}

void Firmware::powerOn()
{
    state = powerOnState;
    // Has to come after the full copy, which would otherwise put back the offsets of the power-on
    // report.
    std::copy (storedOffsets.begin(), storedOffsets.end(), state.begin() + kFirstOffsetByte);
}

void Firmware::receive (const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length < 3)
        return;

    const std::uint8_t code = data[1];
    const std::uint8_t parameter = data[2];

    switch (code)
    {
        case kMix: state[kMixByte] = parameter; break;
        case kHeadphoneLevel: state[kHeadphoneByte] = parameter; break;
        // A toggle that ignores the parameter: sending it twice restores the unmuted state.
        case kMute: state[kMuteByte] = state[kMuteByte] != 0 ? 0 : 1; break;
        case kMode: state[kModeByte] = state[kModeByte] == kCalibrationMode ? 0 : kCalibrationMode; break;
        case kStoreOffsets:
            std::copy_n (state.begin() + kFirstOffsetByte, kCapsuleCount, storedOffsets.begin());
            break;
        case kMeterSource: state[kMeterSourceByte] = parameter; break;
        case kMicGain: state[kMicGainByte] = parameter; break;
        default:
            // Code 0x0A writes byte 9 + 2 = 11, the third capsule's offset.
            if (code >= kFirstCapsuleOffset && code < kFirstCapsuleOffset + kCapsuleCount)
                state[kFirstOffsetByte + (code - kFirstCapsuleOffset)] = parameter;
            break;
    }
}

void Firmware::setStateByte (std::size_t index, std::uint8_t value)
{
    if (index > 0 && index < kReportSize)
        state[index] = value;
}
} // namespace hidemu
