// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout: every component at its place, shown or hidden by the output choice,
// the channel names and the stereo labels.
#include "EditorFixture.h"

#include <limits>

#include <TessaphoneImages.h>

namespace id = tessaphone::params::id;
using juce::Rectangle;

namespace
{
// Checks the plugin window built by the editor: where each component lies, when it shows, how it
// stacks, what its controls say and which pixels it paints. One table of expected rectangles
// drives both the placement and the visibility tests. The tests share a path through the fixture:
// set parameters or published levels, open the editor or call its timerCallback by hand, then read
// a child found by its component ID or a rendered picture. Order matters, since a value set before
// open tests the opening state and one set afterwards tests the update.
struct Placement
{
    juce::String componentID;
    Rectangle<int> bounds;
};

std::vector<Placement> expectedPlacements()
{
    // Rectangles are x, y, width, height in window pixels. Each head sits 16 pixels inside its
    // knob on every side: the yaw knob starts at 283 and is 204 wide, so its head starts at 299
    // and is 172 wide. Several rectangles are shared on purpose by the two stereo modes, such as
    // both panels at 400, 410, so moving one control means checking its counterpart.
    std::vector<Placement> p {
        { "filterBox", { 545, 15, 120, 20 } },
        { "yawKnob", { 283, 57, 204, 204 } },
        { "pitchKnob", { 21, 77, 164, 164 } },
        { "rollKnob", { 585, 77, 164, 164 } },
        { "yawHead", { 299, 73, 172, 172 } },
        { "pitchHead", { 37, 93, 132, 132 } },
        { "rollHead", { 601, 93, 132, 132 } },
        { "yawReadout", { 359, 326, 52, 20 } },
        { "pitchReadout", { 77, 275, 52, 20 } },
        { "rollReadout", { 641, 275, 52, 20 } },
        { "highPassButton", { 228, 258, 54, 54 } },
        { "highPassImage", { 228, 258, 54, 54 } },
        { "orientationButton", { 488, 258, 54, 54 } },
        { "orientationImage", { 488, 258, 54, 54 } },
        { "outputBox", { 520, 383, 123, 20 } },
        { "trimReadout", { 154, 383, 68, 20 } },
        { "trimSlider", { 21, 429, 334, 13 } },
        { "virtualMicPanel", { 400, 410, 370, 190 } },
        { "midSidePanel", { 400, 410, 370, 190 } },
        { "micPatternSlider", { 510, 407, 72, 144 } },
        { "micWidthSlider", { 582, 407, 72, 144 } },
        { "micPatternReadout", { 426, 469, 67, 20 } },
        { "micWidthReadout", { 670, 469, 67, 20 } },
        { "micTypeBox", { 661, 427, 85, 20 } },
        { "patternDrawers[0]", { 533, 430, 99, 99 } },
        { "patternDrawers[1]", { 533, 430, 99, 99 } },
        { "msPatternSlider", { 510, 407, 72, 144 } },
        { "msBalanceSlider", { 582, 407, 72, 144 } },
        { "msPatternReadout", { 426, 469, 67, 20 } },
        { "msBalanceReadout", { 670, 469, 67, 20 } },
        { "msOutputBox", { 428, 510, 70, 20 } },
    };
    // The three dots of each group are 15 pixels apart, with tops at 265, 280 and 295.
    for (int i = 0; i < 3; ++i)
    {
        p.push_back ({ "highPassDotButtons[" + juce::String (i) + "]", { 211, 265 + 15 * i, 7, 8 } });
        p.push_back ({ "orientationDotButtons[" + juce::String (i) + "]", { 552, 265 + 15 * i, 7, 8 } });
    }
    // A light is 7 pixels high and starts 1 pixel below its 9-pixel meter, which centres it on the
    // bar: input 2 has its meter at 478 to 486 and its light at 479 to 485.
    for (int i = 0; i < 8; ++i)
    {
        p.push_back ({ "inputMeters[" + juce::String (i) + "]", { 25, 448 + 15 * i, 312, 9 } });
        p.push_back ({ "inputPeakLights[" + juce::String (i) + "]", { 343, 449 + 15 * i, 7, 7 } });
    }
    // Nine rows, one for each channel of a second-order signal. Here the light stands left of the
    // meter, at 419 against 433, where the inputs have it on the right.
    for (int k = 0; k < 9; ++k)
    {
        p.push_back ({ "outputMeters[" + juce::String (k) + "]", { 433, 433 + 15 * k, 312, 9 } });
        p.push_back ({ "outputPeakLights[" + juce::String (k) + "]", { 419, 434 + 15 * k, 7, 7 } });
        p.push_back ({ "channelLabels[" + juce::String (k) + "]", { 398, 433 + 15 * k, 20, 11 } });
    }
    // The first stereo row is at 538 = 433 + 15 * 7, so these rows must move along with the output
    // meters.
    for (int j = 0; j < 2; ++j)
    {
        // The stereo meters, lights and labels take the places of output channels 7 and 8.
        p.push_back ({ "stereoMeters[" + juce::String (j) + "]", { 433, 538 + 15 * j, 312, 9 } });
        p.push_back ({ "stereoPeakLights[" + juce::String (j) + "]", { 419, 539 + 15 * j, 7, 7 } });
        p.push_back ({ "stereoLabels[" + juce::String (j) + "]", { 398, 538 + 15 * j, 20, 11 } });
    }
    return p;
}

// Components shown only in some output modes; everything else is always visible.
const juce::StringArray virtualMicOnly { "virtualMicPanel", "micTypeBox", "micWidthSlider", "micWidthReadout", "micPatternSlider", "micPatternReadout" };
// The stereo labels belong here and not in the list shared by both stereo modes, because they stay
// hidden in the virtual-microphone mode.
const juce::StringArray midSideOnly { "midSidePanel", "msOutputBox", "msBalanceSlider", "msBalanceReadout", "msPatternSlider", "msPatternReadout",
                                      "stereoLabels[0]", "stereoLabels[1]" };
// Shown in output modes 4 and 5 alike. The three lists must not overlap, as the visibility test
// takes the first list that contains an ID.
const juce::StringArray stereoModes { "stereoMeters[0]", "stereoMeters[1]", "stereoPeakLights[0]", "stereoPeakLights[1]", "patternDrawers[0]", "patternDrawers[1]" };
} // namespace

