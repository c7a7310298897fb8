// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's buttons and boxes do: the high-pass and orientation pictures and dots, the
// R-channel toggle, the output box's channel names, the pattern read-out by microphone type,
// and the custom filter file.
#include "../support/SamePixels.h"
#include "EditorFixture.h"

#include <TessaphoneImages.h>

namespace id = tessaphone::params::id;
using juce::Point;

namespace
{
using test::samePixels;

juce::Image highPassPicture (int n)
{
    using namespace TessaphoneImages;
    const std::pair<const char*, int> data[] = { { TPC_hp_0_png, TPC_hp_0_pngSize }, { TPC_hp_1_png, TPC_hp_1_pngSize }, { TPC_hp_2_png, TPC_hp_2_pngSize }, { TPC_hp_3_png, TPC_hp_3_pngSize } };
    return juce::ImageFileFormat::loadFrom (data[n].first, (size_t) data[n].second);
}

juce::Image orientationPicture (int n)
{
    using namespace TessaphoneImages;
    const std::pair<const char*, int> data[] = { { TPC_or_0_png, TPC_or_0_pngSize }, { TPC_or_1_png, TPC_or_1_pngSize }, { TPC_or_2_png, TPC_or_2_pngSize } };
    return juce::ImageFileFormat::loadFrom (data[n].first, (size_t) data[n].second);
}

const juce::Colour green { 0xFF00AB71 }, teal { 0xFF009F98 }, grey { 0xFF828282 }, labelGrey { 0xFF3F3F3F };
const Point<int> highPassPictureCentre { 255, 285 }, orientationPictureCentre { 515, 285 };
Point<int> highPassDot (int i) { return { 214, 265 + 15 * i + 4 }; }
Point<int> orientationDot (int i) { return { 555, 265 + 15 * i + 4 }; }
} // namespace

//==============================================================================
TEST_F (EditorTest, HighPassPictureCyclesOffThroughTheThreeCutOffs)
{
    open();
    ASSERT_EQ (get (id::highPass), 0.0f);

    // Clicks on the picture, starting from off: 80, 120, 160 Hz, off, 80 Hz.
    const struct
    {
        float active, cutoff;
        int picture, dot; // dot -1: none lit
    } steps[] = { { 1, 0, 1, 0 }, { 1, 1, 2, 1 }, { 1, 2, 3, 2 }, { 0, 2, 0, -1 }, { 1, 0, 1, 0 } };

    for (size_t n = 0; n < std::size (steps); ++n)
    {
        SCOPED_TRACE ("click " + juce::String ((int) n + 1));
        EXPECT_EQ (test::clickAt (*editor, highPassPictureCentre), &child ("highPassButton"));
        EXPECT_EQ (get (id::highPass), steps[n].active);
        if (steps[n].active != 0.0f)
        {
            EXPECT_EQ (get (id::hpCutoff), steps[n].cutoff);
        }

        EXPECT_TRUE (samePixels (child<juce::ImageComponent> ("highPassImage").getImage(), highPassPicture (steps[n].picture)));
        const auto image = renderWindow();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (image.getPixelAt (highPassDot (i).x, highPassDot (i).y), i == steps[n].dot ? green : grey) << "dot " << i;
    }
}

