// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary command reports to the emulated microphone's firmware: the state report keeps its
// shape (report ID 0, mute and mode only in their two states), whatever arrives.
#include "Firmware.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    hidemu::Firmware firmware;
    firmware.powerOn();

    // The input is a sequence of reports of random lengths: a length byte, then that many bytes.
    std::size_t position = 0;
    while (position < size)
    {
        const std::size_t length = std::min<std::size_t> (data[position], size - position - 1);
        firmware.receive (data + position + 1, length);
        position += 1 + length;

        const auto& state = firmware.getState();
        if (state[0] != 0)
            std::abort();
        if (state[hidemu::Firmware::kMuteByte] > 1)
            std::abort();
        if (state[hidemu::Firmware::kModeByte] != 0 && state[hidemu::Firmware::kModeByte] != hidemu::Firmware::kCalibrationMode)
            std::abort();
    }
    return 0;
}