TEST_F (EditorTest, WindowIsFixedAt770By600)
{
    // Other tests read absolute pixels, as far out as (765, 595), and so depend on this size.
    open();
    EXPECT_EQ (editor->getWidth(), 770);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorTest, EveryComponentAtItsPlace)
{
    // Bounds are compared for hidden components too, so one opening covers the controls of all
    // modes. getBounds leaves out a component's transform, which keeps a turned head from
    // upsetting the comparison. The R toggle is checked apart from the table because its y follows
    // the R label's index: 433 + 90 - 3 = 520, with a height of 11 + 6 = 17.
    open();
    for (const auto& p : expectedPlacements())
        EXPECT_EQ (child (p.componentID).getBounds(), p.bounds) << p.componentID;

    // The R toggle lies on the R label (position 6 for ambiX), 3 pixels taller above and below.
    EXPECT_EQ (child ("activateRButton").getBounds(), Rectangle<int> (398, 433 + 15 * 6 - 3, 20, 17));
}

TEST_F (EditorTest, VisibilityFollowsTheOutputChoice)
{
    // Opening the window in each mode, and switching to each mode while it is open.
    for (bool switchWhileOpen : { false, true })
    {
        // Choices 0 to 3 are the B-format outputs, 4 is the virtual microphone and 5 is mid-side.
        for (int output = 0; output < 6; ++output)
        {
            SCOPED_TRACE ("output " + juce::String (output) + (switchWhileOpen ? " (switched)" : " (opened)"));
            if (switchWhileOpen)
            {
                // Opens once, on the first round of the switching pass. The output parameter still
                // holds 5 from the opening pass, so the first switch is from mid-side back to 0,
                // and the later ones step through neighbouring modes in the same window.
                if (editor == nullptr)
                    open();
                set (id::output, (float) output);
                // Called directly so that the result doesn't wait on a running message loop.
                editor->timerCallback();
            }
            else
            {
                // The old editor has to go before the parameter changes; otherwise the new mode
                // could reach the window by an update and not by the opening that this pass is
                // about.
                editor.reset();
                set (id::output, (float) output);
                open();
            }

            const bool vm = output == 4, ms = output == 5;
            for (const auto& p : expectedPlacements())
            {
                // A component in none of the lists is expected to be visible in every mode. That
                // includes the output meters and channel labels lying under a panel: they are
                // covered, not hidden, which is why the stacking test matters.
                bool expected = true;
                if (virtualMicOnly.contains (p.componentID))
                    expected = vm;
                else if (midSideOnly.contains (p.componentID))
                    expected = ms;
                else if (stereoModes.contains (p.componentID))
                    expected = vm || ms;
                EXPECT_EQ (child (p.componentID).isVisible(), expected) << p.componentID;
            }
        }
        // Leaves no editor behind, so the switching pass opens its own window.
        editor.reset();
    }
}