TEST_F (EditorTest, HighPassDotsChooseTheCutOffAndSwitchOn)
{
    open();
    for (int i : { 2, 0, 1 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (test::clickAt (*editor, highPassDot (i)), &child (indexed ("highPassDotButtons", i)));
        EXPECT_EQ (get (id::highPass), 1.0f);
        EXPECT_EQ (get (id::hpCutoff), (float) i);
        EXPECT_TRUE (samePixels (child<juce::ImageComponent> ("highPassImage").getImage(), highPassPicture (i + 1)));
    }
}

TEST_F (EditorTest, OrientationPictureAndDots)
{
    open();

    // The middle dot: Invert, with its picture and a teal dot.
    EXPECT_EQ (test::clickAt (*editor, orientationDot (1)), &child ("orientationDotButtons[1]"));
    EXPECT_EQ (get (id::orientation), 1.0f);
    EXPECT_TRUE (samePixels (child<juce::ImageComponent> ("orientationImage").getImage(), orientationPicture (1)));
    auto image = renderWindow();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (image.getPixelAt (orientationDot (i).x, orientationDot (i).y), i == 1 ? teal : grey) << i;

    // The picture steps Invert -> End Fire -> Upright -> Invert: three clicks return to the start.
    const int expected[] = { 2, 0, 1 };
    for (int n = 0; n < 3; ++n)
    {
        EXPECT_EQ (test::clickAt (*editor, orientationPictureCentre), &child ("orientationButton"));
        EXPECT_EQ (get (id::orientation), (float) expected[n]);
        EXPECT_TRUE (samePixels (child<juce::ImageComponent> ("orientationImage").getImage(), orientationPicture (expected[n])));
    }
    image = renderWindow();
    EXPECT_EQ (image.getPixelAt (orientationDot (1).x, orientationDot (1).y), teal);
}

namespace
{
// What the processor's listeners (the host's adapter) hear: changes and change gestures.
struct HostEar : juce::AudioProcessorListener
{
    juce::StringArray events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
};

// True when every change lies inside a gesture of its own parameter.
bool everyChangeInsideAGesture (const juce::StringArray& events)
{
    juce::String open;
    for (const auto& e : events)
    {
        const auto index = e.fromFirstOccurrenceOf (" ", false, false);
        if (e.startsWith ("begin"))
            open = index;
        else if (e.startsWith ("end"))
            open = {};
        else if (open != index)
            return false;
    }
    return true;
}
} // namespace

TEST_F (EditorTest, PictureClicksRightAfterAHostChangeCountAndAreRecordedAsGestures)
{
    // The host sets parameters, and the user clicks before any message has been handled (the
    // state tree still holds the old values then).
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, float>> host;
        std::function<Point<int>()> where;
        std::vector<std::pair<const char*, float>> expected;
    } table[] = {
        { "high-pass dot after a cut-off change", { { id::highPass, 1 }, { id::hpCutoff, 2 } }, [] { return highPassDot (0); }, { { id::highPass, 1 }, { id::hpCutoff, 0 } } },
        { "picture after switching on at 160 Hz", { { id::highPass, 1 }, { id::hpCutoff, 2 } }, [] { return highPassPictureCentre; }, { { id::highPass, 0 } } },
        { "picture after switching on at 120 Hz", { { id::highPass, 1 }, { id::hpCutoff, 1 } }, [] { return highPassPictureCentre; }, { { id::highPass, 1 }, { id::hpCutoff, 2 } } },
        { "orientation dot after End Fire", { { id::orientation, 2 } }, [] { return orientationDot (0); }, { { id::orientation, 0 } } },
        { "orientation picture after Invert", { { id::orientation, 1 } }, [] { return orientationPictureCentre; }, { { id::orientation, 2 } } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        editor.reset();
        for (const auto* p : { id::highPass, id::hpCutoff, id::orientation })
            set (p, 0.0f);
        open();
        processor.parameters.copyState(); // the state tree catches up with the parameters

        for (const auto& [p, value] : row.host)
            set (p, value);

        HostEar ear;
        processor.addListener (&ear);
        test::clickAt (*editor, row.where());
        processor.removeListener (&ear);

        for (const auto& [p, value] : row.expected)
            EXPECT_EQ (get (p), value) << p;
        EXPECT_TRUE (ear.events.joinIntoString (",").contains ("change"));
        EXPECT_TRUE (everyChangeInsideAGesture (ear.events)) << ear.events.joinIntoString (", ");
    }
}

TEST_F (EditorTest, PicturesFollowTheHost)
{
    open();
    set (id::orientation, 2.0f);
    set (id::highPass, 1.0f);
    set (id::hpCutoff, 2.0f);
    editor->timerCallback();
    EXPECT_TRUE (samePixels (child<juce::ImageComponent> ("orientationImage").getImage(), orientationPicture (2)));
    EXPECT_TRUE (samePixels (child<juce::ImageComponent> ("highPassImage").getImage(), highPassPicture (3)));
}

//==============================================================================
TEST_F (EditorTest, OutputBoxSwitchesTheChannelNames)
{
    set (id::activateR, 1.0f);
    open();
    editor->timerCallback();
    auto& box = child<juce::ComboBox> ("outputBox");

    // Choice -> names shown and where the (green, active) R is.
    const struct
    {
        int choice;
        const char* labels;
        int r;
    } steps[] = {
        { 0, "W Y Z X V T R S U", 6 },
        { 2, "W X Y Z R S T U V", 4 },
        { 3, "W X Y Z R S T U V", 4 }, // FuMa 1st after FuMa 2nd keeps the FuMa names
        { 4, "W X Y Z R S T U V", 4 }, // the virtual microphone keeps whatever was shown
        { 1, "W Y Z X V T R S U", 6 },
        { 5, "W Y Z X V T R S U", 6 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.choice);
        box.setSelectedItemIndex (step.choice, juce::sendNotificationSync);
        EXPECT_EQ (get (id::output), (float) step.choice);

        juce::StringArray shown;
        for (int k = 0; k < 9; ++k)
            shown.add (child<juce::Label> (indexed ("channelLabels", k)).getText());
        EXPECT_EQ (shown.joinIntoString (" "), juce::String (step.labels));
        EXPECT_EQ (editor->getRLabelIndex(), step.r);

        // The R label is green, the other candidate grey; the toggle moved under R.
        EXPECT_EQ (child<juce::Label> (indexed ("channelLabels", step.r)).findColour (juce::Label::textColourId), green);
        EXPECT_EQ (child<juce::Label> (indexed ("channelLabels", 10 - step.r)).findColour (juce::Label::textColourId), labelGrey);
        EXPECT_EQ (child ("activateRButton").getBounds(), juce::Rectangle<int> (398, 433 + 15 * step.r - 3, 20, 17));
    }
}

TEST_F (EditorTest, RToggleBesideTheLabel)
{
    set (id::output, 2.0f); // FuMa: R at position 4
    open();
    editor->timerCallback();
    auto& r = child<juce::Label> ("channelLabels[4]");
    EXPECT_EQ (r.getText(), "R");
    EXPECT_EQ (r.findColour (juce::Label::textColourId), labelGrey);

    // The toggle's margin 2 pixels above the label switches the R channel on and off.
    const Point<int> margin (408, 433 + 15 * 4 - 2);
    EXPECT_EQ (test::clickAt (*editor, margin), &child ("activateRButton"));
    EXPECT_EQ (get (id::activateR), 1.0f);
    EXPECT_EQ (r.findColour (juce::Label::textColourId), green);

    test::clickAt (*editor, margin);
    EXPECT_EQ (get (id::activateR), 0.0f);
    EXPECT_EQ (r.findColour (juce::Label::textColourId), labelGrey);

    // The host's automation turns it green on the next tick.
    set (id::activateR, 1.0f);
    editor->timerCallback();
    EXPECT_EQ (r.findColour (juce::Label::textColourId), green);
}

//==============================================================================
TEST_F (EditorTest, PatternReadoutReadsByMicrophoneType)
{
    set (id::micType, 3.0f); // Figure 8
    set (id::micPattern, 0.5f);
    set (id::output, 4.0f);
    open();
    auto& readout = child<juce::Slider> ("micPatternReadout");

    // Type -> text shown for micPattern 0.5; then a typed number -> the pattern it sets.
    const struct
    {
        float type;
        const char* shown;
        const char* typed;
        float pattern;
    } table[] = {
        { 3, "0.50", "0.3", 0.3f },  // Figure 8: the value itself
        { 0, "1.00", "1.5", 0.75f }, // Basic: order times pattern, 0.00 ... 2.00
        { 1, "1.00", "0.4", 0.2f },  // Max rE
        { 2, "1.00", "2", 1.0f },    // In-Phase
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.type);
        set (id::micPattern, 0.5f);
        set (id::micType, row.type);
        editor->timerCallback();
        EXPECT_EQ (test::valueText (readout), row.shown);

        test::typeInto (readout, row.typed);
        EXPECT_NEAR (get (id::micPattern), row.pattern, 1e-6);
    }
}

