// SPDX-License-Identifier: GPL-3.0-or-later
// Tessaphone Control: one window holding the control panel. Everything it shows comes from the
// microphone, read anew after every start; it keeps no settings of its own.
#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TessaphoneHIDApplication : public juce::JUCEApplication
{
public:
    TessaphoneHIDApplication() = default;
    ~TessaphoneHIDApplication() override = default;

    const juce::String getApplicationName() override { return "Tessaphone Control"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }

    // A second start runs a second, independent instance.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    // Deleting the window deletes the panel, which sends the changes still waiting and closes the
    // link. The window goes from the screen first: a slow microphone may take a moment.
    void shutdown() override
    {
        if (mainWindow != nullptr)
            mainWindow->removeFromDesktop();
        mainWindow.reset();
    }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override { quit(); }

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons,
                              true)
        {
            setUsingNativeTitleBar (true);
            // The window takes the panel's 576 x 360 and follows later changes of its size.
            setContentOwned (new MainComponent(), true);
            // No limits: the panel keeps its design centred in whatever size the window has.
            setResizable (true, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        // Shows the panel's tooltips: which microphone is in use, values beyond a control's range.
        juce::TooltipWindow tooltipWindow;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (TessaphoneHIDApplication)
