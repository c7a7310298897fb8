// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Emulator.h"
#include "hid/ControlCommand.h"
#include "hid/DeviceLink.h"

#include <gtest/gtest.h>

// Each test starts with the link closed and a freshly plugged-in emulated microphone, and ends
// checking what must hold after any sequence of link calls: hidapi never saw a null or closed handle,
// every enumeration list was freed, and no two handles were open at once.
class HidLinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hid::disconnect();
        emulator().reset();
    }

    void TearDown() override
    {
        hid::disconnect();
        EXPECT_EQ (emulator().getInvalidHandleUses(), 0);
        EXPECT_EQ (emulator().getUnfreedEnumerations(), 0);
        EXPECT_LE (emulator().getPeakOpenHandleCount(), 1);
        EXPECT_EQ (emulator().getOpenHandleCount(), 0);
    }

    static hidemu::Emulator& emulator() { return hidemu::Emulator::instance(); }

    // Finds and opens the microphone as the control panel does.
    static hid::Device connectAsPanel()
    {
        const auto device = hid::connect (hid::getDeviceInfo());
        if (device.getHandle() != nullptr)
        {
            EXPECT_TRUE (device.setNonBlocking().wasOk());
        }
        return device;
    }

    // Reads the state report into a cleared buffer through the link's current device.
    static hid::Report readState (juce::Result* result = nullptr)
    {
        hid::Report report {};
        const auto outcome = hid::getDevice().getFeatureReport (report.data());
        if (result != nullptr)
            *result = outcome;
        return report;
    }

    static juce::Result send (hid::ControlCommand command, juce::uint8 parameter)
    {
        const auto report = hid::makeCommandReport (command, parameter);
        return hid::getDevice().sendFeatureReport (report.data());
    }
};