TEST_F (EditorTest, TypedAngleIsWrappedOnTheTiltKnob)
{
    open();
    auto& knob = child<Slider_reverse> ("pitchKnob");
    EXPECT_DOUBLE_EQ (knob.getValueFromText (juce::String::fromUTF8 ("+ 30\xc2\xb0")), 30.0);
    EXPECT_DOUBLE_EQ (knob.getValueFromText ("200"), -160.0);
}

//==============================================================================
namespace
{
// Stands in for the file dialog: records each request and answers when told to.
struct FileDialogDouble
{
    int requests = 0;
    std::function<void (const juce::File&)> pending;

    V2edoviverudAudioProcessorEditor::CustomFileRequest request()
    {
        return [this] (juce::FileChooser&, std::function<void (const juce::File&)> chosen) {
            ++requests;
            pending = std::move (chosen);
        };
    }

    void answer (const juce::File& file)
    {
        auto callback = std::move (pending);
        pending = nullptr;
        if (callback != nullptr)
            callback (file);
    }
};
} // namespace

class CustomFilterTest : public EditorTest
{
protected:
    FileDialogDouble dialog;
    juce::TemporaryFile folder { ".d" };

    void openWithDialog()
    {
        open();
        editor->setCustomFileRequest (dialog.request());
    }