TEST_F (EditorTest, StackingOrder)
{
    // Stacking is read from the child index: a higher index is painted later and lies in front.
    // Hidden children keep their index, so the order of both stereo panels can be checked from one
    // opening, whatever the output choice.
    open();
    auto z = [this] (const char* componentID) { return editor->getIndexOfChildComponent (&child (componentID)); };

    // Each pair: the first lies below the second.
    const std::pair<const char*, const char*> below[] = {
        { "yawHead", "yawKnob" },
        { "pitchHead", "pitchKnob" },
        { "rollHead", "rollKnob" },
        { "orientationImage", "orientationButton" },
        { "highPassImage", "highPassButton" },
        { "activateRButton", "channelLabels[6]" },
        { "activateRButton", "channelLabels[4]" },
        { "outputMeters[8]", "virtualMicPanel" },
        { "channelLabels[8]", "virtualMicPanel" },
        { "outputPeakLights[8]", "midSidePanel" },
        { "virtualMicPanel", "stereoMeters[0]" },
        { "midSidePanel", "stereoPeakLights[1]" },
        { "midSidePanel", "patternDrawers[0]" },
        { "patternDrawers[1]", "micPatternSlider" },
        { "patternDrawers[1]", "msBalanceSlider" },
        { "midSidePanel", "micTypeBox" },
        { "midSidePanel", "msOutputBox" },
        { "midSidePanel", "stereoLabels[0]" },
    };
    // Indices are compared pair by pair, not with fixed numbers, so a new component may be added
    // anywhere that keeps these relations.
    for (const auto& [lower, upper] : below)
        EXPECT_LT (z (lower), z (upper)) << lower << " under " << upper;

    // Clicks land where the user aims: on the invisible buttons, not the pictures under them.
    const std::pair<juce::Point<int>, const char*> hits[] = {
        { { 255, 285 }, "highPassButton" },
        { { 515, 285 }, "orientationButton" },
        { { 214, 286 }, "highPassDotButtons[1]" },
        { { 555, 301 }, "orientationDotButtons[2]" },
        { { 385, 100 }, "yawKnob" },
        { { 408, 433 + 15 * 6 - 2 }, "activateRButton" },
    };
    // Each point lies inside the expected component, and most of them inside a second one as well:
    // (385, 100) is within both the yaw head and its knob. The R toggle is tried at y 521, in the
    // strip above its label, which starts at 523.
    for (const auto& [point, expected] : hits)
        EXPECT_EQ (editor->getComponentAt (point), &child (expected)) << expected;
}

