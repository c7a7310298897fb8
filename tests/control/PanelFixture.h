// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../support/SamePixels.h"

#include "Emulator.h"
#include "MainComponent.h"

#include <TessaphoneControlImages.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (Linux): dispatches one pending message, if any.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// The control panel against the emulated microphone, in-process: the emulator's hid_* functions
// stand in for hidapi. The panel is built headless with its timer stopped and its device side
// stepped by the test: a tick is one poll of the device side followed by the panel's timer
// callback, and the framework's pending messages (asynchronous slider notifications, button
// clicks) run after every step as the message loop would, with the commands they queue sent at
// once. makeThreadedPanel() gives a panel with its real device thread instead.
//
// Each test starts with a freshly plugged-in microphone and ends checking that hidapi never saw a
// null or closed handle, that every enumeration list was freed and that no two handles were ever
// open at once.
class PanelFixture : public ::testing::Test
{
public:
    // A command report as the microphone received it.
    struct Command
    {
        int code;
        int parameter;
        bool operator== (const Command& other) const { return code == other.code && parameter == other.parameter; }
    };

protected:
    void SetUp() override { emulator().reset(); }

    void TearDown() override
    {
        panel.reset();
        EXPECT_EQ (emulator().getInvalidHandleUses(), 0);
        EXPECT_EQ (emulator().getUnfreedEnumerations(), 0);
        EXPECT_LE (emulator().getPeakOpenHandleCount(), 1);
        EXPECT_EQ (emulator().getOpenHandleCount(), 0);
    }

    static hidemu::Emulator& emulator() { return hidemu::Emulator::instance(); }

    // The panel after its device side's first look (finding, opening and reading the microphone
    // once), as the window shows it then.
    MainComponent& makePanel()
    {
        panel.reset();
        panel = std::make_unique<MainComponent> (hid::DeviceWorker::Threading::steppedByCaller);
        stepped = true;
        panel->stopTimer(); // the test gives the ticks
        panel->getDeviceWorker().poll();
        panel->updateFromDevice();
        runPendingMessages();
        return *panel;
    }

    MainComponent& makeThreadedPanel()
    {
        panel.reset();
        panel = std::make_unique<MainComponent>();
        stepped = false;
        panel->stopTimer(); // waitUntil() takes the snapshots
        return *panel;
    }

    // Runs the pending messages; with a stepped panel, the commands and reads they queued go to the
    // device at once and the panel takes the outcome.
    void runPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        if (panel != nullptr && stepped)
        {
            panel->getDeviceWorker().serviceQueue();
            panel->updateFromDevice();
        }
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            panel->getDeviceWorker().poll();
            panel->timerCallback();
            runPendingMessages();
        }
    }

    // Waits for a condition with a threaded panel, running messages and taking the panel's
    // snapshots meanwhile. The limit is generous: only a fault should fail, never a busy machine.
    bool waitUntil (const std::function<bool()>& condition, double seconds = 60.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            runPendingMessages();
            if (panel != nullptr)
                panel->updateFromDevice();
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return condition();
    }

    // The 16 ticks of the start-up delay, after which every tick polls.
    void passStartupDelay() { tick (MainComponent::startupDelayTicks); }

    // A connected panel that has applied the microphone's state once; nothing recorded yet.
    MainComponent& makePolledPanel()
    {
        makePanel();
        passStartupDelay();
        tick();
        emulator().clearReceivedReports();
        return *panel;
    }

    template <typename ComponentType>
    ComponentType& child (const juce::String& id)
    {
        auto* found = dynamic_cast<ComponentType*> (panel->findChildWithID (id));
        if (found == nullptr)
        {
            ADD_FAILURE() << "no child " << id;
            static ComponentType dummy;
            return dummy;
        }
        return *found;
    }

    juce::Slider& slider (const juce::String& id) { return child<juce::Slider> (id); }
    juce::String labelText (const juce::String& id) { return child<juce::Label> (id).getText(); }
    juce::Image imageOf (const juce::String& id) { return child<juce::ImageComponent> (id).getImage(); }

    void click (const juce::String& buttonId)
    {
        child<juce::TextButton> (buttonId).triggerClick();
        runPendingMessages();
    }

    // Every report the microphone received since the last clear, as (code, parameter); each must be
    // a whole 2056-byte report with report ID 0 and nothing after the parameter.
    static std::vector<Command> receivedCommands()
    {
        std::vector<Command> commands;
        for (const auto& report : emulator().getReceivedReports())
        {
            EXPECT_EQ (report.data.size(), hid::kReportSize);
            if (report.data.size() < 3)
                continue;
            EXPECT_EQ (report.data[0], 0);
            for (std::size_t i = 3; i < report.data.size(); ++i)
                if (report.data[i] != 0)
                {
                    ADD_FAILURE() << "byte " << i << " of a command report is " << (int) report.data[i];
                    break;
                }
            commands.push_back ({ report.data[1], report.data[2] });
        }
        return commands;
    }

    // Mouse gestures on a control, as the framework delivers them to it.
    struct Gesture
    {
        juce::Component& target;
        juce::Point<float> start;
        juce::Time downTime = juce::Time::getCurrentTime();

        juce::MouseEvent event (juce::Point<float> position, bool dragged) const
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                                     start, downTime, 1, dragged);
        }
    };

    // Presses the mouse in the middle of a control.
    Gesture press (juce::Component& target)
    {
        Gesture gesture { target, target.getLocalBounds().getCentre().toFloat() };
        target.mouseDown (gesture.event (gesture.start, false));
        runPendingMessages();
        return gesture;
    }

    // Moves the pressed mouse up by the given number of value steps of a 0-31 control (250 pixels
    // are the whole range, the framework's default for dragging).
    void dragUpBy (const Gesture& gesture, double steps)
    {
        const auto pixels = (float) (steps * 250.0 / 31.0);
        gesture.target.mouseDrag (gesture.event (gesture.start.translated (0.0f, -pixels), true));
        runPendingMessages();
    }

    void release (const Gesture& gesture, double steps)
    {
        const auto pixels = (float) (steps * 250.0 / 31.0);
        gesture.target.mouseUp (gesture.event (gesture.start.translated (0.0f, -pixels), true));
        runPendingMessages();
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b) { return test::samePixels (a, b); }

    static juce::Image resource (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

    std::unique_ptr<MainComponent> panel;
    bool stepped = true;
};