    void settleProcessor()
    {
        // Let the processor take up the first filter load, so that the flag reads as clear.
        processor.prepareToPlay (48000.0, 256);
        ASSERT_FALSE (processor.isFilterReloadPending());
    }

    juce::ComboBox& filterBox() { return child<juce::ComboBox> ("filterBox"); }
    juce::String storedPath() { return processor.parameters.state.getProperty ("customFiltMat").toString(); }
};

TEST_F (CustomFilterTest, ChosenFileNamesTheFifthItemAndIsHandedToTheProcessor)
{
    settleProcessor();
    openWithDialog();

    const struct
    {
        const char* name;
        const char* item;
    } table[] = {
        { "myset.wav", "myset" },
        { "myset", "myset" },       // no full stop: the whole name
        { "set.v2.wav", "set.v2" }, // up to the last full stop
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.getFile().getChildFile ("filters").getChildFile (row.name);

        set (id::filter, 0.0f);
        filterBox().setSelectedItemIndex (5, juce::sendNotificationSync); // the user picks "Custom"
        ASSERT_EQ (dialog.requests, 1);
        dialog.requests = 0;
        const int loadsBefore = processor.getFilterSetLoadCount();
        dialog.answer (file);

        EXPECT_EQ (filterBox().getItemText (4), row.item);
        EXPECT_TRUE (filterBox().isItemEnabled (5));
        EXPECT_EQ (storedPath(), file.getFullPathName());
        // Handed over: waiting for the shared worker, or already loaded by it.
        EXPECT_TRUE (processor.isFilterReloadPending() || processor.getFilterSetLoadCount() > loadsBefore);
        processor.reset(); // the audio side takes it up
    }
}

TEST_F (CustomFilterTest, CancellingChangesNothing)
{
    settleProcessor();
    openWithDialog();

    filterBox().setSelectedItemIndex (5, juce::sendNotificationSync);
    ASSERT_EQ (dialog.requests, 1);
    dialog.answer (juce::File());

    EXPECT_EQ (filterBox().getItemText (4), "none");
    EXPECT_FALSE (filterBox().isItemEnabled (5));
    EXPECT_EQ (storedPath(), "None");
    EXPECT_FALSE (processor.isFilterReloadPending());
    EXPECT_EQ (get (id::filter), 0.0f); // the filters chosen before "Custom"
    EXPECT_EQ (filterBox().getSelectedItemIndex(), 0);
}

TEST_F (CustomFilterTest, PickingCustomLoadsNothingUntilAFileIsChosenAndCancelLeavesTheSound)
{
    // A custom file chosen earlier, still loadable, and "Type 2" in use.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto earlier = test::writeWav (folder.getFile().getChildFile ("earlier.wav"),
                                         test::makeFilterSet (32, [] (int row, int capsule, int i) { return i == 0 && row == capsule ? 1.0f : 0.0f; }),
                                         48000.0);
    processor.parameters.state.setProperty ("customFiltMat", earlier.getFullPathName(), nullptr);
    set (id::filter, 1.0f);
    settleProcessor();
    openWithDialog();
    const auto loads = processor.getFilterSetLoadCount();

    for (const bool byHost : { false, true })
    {
        SCOPED_TRACE (byHost ? "the host chose Custom" : "the user chose Custom");
        if (byHost)
            set (id::filter, 5.0f);
        else
            filterBox().setSelectedItemIndex (5, juce::sendNotificationSync);
        ASSERT_TRUE (dialog.pending != nullptr);

        // While the dialog is open the user's pick has not reached the audio side.
        if (! byHost)
        {
            EXPECT_EQ (get (id::filter), 1.0f);
            processor.reset();
            EXPECT_EQ (processor.getFilterSetLoadCount(), loads);
        }

        dialog.answer (juce::File());
        EXPECT_EQ (get (id::filter), 1.0f);
        EXPECT_EQ (filterBox().getSelectedItemIndex(), 1);
        EXPECT_EQ (storedPath(), earlier.getFullPathName());
        EXPECT_FALSE (processor.isFilterReloadPending());
        if (! byHost)
        {
            processor.reset();
            EXPECT_EQ (processor.getFilterSetLoadCount(), loads);
        }
    }
    folder.getFile().deleteRecursively();
}