//==============================================================================
TEST_F (EditorTest, ChannelLabelsFollowTheOutputChoiceAtOpening)
{
    const struct
    {
        // The output parameter's choice index.
        int output;
        // The nine label texts joined by single spaces. Nine empty labels therefore give a string
        // of eight spaces, not an empty one.
        const char* labels;
        // Where R stands in the row of labels, counted from 0: "W Y Z X V T R" puts it at 6, "W X
        // Y Z R" at 4. The stereo modes keep 6 although their labels are blank.
        int rLabelIndex;
    } table[] = {
        { 0, "W Y Z X V T R S U", 6 },
        { 1, "W Y Z X V T R S U", 6 },
        { 2, "W X Y Z R S T U V", 4 },
        { 3, "W X Y Z R S T U V", 4 },
        { 4, "        ", 6 }, // empty, under the panel
        { 5, "        ", 6 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.output);
        // A fresh window for each row, so that the labels come from opening and not from an
        // earlier row's state.
        editor.reset();
        set (id::output, (float) row.output);
        open();

        juce::StringArray shown;
        for (int k = 0; k < 9; ++k)
            shown.add (child<juce::Label> (indexed ("channelLabels", k)).getText());
        EXPECT_EQ (shown.joinIntoString (" "), juce::String (row.labels));
        EXPECT_EQ (editor->getRLabelIndex(), row.rLabelIndex);
    }
}

TEST_F (EditorTest, StereoLabelsNameTheMidSideOutput)
{
    const struct
    {
        int output;
        int msOutput;
        const char* first;
        const char* second;
        bool visible;
    } table[] = {
        { 5, 1, "M", "S", true },
        { 5, 0, "L", "R", true },
        { 4, 1, nullptr, nullptr, false }, // the virtual-microphone panel names its channels itself
    };

    // One window serves all rows, so every change has to arrive through the timer. The last row
    // goes from mid-side to the virtual microphone and thereby shows that labels already visible
    // are hidden again.
    open();
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.output) + "/" + juce::String (row.msOutput));
        set (id::output, (float) row.output);
        set (id::msOutput, (float) row.msOutput);
        editor->timerCallback();

        auto& first = child<juce::Label> ("stereoLabels[0]");
        auto& second = child<juce::Label> ("stereoLabels[1]");
        EXPECT_EQ (first.isVisible(), row.visible);
        EXPECT_EQ (second.isVisible(), row.visible);
        // A null text marks a row whose labels are hidden; what they hold then is left open.
        if (row.first != nullptr)
        {
            EXPECT_EQ (first.getText(), row.first);
            EXPECT_EQ (second.getText(), row.second);
        }
    }
}

