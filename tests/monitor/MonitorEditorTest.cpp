// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's window, built headless: what it says of the set and of the head tracker, and
// which way its head looks.
#include "BinauralMonitorEditor.h"
#include "HeadView.h"
#include "SofaSets.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <cmath>
#include <memory>

namespace
{
class MonitorEditorTest : public ::testing::Test
{
protected:
    BinauralMonitorProcessor monitor;
    std::unique_ptr<BinauralMonitorEditor> editor;

    void open()
    {
        editor.reset (dynamic_cast<BinauralMonitorEditor*> (monitor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true); // as a host shows it (nothing is put on a screen)
    }

    void TearDown() override { editor.reset(); }

    template <typename T>
    T& child (const juce::String& componentID)
    {
        auto* c = dynamic_cast<T*> (editor->findChildWithID (componentID));
        if (c == nullptr)
            throw std::runtime_error (("no such component: " + componentID).toStdString());
        return *c;
    }

    // Puts text into the port field and confirms it as the return key does (the field posts
    // return presses as messages; this calls what they deliver).
    void typePort (const juce::String& text)
    {
        auto& field = child<juce::TextEditor> ("portField");
        field.setText (text, false);
        ASSERT_TRUE (field.onReturnKey != nullptr);
        field.onReturnKey();
    }

    void setOsc (bool on)
    {
        child<juce::ToggleButton> ("oscToggle").setToggleState (on, juce::sendNotificationSync);
        editor->refresh();
    }

    juce::String textOf (const char* componentID) { return child<juce::Label> (componentID).getText(); }
};

TEST_F (MonitorEditorTest, AStoredSetThatIsMissingShowsTheFallbackToTheDefault)
{
    const auto defaultSet = test::defaultSofaSet();
    if (defaultSet == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    // A state that names a set, restored after the file has gone.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gone", ".sofa");
    juce::MemoryBlock state;
    {
        BinauralMonitorProcessor saved;
        saved.setSofaFile (missing);
        saved.getStateInformation (state);
    }
    monitor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (monitor.waitForSet (120000));

    open();
    editor->refresh();

    const auto target = defaultSet.isSymbolicLink() ? defaultSet.getLinkedTarget() : defaultSet;
    EXPECT_TRUE (textOf ("setName").contains (target.getFileNameWithoutExtension())) << textOf ("setName");
    EXPECT_TRUE (textOf ("setName").contains ("default")) << textOf ("setName");

    auto& message = child<juce::Label> ("setMessage");
    EXPECT_TRUE (message.getText().contains (missing.getFileName())) << message.getText();
    EXPECT_TRUE (message.getText().contains ("default")) << message.getText();
    EXPECT_TRUE (message.isVisible());
    EXPECT_TRUE (editor->getLocalBounds().contains (message.getBounds()));
    EXPECT_GE (message.getHeight(), (int) message.getFont().getHeight());

    // Back to the default: nothing to explain any more.
    child<juce::TextButton> ("defaultButton").onClick();
    ASSERT_TRUE (monitor.waitForSet (120000));
    editor->refresh();
    EXPECT_EQ (textOf ("setMessage"), juce::String());
    EXPECT_FALSE (child<juce::TextButton> ("defaultButton").isEnabled());
}

TEST_F (MonitorEditorTest, ThePortFieldRefusesWhatIsNoPort)
{
    open();
    typePort ("9123");
    ASSERT_EQ (monitor.getOscSettings().port, 9123);
    EXPECT_EQ (textOf ("portMessage"), juce::String());

    for (const char* text : { "0", "65536", "70000", "99999", "", "abc", "12a" })
    {
        SCOPED_TRACE (text);
        typePort (text);
        EXPECT_EQ (monitor.getOscSettings().port, 9123);
        EXPECT_EQ (child<juce::TextEditor> ("portField").getText(), "9123");
        EXPECT_NE (textOf ("portMessage"), juce::String());
    }

    const std::pair<const char*, int> accepted[] = { { "1", 1 }, { "65535", 65535 }, { " 9000 ", 9000 } };
    for (const auto& [text, port] : accepted)
    {
        SCOPED_TRACE (text);
        typePort (text);
        EXPECT_EQ (monitor.getOscSettings().port, port);
        EXPECT_EQ (textOf ("portMessage"), juce::String());
    }
}

TEST_F (MonitorEditorTest, APortInUseIsSaidInTheWindow)
{
    // Another program holds a loopback port.
    auto blocker = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (blocker->bindToPort (0, "127.0.0.1"));
    const int port = blocker->getBoundPort();
    ASSERT_GT (port, 0);

    open();
    typePort (juce::String (port));
    setOsc (true);
    EXPECT_EQ (monitor.getHeadTracker().getStatus(), tessaphone::monitor::OscHeadTracker::Status::portUnavailable);
    EXPECT_EQ (textOf ("oscStatus"), "port " + juce::String (port) + " is in use");
    EXPECT_FALSE (monitor.isTracking());

    // Once it is free, switching on again listens there.
    blocker.reset();
    setOsc (false);
    EXPECT_EQ (textOf ("oscStatus"), "off");
    setOsc (true);
    EXPECT_EQ (textOf ("oscStatus"), "listening on 127.0.0.1:" + juce::String (port));
    setOsc (false);
}

TEST_F (MonitorEditorTest, TheTrackerFiguresShowWhatArrived)
{
    auto probe = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (probe->bindToPort (0, "127.0.0.1"));
    const int port = probe->getBoundPort();
    probe.reset();

    open();
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    typePort (juce::String (port));
    setOsc (true);
    ASSERT_EQ (textOf ("oscStatus"), "listening on 127.0.0.1:" + juce::String (port));
    EXPECT_TRUE (textOf ("oscFigures").contains ("no messages yet")) << textOf ("oscFigures");

    // Four orientations and one message of a known address with the wrong arguments.
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (sender.send ("/ypr", 10.0f * (float) i, 0.0f, 0.0f));
    ASSERT_TRUE (sender.send ("/ypr", juce::String ("north")));

    const auto& tracker = monitor.getHeadTracker();
    for (int wait = 0; wait < 400 && (tracker.getMessageCount() < 4 || tracker.getMalformedCount() < 1); ++wait)
        juce::Thread::sleep (50);
    ASSERT_EQ (tracker.getMessageCount(), 4);
    ASSERT_EQ (tracker.getMalformedCount(), 1);

    // The rate is counted over a second from the window's opening.
    const auto sinceOpened = juce::Time::getMillisecondCounterHiRes() - opened;
    if (sinceOpened < 1100.0)
        juce::Thread::sleep (1100 - (int) sinceOpened);
    editor->refresh();
    const auto figures = textOf ("oscFigures");
    EXPECT_FALSE (figures.startsWith ("0.0 ")) << figures;
    EXPECT_TRUE (figures.contains ("messages/s")) << figures;
    EXPECT_TRUE (figures.contains ("last ")) << figures;
    EXPECT_FALSE (figures.contains ("no messages yet")) << figures;
    EXPECT_TRUE (figures.contains ("1 malformed")) << figures;
    setOsc (false);
}

// The centre of the teal pixels of a rendered head view (the nose), from the dial's centre.
juce::Point<double> noseOffset (const juce::Image& image, juce::Point<double> centre, int& count)
{
    const juce::Colour teal (0xFF009F98);
    double x = 0.0, y = 0.0;
    count = 0;
    for (int py = 0; py < image.getHeight(); ++py)
        for (int px = 0; px < image.getWidth(); ++px)
        {
            const auto c = image.getPixelAt (px, py);
            if (std::abs (c.getRed() - teal.getRed()) + std::abs (c.getGreen() - teal.getGreen()) + std::abs (c.getBlue() - teal.getBlue()) < 24
                && c.getAlpha() > 200)
            {
                x += px + 0.5;
                y += py + 0.5;
                ++count;
            }
        }
    return count > 0 ? juce::Point<double> (x / count - centre.x, y / count - centre.y) : juce::Point<double>();
}

TEST (HeadView, TheNosePointsWhereTheYawSays)
{
    HeadView view;
    view.setSize (240, 262);
    const juce::Point<double> centre (120.0, (262.0 - HeadView::textHeight) / 2.0);

    // Yaw in degrees: 0 ahead (up on the screen), positive to the right (clockwise from above).
    for (float yaw : { 0.0f, 30.0f, 90.0f, -90.0f, -135.0f, 180.0f })
    {
        SCOPED_TRACE (yaw);
        view.setOrientation ({ yaw, 10.0f, -5.0f });
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        int count = 0;
        const auto offset = noseOffset (image, centre, count);
        ASSERT_GT (count, 20);

        const double expected = yaw * juce::MathConstants<double>::pi / 180.0;
        const juce::Point<double> direction (std::sin (expected), -std::cos (expected));
        const double along = offset.x * direction.x + offset.y * direction.y;
        const double across = offset.x * direction.y - offset.y * direction.x;
        EXPECT_GT (along, 40.0);                     // well out from the centre, on the yaw's side
        EXPECT_LT (std::abs (across), 0.05 * along); // within about 3 degrees of the yaw
    }
}
} // namespace