TEST_F (CustomFilterTest, HostAutomationToCustomAsksForAFileWhileTheWindowIsOpen)
{
    openWithDialog();
    set (id::filter, 1.0f);
    EXPECT_EQ (dialog.requests, 0);
    set (id::filter, 5.0f);
    EXPECT_EQ (dialog.requests, 1);

    // A second "Custom" while the dialog is still open asks no second time.
    set (id::filter, 0.0f);
    set (id::filter, 5.0f);
    EXPECT_EQ (dialog.requests, 1);

    dialog.answer (juce::File());
    set (id::filter, 0.0f);
    set (id::filter, 5.0f);
    EXPECT_EQ (dialog.requests, 2);
}

TEST_F (CustomFilterTest, CustomAlreadyChosenWhenTheWindowOpensAsksNothing)
{
    set (id::filter, 5.0f);
    open();
    FileDialogDouble platform; // the default request must not have run either: replace it and check
    editor->setCustomFileRequest (platform.request());
    EXPECT_EQ (platform.requests, 0);
    EXPECT_EQ (filterBox().getSelectedItemIndex(), 5);
}

TEST_F (CustomFilterTest, AnswerAfterTheWindowClosedIsIgnored)
{
    openWithDialog();
    filterBox().setSelectedItemIndex (5, juce::sendNotificationSync);
    ASSERT_EQ (dialog.requests, 1);
    editor.reset();
    dialog.answer (folder.getFile().getChildFile ("late.wav"));
    EXPECT_EQ (storedPath(), "None");
}

TEST_F (CustomFilterTest, ReopenedWindowNamesTheFileInUse)
{
    // An existing file: named and selectable. A file that has gone: named, not selectable.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto existing = folder.getFile().getChildFile ("room.wav");
    ASSERT_TRUE (existing.replaceWithText ("x"));
    const auto missing = folder.getFile().getChildFile ("gone.wav");

    const std::tuple<juce::File, const char*, bool> table[] = { { existing, "room", true }, { missing, "gone", false } };
    for (const auto& [file, item, enabled] : table)
    {
        SCOPED_TRACE (item);
        processor.setCustomFilterFile (file);
        editor.reset();
        open();
        EXPECT_EQ (filterBox().getItemText (4), item);
        EXPECT_EQ (filterBox().isItemEnabled (5), enabled);
    }
    folder.getFile().deleteRecursively();
}

TEST_F (CustomFilterTest, RestoredStateRenamesTheFifthItemWhileTheWindowIsOpen)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto existing = folder.getFile().getChildFile ("hall.wav");
    ASSERT_TRUE (existing.replaceWithText ("x"));
    open();
    ASSERT_EQ (filterBox().getItemText (4), "none");

    // Stored path -> text and selectability of item 5 right after the restore.
    const std::tuple<juce::String, const char*, bool> table[] = {
        { existing.getFullPathName(), "hall", true },
        { folder.getFile().getChildFile ("gone.wav").getFullPathName(), "gone", false },
        { "None", "none", false },
    };
    for (const auto& [path, item, enabled] : table)
    {
        SCOPED_TRACE (item);
        auto state = processor.parameters.copyState();
        state.setProperty ("customFiltMat", path, nullptr);
        juce::MemoryBlock blob;
        processor.copyXmlToBinary (*state.createXml(), blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (filterBox().getItemText (4), item);
        EXPECT_EQ (filterBox().isItemEnabled (5), enabled);
    }
    folder.getFile().deleteRecursively();
}

TEST (CustomFilterItemText, BaseNameOfThePath)
{
    const struct
    {
        const char* path;
        juce::juce_wchar separator;
        const char* text;
    } table[] = {
        { "C:\\filters\\myset.wav", '\\', "myset" },
        { "C:\\filters\\myset", '\\', "myset" },
        { "/home/user/filters/myset.wav", '/', "myset" },
        { "/home/user/my.filters/set", '/', "set" }, // a full stop in a folder name is no extension
        { "/a/b/set.v2.wav", '/', "set.v2" },
        { "myset.wav", '/', "myset" },
    };
    for (const auto& row : table)
        EXPECT_EQ (V2edoviverudAudioProcessorEditor::customFilterItemText (row.path, row.separator), row.text) << row.path;
}