//==============================================================================
TEST_F (EditorTest, ControlsAreBoundToTheirParameters)
{
    open();
    // The two bytes are the degree sign in UTF-8. They need fromUTF8 because a juce::String made
    // from a plain char pointer expects ASCII.
    const juce::String degree = juce::String::fromUTF8 ("\xc2\xb0");

    // Parameter value -> the controls that show it, and the read-out's text.
    const struct
    {
        const char* parameter;
        float value;
        std::vector<const char*> controls;
        const char* readout;
        juce::String text;
    } table[] = {
        { id::trim, 3.5f, { "trimSlider", "trimReadout" }, "trimReadout", "3.5 dB" },
        { id::yaw, 90.0f, { "yawKnob", "yawReadout" }, "yawReadout", "90.0" + degree },
        { id::pitch, -30.0f, { "pitchKnob", "pitchReadout" }, "pitchReadout", "-30.0" + degree },
        { id::roll, 12.5f, { "rollKnob", "rollReadout" }, "rollReadout", "12.5" + degree },
        { id::micWidth, 120.0f, { "micWidthSlider", "micWidthReadout" }, "micWidthReadout", "120.0" + degree },
        { id::msPattern, 1.5f, { "msPatternSlider", "msPatternReadout" }, "msPatternReadout", "1.50" },
        { id::msBalance, -0.5f, { "msBalanceSlider", "msBalanceReadout" }, "msBalanceReadout", "-0.50" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.parameter);
        // Values are given in the parameter's own units, not as 0 to 1: yaw takes 90 degrees, and
        // a choice takes its index. No timerCallback follows in this test, so the controls must
        // receive the value through their binding.
        set (row.parameter, row.value);
        for (auto* control : row.controls)
            EXPECT_NEAR (child<juce::Slider> (control).getValue(), row.value, 1e-6) << control;
        // The text is checked apart from the value because it adds the unit and a fixed number of
        // decimals: one for decibels and degrees, two for the pattern and balance, so 1.5 reads
        // "1.50".
        EXPECT_EQ (test::valueText (child<juce::Slider> (row.readout)), row.text);
    }

    // Choices: parameter index i is item i of the box; the boxes list one item per choice.
    const std::pair<const char*, const char*> boxes[] = {
        { id::output, "outputBox" },
        { id::filter, "filterBox" },
        { id::micType, "micTypeBox" },
        { id::msOutput, "msOutputBox" }
    };
    for (const auto& [parameter, box] : boxes)
    {
        auto& comboBox = child<juce::ComboBox> (box);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (parameter));
        // The cast gives null for a missing parameter or one of another type, so the test must
        // stop here before choice is used.
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (comboBox.getNumItems(), choice->choices.size()) << box;
        // Index 1 tells an index from a normalised value: for the six outputs a normalised 1.0
        // would select the last item, not the second.
        set (parameter, 1.0f);
        EXPECT_EQ (comboBox.getSelectedItemIndex(), 1) << box;
    }

    set (id::activateR, 1.0f);
    EXPECT_TRUE (child<juce::Button> ("activateRButton").getToggleState());
}

TEST_F (EditorTest, ComboBoxItems)
{
    open();
    const std::pair<const char*, juce::StringArray> table[] = {
        { "outputBox", { "ambiX 2nd Order", "ambiX 1st Order", "FuMa 2nd Order", "FuMa 1st Order", "Virtual Mic", "Mid-Side" } },
        { "filterBox", { "Type 1", "Type 2", "Type 1 LN", "Type 2 LN", "none", "Custom" } },
        { "micTypeBox", { "Basic", "Max rE", "In-Phase", "Figure 8" } },
        { "msOutputBox", { "L-R", "M-S" } },
    };
    for (const auto& [box, items] : table)
    {
        auto& comboBox = child<juce::ComboBox> (box);
        juce::StringArray shown;
        for (int i = 0; i < comboBox.getNumItems(); ++i)
        {
            shown.add (comboBox.getItemText (i));
            // Item IDs run from 1 because a ComboBox keeps 0 for "nothing selected". The check
            // after the loop takes an ID, not an index, so its 5 is "none".
            EXPECT_EQ (comboBox.getItemId (i), i + 1);
        }
        EXPECT_EQ (shown, items) << box;
    }

    // No custom file yet: the fifth filter item is there but cannot be chosen.
    EXPECT_FALSE (child<juce::ComboBox> ("filterBox").isItemEnabled (5));
}

TEST_F (EditorTest, KnobsTurnTheWayTheirScalesRead)
{
    open();
    constexpr float pi = juce::MathConstants<float>::pi;

    // Knob -> its arc, whether it stops at the ends, and the angle of some values.
    const struct
    {
        // Angles are in radians, clockwise from the top. Yaw covers a whole turn with 0 degrees at
        // the top; pitch uses an arc on the right and roll one across the top. Roll ends at 9 * pi
        // / 4 instead of wrapping to pi / 4, so that the angle keeps growing along the arc.
        const char* knob;
        float start, end;
        // False lets a drag run past one end and come in at the other, which suits yaw, where both
        // ends are the same direction.
        bool stops;
        std::vector<std::pair<double, float>> angles;
    } table[] = {
        { "yawKnob", pi, 3 * pi, false, { { 0.0, 2 * pi }, { 90.0, 2.5f * pi }, { -180.0, pi } } },
        { "pitchKnob", pi / 4, 3 * pi / 4, true, { { 45.0, pi / 4 }, { 0.0, pi / 2 }, { -45.0, 3 * pi / 4 } } },
        { "rollKnob", 7 * pi / 4, 9 * pi / 4, true, { { -45.0, 7 * pi / 4 }, { 0.0, 2 * pi }, { 45.0, 9 * pi / 4 } } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.knob);
        auto& knob = child<juce::Slider> (row.knob);
        const auto rotary = knob.getRotaryParameters();
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, row.start);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, row.end);
        EXPECT_EQ (rotary.stopAtEnd, row.stops);
        EXPECT_TRUE (knob.getProperties().contains ("fromCentre"));
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);

        for (const auto& [value, angle] : row.angles)
        {
            // The angle is worked out from the value's share of the travel. Yaw 90 is at 0.75,
            // giving pi + 0.75 * 2 * pi = 2.5 * pi, three o'clock. Pitch runs backwards: 45
            // degrees must give 0, the upper end of its arc, and -45 must give 1.
            const auto p = (float) knob.valueToProportionOfLength (value);
            EXPECT_NEAR (row.start + p * (row.end - row.start), angle, 1e-5) << value;
        }
    }
}

//==============================================================================
TEST_F (EditorTest, HeadsTurnWithTheRotation)
{
    open();
    set (id::yaw, 90.0f);
    set (id::pitch, 30.0f);
    set (id::roll, -45.0f);
    editor->timerCallback();

    constexpr float deg = juce::MathConstants<float>::pi / 180.0f;

    // A point above each head's centre, and where the turn takes it (in window pixels).
    const struct
    {
        const char* head;
        // The middle of the head's rectangle in the placement table: 299 + 86 = 385 and 73 + 86 =
        // 159 for yaw. Change both together.
        juce::Point<float> centre;
        // Pitch has the opposite sign to its parameter, while yaw and roll keep theirs.
        float turn; // clockwise on screen
    } table[] = {
        { "yawHead", { 385.0f, 159.0f }, 90.0f * deg },    // a quarter turn clockwise
        { "pitchHead", { 103.0f, 159.0f }, -30.0f * deg }, // 30 degrees anticlockwise: the face looks up
        { "rollHead", { 667.0f, 159.0f }, -45.0f * deg },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.head);
        const auto t = child (row.head).getTransform();
        const auto moved = row.centre.translated (0.0f, -50.0f).transformedBy (t);
        // Screen y grows downwards, hence the minus before the cosine. For yaw, the point (385,
        // 109) must move to (435, 159); for pitch, (103, 109) must move to about (78, 115.7).
        const juce::Point<float> expected (row.centre.x + 50.0f * std::sin (row.turn), row.centre.y - 50.0f * std::cos (row.turn));
        EXPECT_NEAR (moved.x, expected.x, 1e-3);
        EXPECT_NEAR (moved.y, expected.y, 1e-3);
        // The centre must stay where it is. A turn about another point, such as the window's
        // corner, would carry the head off its knob.
        const auto fixed = row.centre.transformedBy (t);
        EXPECT_NEAR (fixed.x, row.centre.x, 1e-3);
        EXPECT_NEAR (fixed.y, row.centre.y, 1e-3);
    }
}

TEST_F (EditorTest, MetersFollowThePublishedLevels)
{
    open();
    auto& m = meters();
    // 20 * log10 (0.5) is -6.02 dB, and (60 - 6.02) / 60 * 312 is 280.69, which rounds to 281.
    m.inputRms[2] = 0.5f;          // -6.02 dB: 281 of 312 pixels
    m.inputPeak[2] = 2.0f;         // +6 dB, shown at 0 dB
    m.inputClipHold[5] = 480;      // clipping recently
    m.outputRms[3] = 0.031622776f; // -30 dB: the right half
    m.outputPeak[3] = 0.0f;
    editor->timerCallback();

    auto& input = child<Meter> ("inputMeters[2]");
    EXPECT_NEAR (input.getLevel(), -6.0206f, 1e-3);
    EXPECT_FLOAT_EQ (input.getPeakLevel(), 0.0f);
    EXPECT_FLOAT_EQ (child<Meter> ("inputMeters[0]").getLevel(), -100.0f);
    EXPECT_TRUE (child<PeakLight> ("inputPeakLights[5]").isLit());
    EXPECT_FALSE (child<PeakLight> ("inputPeakLights[4]").isLit());

    // Read back from the rendered window: the green bar of input 3 from x 25, 281 pixels long;
    // the blue bar of output 4 over the right half of its meter.
    const auto image = renderWindow();
    const juce::Colour green (0xFF00AB71), blue (0xFF4F94D2);
    // Counts exact matches of the colour over from up to, but not including, to. Blended edge
    // pixels don't count.
    auto run = [&image] (int y, int from, int to, juce::Colour c) {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += image.getPixelAt (x, y) == c ? 1 : 0;
        return n;
    };
    // Adding 4 picks the middle row of the 9-pixel meter. The count alone would also accept a
    // shifted bar, so the pixels at both ends and the one just beyond are checked too.
    const int inputRow = 448 + 15 * 2 + 4;
    EXPECT_EQ (run (inputRow, 25, 25 + 312, green), 281);
    EXPECT_EQ (image.getPixelAt (25, inputRow), green);
    EXPECT_EQ (image.getPixelAt (25 + 280, inputRow), green);
    EXPECT_NE (image.getPixelAt (25 + 281, inputRow), green);

    const int outputRow = 433 + 15 * 3 + 4;
    // Pixels 156 to 311 are the bar; the last one carries the white marker of a silent peak
    // (the -60 dB end, on the right for an output).
    EXPECT_EQ (run (outputRow, 433, 433 + 312, blue), 155);
    EXPECT_EQ (image.getPixelAt (433 + 156, outputRow), blue);
    EXPECT_LE (test::colourDistance (image.getPixelAt (433 + 311, outputRow), juce::Colour (0xFFFFFFFF)), 3);
    EXPECT_NE (image.getPixelAt (433 + 155, outputRow), blue);

    // The clip light, red; its neighbour dark grey.
    EXPECT_EQ (image.getPixelAt (343 + 3, 449 + 15 * 5 + 3), juce::Colour (0xFFC82B54));
    EXPECT_EQ (image.getPixelAt (343 + 3, 449 + 15 * 4 + 3), juce::Colour (0xFF3F3F3F));
}

TEST_F (EditorTest, NonFiniteLevelsShowFullScaleWithTheClipLight)
{
    open();
    auto& m = meters();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Neither clip hold is set in this test, so the lights must come on from the levels
    // themselves.
    m.inputRms[1] = nan;
    m.inputPeak[1] = nan;
    m.outputRms[2] = inf;
    m.outputPeak[2] = inf;
    editor->timerCallback();

    for (const auto& [meter, light] : { std::pair ("inputMeters[1]", "inputPeakLights[1]"),
                                        std::pair ("outputMeters[2]", "outputPeakLights[2]") })
    {
        SCOPED_TRACE (meter);
        // NaN and infinity have to end up as a level that fills exactly the meter's 312 pixels, no
        // more.
        EXPECT_EQ (Meter::fillPixels (child<Meter> (meter).getLevel(), -60.0f, 312), 312);
        EXPECT_EQ (child<Meter> (meter).getPeakLevel(), 0.0f);
        EXPECT_TRUE (child<PeakLight> (light).isLit());
    }

    // Finite levels again: the meters and lights follow.
    m.inputRms[1] = m.inputPeak[1] = m.outputRms[2] = m.outputPeak[2] = 0.0f;
    // A second tick shows that nothing sticks: the NaN must not live on in a meter or light once
    // the published level is finite.
    editor->timerCallback();
    EXPECT_EQ (child<Meter> ("inputMeters[1]").getLevel(), -100.0f);
    EXPECT_FALSE (child<PeakLight> ("inputPeakLights[1]").isLit());
    EXPECT_FALSE (child<PeakLight> ("outputPeakLights[2]").isLit());
}

TEST_F (EditorTest, StereoMetersShowTheFirstTwoOutputs)
{
    set (id::output, 4.0f);
    open();
    auto& m = meters();
    // The same slot would feed output meter 0 in a B-format mode. Here 1.0 must show as 0 dB on
    // the first stereo meter, while output meter 0 stays at its floor of -100 dB.
    m.outputRms[0] = 1.0f;
    m.outputRms[1] = 0.001f;
    m.outputClipHold[1] = 10;
    editor->timerCallback();

    EXPECT_FLOAT_EQ (child<Meter> ("stereoMeters[0]").getLevel(), 0.0f);
    EXPECT_NEAR (child<Meter> ("stereoMeters[1]").getLevel(), -60.0f, 1e-3);
    EXPECT_TRUE (child<PeakLight> ("stereoPeakLights[1]").isLit());
    // The B-format meters are not fed in the stereo modes.
    EXPECT_FLOAT_EQ (child<Meter> ("outputMeters[0]").getLevel(), -100.0f);
}

TEST_F (EditorTest, PolarDisplaysShowTheProcessorsPatterns)
{
    set (id::output, 4.0f);
    open();
    editor->timerCallback();

    const juce::dsp::Matrix<float>* patterns[] = { &processor.getDisplayPattern1(), &processor.getDisplayPattern2() };
    for (int j = 0; j < 2; ++j)
    {
        auto& drawer = child<DirectivityPatternDrawer> (indexed ("patternDrawers", j));
        EXPECT_EQ (drawer.getPointCount(), 360);
        // The row counts must agree before the loop indexes both matrices with the same k, so a
        // mismatch ends the test here.
        ASSERT_EQ (drawer.getPatternValues().getNumRows(), patterns[j]->getNumRows());
        for (size_t k = 0; k < patterns[j]->getNumRows(); ++k)
            ASSERT_EQ (drawer.getPatternValues() (k, 0), (*patterns[j]) (k, 0)) << k;
    }
    EXPECT_EQ (child<DirectivityPatternDrawer> ("patternDrawers[0]").getStrokeColour(), juce::Colour (0xFF00AB71));
    EXPECT_EQ (child<DirectivityPatternDrawer> ("patternDrawers[1]").getStrokeColour(), juce::Colour (0xFF4F94D2));
}

TEST_F (EditorTest, PaintsDotsAndVersionOverTheBackground)
{
    // Set before opening, so the first picture already has to show these choices: orientation dot
    // 2 and high-pass dot 1.
    set (id::orientation, 2.0f);
    set (id::highPass, 1.0f);
    set (id::hpCutoff, 1.0f);
    open();
    const auto image = renderWindow();

    const juce::Colour teal (0xFF009F98), green (0xFF00AB71), grey (0xFF828282);
    for (int i = 0; i < 3; ++i)
    {
        // The painted dots are 15.5 pixels apart, while their buttons are 15 apart. The sampled
        // rows come out as 269, 285 and 300 after truncation, and each still falls within its own
        // button.
        const int y = (int) (266.0f + 15.5f * (float) i + 3.5f);
        EXPECT_EQ (image.getPixelAt (555, y), i == 2 ? teal : grey) << "orientation dot " << i;
        EXPECT_EQ (image.getPixelAt (214, y), i == 1 ? green : grey) << "high-pass dot " << i;
    }

    // The version text "v1.2.0" in grey at 25, 42.
    int ink = 0;
    // Counts near-grey pixels in a box of 50 by 12. Text edges are blended, hence the colour
    // tolerance and the low threshold; this shows that something is written there, not which
    // characters.
    for (int y = 42; y < 54; ++y)
        for (int x = 25; x < 75; ++x)
            ink += test::colourDistance (image.getPixelAt (x, y), grey) < 30 ? 1 : 0;
    EXPECT_GT (ink, 15);

    // The background art fills the window (opaque everywhere).
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (765, 595).getAlpha(), 255);
}
