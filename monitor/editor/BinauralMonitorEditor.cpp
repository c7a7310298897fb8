// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralMonitorEditor.h"

#include "MonitorLayout.h"
#include "Palette.h"

#include <cmath>

namespace L = tessaphone::monitor::layout;
namespace T = tessaphone::monitor::layout::text;
namespace mp = tessaphone::monitor::params;
namespace palette = tessaphone::palette;
namespace artwork = tessaphone::palette::editorArtwork;
using tessaphone::monitor::OscHeadTracker;

namespace
{
// Draws the monitor's window and ties its controls to the processor. Knobs, read-outs, flip
// toggles and the input format box work through parameter attachments, while the filter set and
// the OSC settings go to the processor by direct calls. What the processor then reports comes back
// through refresh(), refreshSet() and refreshOsc(), which fill the controls without notifications
// so that showing a value does not apply it again. paint() draws the fixed background, and the
// child components show the changing values on top. Both paint() and resized() take their places
// from the same layout boxes.
constexpr float pi = juce::MathConstants<float>::pi;

juce::Rectangle<int> bounds (const L::Box& b) { return { b.x, b.y, b.w, b.h }; }
juce::Rectangle<float> area (const L::Box& b) { return bounds (b).toFloat(); }

// The last argument of drawText() turns off JUCE's ellipsis, so a string too long for its box is
// cut off without a mark. Tracking is extra space between letters as a share of the font height.
void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> where, float height, juce::Colour colour,
           juce::Justification j = juce::Justification::centredLeft, float tracking = 0.0f)
{
    g.setColour (colour);
    g.setFont (juce::Font (height).withExtraKerningFactor (tracking));
    g.drawText (s, where, j, false);
}

// The rounded field that a read-out, a box or a status line shows its value in.
void field (juce::Graphics& g, juce::Rectangle<float> where, juce::Colour fill, juce::Colour edge, bool withChevron,
            juce::Colour chevron = {})
{
    where = where.reduced (0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (where, 4.0f);
    g.setColour (edge);
    // A one-pixel line is centred on its path, so the half-pixel inset above puts it on whole
    // pixels and keeps it inside the box.
    g.drawRoundedRectangle (where, 4.0f, 1.0f);
    if (withChevron)
    {
        const juce::Point<float> c (where.getRight() - 12.0f, where.getCentreY() + 0.5f);
        juce::Path p;
        p.startNewSubPath (c.x - 4.0f, c.y - 2.0f);
        p.lineTo (c.x, c.y + 2.0f);
        p.lineTo (c.x + 4.0f, c.y - 2.0f);
        g.setColour (chevron);
        g.strokePath (p, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }
}

// A knob's soft face with the groove of its ring.
void dialFace (juce::Graphics& g, const L::Box& knob)
{
    const auto centre = area (knob).getCentre();
    // The ring's radius comes from the look-and-feel, so the face painted here follows the size
    // that it works out for a knob of this box.
    const auto ring = BC_LookAndFeel::knobRadius ((float) knob.w, (float) knob.h);
    const auto disc = [centre] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre); };
    // Drawn from back to front: a faint shadow one pixel larger and moved down, then the face, its
    // edge, and the groove inside it.
    g.setColour (juce::Colours::black.withAlpha (0.06f));
    g.fillEllipse (disc (ring + 5.0f).translated (0.0f, 1.5f));
    g.setGradientFill (juce::ColourGradient (artwork::knobFaceLight, centre.x, centre.y - ring, artwork::knobFaceDark, centre.x,
                                             centre.y + ring, false));
    g.fillEllipse (disc (ring + 4.0f));
    g.setColour (artwork::upperFieldEdge);
    g.drawEllipse (disc (ring + 4.0f), 1.0f);
    g.setColour (artwork::knobGroove);
    g.drawEllipse (disc (ring - 4.0f), 1.0f);
}

// The maker's wordmark with its four-capsule mark, as on the converter's lower panel.
void logo (juce::Graphics& g, juce::Rectangle<float> where, juce::Colour colour)
{
    const juce::Point<float> c (where.getX() + 8.0f, where.getCentreY());
    g.setColour (colour);
    for (int i = 0; i < 4; ++i)
    {
        // Quarter turns offset by an eighth put the dots on the diagonals. Angles run clockwise
        // from the top, hence sine for x and minus cosine for y: the first dot, at 45 degrees,
        // lies about 3.5 right and 3.5 up.
        const auto angle = (float) i * pi * 0.5f + pi * 0.25f;
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (c.translated (5.0f * std::sin (angle), -5.0f * std::cos (angle))));
    }
    g.drawEllipse (juce::Rectangle<float> (17.0f, 17.0f).withCentre (c), 1.2f);
    text (g, "BRINDLECOT", where.withTrimmedLeft (21.0f), 14.0f, colour, juce::Justification::centredLeft, 0.18f);
}

// The end of a path that fits `width` at `font`, with an ellipsis where the start was cut.
juce::String tailThatFits (const juce::String& path, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (path) <= width)
        return path;
    const juce::String ellipsis = "..."; // the font has no ellipsis sign
    // Drops one more leading character per pass, so the first candidate that fits keeps the
    // longest possible tail, which holds the file name. At least one character of the path is kept
    // here; if even that is too wide, the bare ellipsis is returned, whether it fits or not.
    for (int start = 1; start < path.length(); ++start)
    {
        const auto candidate = ellipsis + path.substring (start);
        if (font.getStringWidthFloat (candidate) <= width)
            return candidate;
    }
    return ellipsis;
}

juce::String secondsAgo (double ms)
{
    // The time can be slightly negative when a message arrives after the caller has read the
    // clock, so it is held at zero. Minutes are cut, not rounded: 150 seconds reads as "last 2 min
    // ago".
    const auto seconds = juce::jmax (0.0, ms / 1000.0);
    return seconds < 60.0 ? "last " + juce::String (seconds, 1) + " s ago" : "last " + juce::String ((int) (seconds / 60.0)) + " min ago";
}
} // namespace

//==============================================================================
BinauralMonitorEditor::BinauralMonitorEditor (BinauralMonitorProcessor& processor)
    : AudioProcessorEditor (processor), monitor (processor)
{
    // Set before the children are added, so that they inherit it from the editor as their parent.
    setLookAndFeel (&lookAndFeel);

    headView.setComponentID ("headView");
    addAndMakeVisible (headView);

    buildOrientationSection();
    buildSetSection();
    buildOscSection();

    // Counting starts from the tracker's present total, so messages that came before the window
    // opened do not inflate the first rate shown.
    rateStartCount = monitor.getHeadTracker().getMessageCount();
    rateStartMs = juce::Time::getMillisecondCounterHiRes();
    refresh();

    // setSize() calls resized() straight away, so it comes after the children have been set up.
    // The timer starts last, once there is a complete window for it to work on.
    setSize (L::windowWidth, L::windowHeight);
    startTimer (L::timerIntervalMs);
}

BinauralMonitorEditor::~BinauralMonitorEditor()
{
    // The timer is stopped first so that no callback reaches a half-destroyed editor. The
    // look-and-feel is then detached, because JUCE requires that no component still uses one when
    // it is destroyed.
    stopTimer();
    setLookAndFeel (nullptr);
}

void BinauralMonitorEditor::buildOrientationSection()
{
    // The knobs take their ranges (through the attachments, from parameters made by the table's
    // rangeOf) and suffixes from the parameter table; yaw turns a full circle (180 at the
    // bottom), pitch and roll three quarters of one, 0 at the top.
    const std::array<mp::Index, 3> parameters { mp::yaw, mp::pitch, mp::roll };
    const std::array<mp::Index, 3> flips { mp::flipYaw, mp::flipPitch, mp::flipRoll };
    const char* knobIds[] = { "knobs[0]", "knobs[1]", "knobs[2]" };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& spec = mp::table[(size_t) parameters[i]];
        auto& knob = knobs[i];
        knob.setComponentID (knobIds[i]);
        addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // JUCE measures these angles clockwise from the top. 1.25 pi to 2.75 pi is 225 to 495
        // degrees, a sweep of 270 whose middle, 2 pi, points straight up. The last argument says
        // whether a drag stops at the ends; yaw passes false, since its two ends are the same
        // direction.
        if (i == 0)
            knob.setRotaryParameters (pi, 3.0f * pi, false); // -180 at the bottom, wrapping
        else
            knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
        knob.getProperties().set (BC_LookAndFeel::fromCentreProperty, true);
        knob.setColour (juce::Slider::thumbColourId, palette::teal);
        knob.setTextValueSuffix (tessaphone::params::displaySuffixOf (spec));
        knobAttachments[i] = std::make_unique<SliderAttachment> (monitor.parameters, spec.id, knob);

        // A transparent bar slider over a painted field: only its value shows; drag or type.
        auto& readout = readouts[i];
        readout.setComponentID ("readouts[" + juce::String ((int) i) + "]");
        addAndMakeVisible (readout);
        readout.setSliderStyle (juce::Slider::LinearBarVertical);
        readout.setColour (juce::Slider::backgroundColourId, palette::transparent);
        readout.setColour (juce::Slider::trackColourId, palette::transparent);
        readout.setColour (juce::Slider::thumbColourId, palette::transparent);
        readout.setColour (juce::Slider::textBoxTextColourId, palette::darkText);
        readout.setTextValueSuffix (tessaphone::params::displaySuffixOf (spec));
        // Knob and read-out are attached to the same parameter and not to each other: moving one
        // changes the parameter, which then moves the other.
        readoutAttachments[i] = std::make_unique<SliderAttachment> (monitor.parameters, spec.id, readout);

        addToggle (flipToggles[i], "flipToggles[" + juce::String ((int) i) + "]", T::flip, artwork::upperCaption);
        // Has to follow addToggle(), which sets this colour to the grey used on the lower panel.
        flipToggles[i].setColour (juce::ToggleButton::tickDisabledColourId, artwork::upperScale);
        flipAttachments[i] = std::make_unique<ButtonAttachment> (monitor.parameters, mp::table[(size_t) flips[i]].id, flipToggles[i]);
    }

    inputFormatBox.setComponentID ("inputFormatBox");
    addAndMakeVisible (inputFormatBox);
    // The items must be in place before the attachment is made, as it selects the entry for the
    // parameter's current value at once. Ids start at 1 because JUCE keeps 0 for "nothing
    // selected".
    inputFormatBox.addItemList (tessaphone::params::editorChoicesOf (mp::table[(size_t) mp::inputFormat]), 1);
    inputFormatBox.setColour (juce::ComboBox::textColourId, palette::darkText);
    inputFormatAttachment = std::make_unique<ComboBoxAttachment> (monitor.parameters, mp::id::inputFormat, inputFormatBox);

    addLabel (inputOrderText, "inputOrderText", 13.0f, artwork::upperCaption, juce::Justification::centredRight);
    addLabel (trackingText, "trackingText", 13.0f, artwork::upperCaption, juce::Justification::centred);
}

void BinauralMonitorEditor::buildSetSection()
{
    addLabel (setName, "setName", 14.0f, artwork::lowerCaption);
    // Replaces the zero side margins from addLabel(), since this label lies over a painted field
    // and its text should stand clear of the edge.
    setName.setBorderSize ({ 1, 8, 1, 8 });
    addLabel (setSource, "setSource", 11.0f, palette::greyText);
    addLabel (setMessage, "setMessage", 13.0f, palette::clipRed, juce::Justification::topLeft);

    for (auto* button : { &chooseButton, &defaultButton })
    {
        button->setColour (juce::TextButton::buttonColourId, artwork::lowerField);
        // Text buttons have no outline colour id of their own; JUCE's stock look-and-feels borrow
        // the combo box's.
        button->setColour (juce::ComboBox::outlineColourId, artwork::lowerFieldEdge);
        button->setColour (juce::TextButton::textColourOffId, artwork::lowerCaption);
        addAndMakeVisible (*button);
    }
    chooseButton.setComponentID ("chooseButton");
    chooseButton.setButtonText (T::chooseButton);
    chooseButton.onClick = [this] { chooseSet(); };
    defaultButton.setComponentID ("defaultButton");
    defaultButton.setButtonText (T::defaultButton);
    // An empty file means that no set of the user's own is chosen. The refresh shows the outcome
    // at once and updates this button's enabled state.
    defaultButton.onClick = [this] { monitor.setSofaFile (juce::File()); refreshSet(); };
}

void BinauralMonitorEditor::buildOscSection()
{
    const auto settings = monitor.getOscSettings();

    addToggle (oscToggle, "oscToggle", T::oscToggle, artwork::lowerCaption);
    // Filled in without a notification, so that opening the window does not call applyOsc().
    oscToggle.setToggleState (settings.enabled, juce::dontSendNotification);
    oscToggle.onClick = [this] { applyOsc(); };

    addToggle (allInterfacesToggle, "allInterfacesToggle", T::allInterfaces, artwork::lowerCaption);
    allInterfacesToggle.setToggleState (settings.allInterfaces, juce::dontSendNotification);
    allInterfacesToggle.onClick = [this] { applyOsc(); };

    portField.setComponentID ("portField");
    addAndMakeVisible (portField);
    // Limits typing to five digits, which still lets through 0 or 99999; the range is checked by
    // parsePort() on commit.
    portField.setInputRestrictions (5, "0123456789");
    portField.setJustification (juce::Justification::centred);
    portField.setFont (juce::Font (14.0f));
    portField.setColour (juce::TextEditor::backgroundColourId, artwork::lowerField);
    portField.setColour (juce::TextEditor::outlineColourId, artwork::lowerFieldEdge);
    portField.setColour (juce::TextEditor::focusedOutlineColourId, palette::teal);
    portField.setColour (juce::TextEditor::textColourId, artwork::lowerCaption);
    portField.setColour (juce::TextEditor::highlightColourId, palette::teal.withAlpha (0.4f));
    portField.setColour (juce::CaretComponent::caretColourId, artwork::lowerCaption);
    portField.setText (juce::String (settings.port), false);
    // Return and loss of focus both commit. A second commit of the same port is harmless, because
    // commitPort() applies nothing unless the number differs from the one in use.
    portField.onReturnKey = [this] { commitPort(); };
    portField.onFocusLost = [this] { commitPort(); };
    // Escape drops what was typed and puts back the port in use.
    portField.onEscapeKey = [this] { portField.setText (juce::String (monitor.getOscSettings().port), false); };

    addLabel (oscStatus, "oscStatus", 13.0f, artwork::lowerCaption);
    addLabel (oscFigures, "oscFigures", 12.0f, palette::greyText);
    addLabel (portMessage, "portMessage", 12.0f, palette::clipRed);
}

void BinauralMonitorEditor::addLabel (juce::Label& label, const char* componentId, float height, juce::Colour colour,
                                      juce::Justification justification)
{
    label.setComponentID (componentId);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    // No side margins: refreshSet() measures the source path against the full width of its box,
    // which holds only while the label takes nothing off that width.
    label.setBorderSize ({ 1, 0, 1, 0 });
    // Keeps JUCE from squeezing long text horizontally, so the widths measured by tailThatFits()
    // match what is drawn.
    label.setMinimumHorizontalScale (1.0f);
    // Labels only display, so clicks pass through to whatever lies beneath.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void BinauralMonitorEditor::addToggle (juce::ToggleButton& toggle, const juce::String& componentId, const juce::String& label,
                                       juce::Colour textColour)
{
    toggle.setComponentID (componentId);
    toggle.setButtonText (label);
    toggle.setColour (juce::ToggleButton::textColourId, textColour);
    toggle.setColour (juce::ToggleButton::tickColourId, palette::green);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, palette::greyText);
    addAndMakeVisible (toggle);
}

//==============================================================================
std::optional<int> BinauralMonitorEditor::parsePort (const juce::String& text)
{
    // Digits alone are accepted because getIntValue() would read "12ab" as 12, and the length
    // limit keeps the number well inside an int. Leading zeros pass, so "00080" gives 80, while
    // "0" and "65536" fail the range check below.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 5 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;
    const int port = trimmed.getIntValue();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

void BinauralMonitorEditor::commitPort()
{
    const auto port = parsePort (portField.getText());
    if (! port.has_value())
    {
        // Refused: the field goes back to the port in use and says why.
        portMessage.setText (T::portRange, juce::dontSendNotification);
        portField.setText (juce::String (monitor.getOscSettings().port), false);
        return;
    }
    portMessage.setText ({}, juce::dontSendNotification);
    // Writes the number back in plain form, so "00080" becomes "80".
    portField.setText (juce::String (*port), false);
    // Leaving the field with the port unchanged therefore does not send the settings again.
    if (*port != monitor.getOscSettings().port)
        applyOsc();
}

// Sends the state of both toggles and the port together, whichever of them changed, then shows
// what came of it.
void BinauralMonitorEditor::applyOsc()
{
    BinauralMonitorProcessor::OscSettings settings;
    settings.enabled = oscToggle.getToggleState();
    settings.allInterfaces = allInterfacesToggle.getToggleState();
    // A toggle can be clicked while the field holds no valid port; the port in use is then kept.
    settings.port = parsePort (portField.getText()).value_or (monitor.getOscSettings().port);
    monitor.setOscSettings (settings);
    refreshOsc();
}

void BinauralMonitorEditor::chooseSet()
{
    // Plug-ins run no modal loops: the dialog reports back asynchronously (a cancel gives an
    // empty result, which changes nothing).
    const auto current = monitor.getSofaFile();
    // Held in a member because the chooser must outlive this call: a local one would be destroyed
    // on return, and the dialog with it. The dialog opens in the current set's folder, or in the
    // home folder when no file is chosen.
    chooser = std::make_unique<juce::FileChooser> (T::chooserTitle,
                                                   current != juce::File() ? current.getParentDirectory()
                                                                           : juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   T::chooserPattern);
    // The host may delete the editor while the dialog is open. The safe pointer then turns null
    // and the callback returns early, where a captured "this" would dangle.
    juce::Component::SafePointer<BinauralMonitorEditor> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe == nullptr)
                                  return;
                              const auto file = fc.getResult();
                              if (file != juce::File())
                              {
                                  safe->monitor.setSofaFile (file);
                                  safe->refreshSet();
                              }
                          });
}

//==============================================================================
void BinauralMonitorEditor::refresh()
{
    headView.setOrientation (monitor.getCurrentOrientation());

    // The order shown is the one the processor reports for its input, with 2 or more labelled as
    // second order.
    const auto order = monitor.getInputOrder() >= 2 ? T::secondOrder : T::firstOrder;
    inputOrderText.setText (juce::String (order) + ", " + (monitor.isFuMaInput() ? "FuMa" : "ambiX"), juce::dontSendNotification);
    trackingText.setText (monitor.isTracking() ? T::tracking : T::notTracking, juce::dontSendNotification);
    trackingText.setColour (juce::Label::textColourId, monitor.isTracking() ? palette::green : artwork::upperCaption);

    refreshSet();
    refreshOsc();
}

void BinauralMonitorEditor::refreshSet()
{
    const auto status = monitor.getSetStatus();

    // Tags are added after the name, and the default tag needs a name to follow. The designing tag
    // can also follow the "no set" text, so work in progress shows before there is a set; that
    // text is drawn in red.
    juce::String name = status.name.isNotEmpty() ? status.name : juce::String (T::noSet);
    if (status.name.isNotEmpty() && status.isDefault)
        name << "  " << T::defaultTag;
    if (status.designing)
        name << "  " << T::designing;
    setName.setText (name, juce::dontSendNotification);
    setName.setColour (juce::Label::textColourId, status.name.isNotEmpty() ? artwork::lowerCaption : palette::clipRed);

    // Cut at the start, not the end, so that the file name stays readable.
    setSource.setText (tailThatFits (status.source, setSource.getFont(), (float) L::setSource.w), juce::dontSendNotification);
    setMessage.setText (status.message, juce::dontSendNotification);
    // Depends on the file that was chosen, not on status.isDefault: there is something to go back
    // from only when a file is set.
    defaultButton.setEnabled (monitor.getSofaFile() != juce::File());
}

void BinauralMonitorEditor::refreshOsc()
{
    const auto settings = monitor.getOscSettings();
    const auto& tracker = monitor.getHeadTracker();
    const auto status = tracker.getStatus();

    oscToggle.setToggleState (settings.enabled, juce::dontSendNotification);
    allInterfacesToggle.setToggleState (settings.allInterfaces, juce::dontSendNotification);
    // A focused field is left alone, or a refresh would overwrite a number being typed. Otherwise
    // the parsed values are compared; text that is no valid port parses to an empty optional,
    // which differs from every number, so it is replaced too.
    if (! portField.hasKeyboardFocus (true) && parsePort (portField.getText()) != settings.port)
        portField.setText (juce::String (settings.port), false);

    juce::String statusText;
    juce::Colour statusColour = palette::greyText;
    // Either sign of being off is enough. Of the remaining states, listening is shown in green
    // with its address, and whatever is left is reported as a port in use, in red.
    if (! settings.enabled || status == OscHeadTracker::Status::off)
    {
        statusText = T::oscOff;
    }
    else if (status == OscHeadTracker::Status::listening)
    {
        // Shows the port the tracker reports, while the failure text below names the port that was
        // asked for.
        statusText = juce::String (T::listeningOn) + (settings.allInterfaces ? T::anyAddress : T::loopbackAddress) + ":"
            + juce::String (tracker.getPort());
        statusColour = palette::green;
    }
    else
    {
        statusText = "port " + juce::String (settings.port) + T::portInUse;
        statusColour = palette::clipRed;
    }
    oscStatus.setText (statusText, juce::dontSendNotification);
    oscStatus.setColour (juce::Label::textColourId, statusColour);

    // Messages per second over the last full window; time since the last one; refused ones.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto count = tracker.getMessageCount();
    // Divides by the time that really passed, so a late refresh does not distort the rate: 250
    // messages in 2500 ms give 100.0. Between windows the last figure stays on show.
    if (now - rateStartMs >= L::rateWindowMs)
    {
        messagesPerSecond = (double) (count - rateStartCount) * 1000.0 / (now - rateStartMs);
        rateStartCount = count;
        rateStartMs = now;
    }
    // Zero means that no message has arrived yet.
    const auto last = tracker.getLastMessageTimeMs();
    oscFigures.setText (juce::String (messagesPerSecond, 1) + " messages/s     " + (last > 0.0 ? secondsAgo (now - last) : T::noMessages)
                            + "     " + juce::String (tracker.getMalformedCount()) + " malformed",
                        juce::dontSendNotification);
}

//==============================================================================
void BinauralMonitorEditor::paint (juce::Graphics& g)
{
    // The sizes are layout constants, not the component's current bounds, so the picture assumes
    // the fixed window size set in the constructor.
    const auto w = (float) L::windowWidth, split = (float) L::lowerPanelTop;

    // Upper panel: title, version, the input box's field, the knobs' faces, read-out fields.
    g.setGradientFill (juce::ColourGradient (artwork::upperTop, 0.0f, 0.0f, artwork::upperBottom, 0.0f, split, false));
    g.fillRect (0.0f, 0.0f, w, split);
    text (g, T::title, area (L::title), 26.0f, artwork::upperText);
    text (g, T::subtitle, area (L::subtitle), 15.0f, palette::teal, juce::Justification::centredLeft, 0.15f);
    text (g, "v" + juce::String (JucePlugin_VersionString), area (L::versionText), 12.0f, palette::greyText);

    // JUCE paints a parent before its children, so the fields and knob faces drawn here lie
    // beneath the controls that resized() puts on the same boxes.
    field (g, area (L::inputFormatBox), artwork::upperField, artwork::upperFieldEdge, true, artwork::upperCaption);
    text (g, T::inputFormatCaption, area (L::inputFormatCaption), 13.0f, artwork::upperCaption);

    for (int i = 0; i < 3; ++i)
    {
        dialFace (g, L::knob (i));
        text (g, T::knobCaptions[i], area (L::knobCaption (i)), 13.0f, artwork::upperCaption, juce::Justification::centred);
        field (g, area (L::readout (i)), artwork::upperField, artwork::upperFieldEdge, false);
    }

    // Lower panel: captions, the set's field.
    g.setColour (artwork::lowerPanel);
    g.fillRect (0.0f, split, w, (float) L::windowHeight - split);
    g.setColour (artwork::panelSplit);
    // The half pixel centres the line on one row of pixels; on the boundary itself it would blur
    // over two.
    g.drawLine (0.0f, split + 0.5f, w, split + 0.5f, 1.0f);
    g.setColour (artwork::lowerEdge);
    // The divider between the set and OSC sections hangs on the OSC caption's position, 18 pixels
    // to its left, and so follows if that box moves.
    g.drawLine ((float) L::oscCaption.x - 18.0f, split + 14.0f, (float) L::oscCaption.x - 18.0f, (float) L::windowHeight - 14.0f, 1.0f);

    text (g, T::setCaption, area (L::setCaption), 14.0f, artwork::lowerCaption);
    field (g, area (L::setName), artwork::lowerField, artwork::lowerFieldEdge, false);
    text (g, T::oscCaption, area (L::oscCaption), 14.0f, artwork::lowerCaption);
    text (g, T::portCaption, area (L::portCaption), 13.0f, artwork::lowerCaption, juce::Justification::centredRight);
    logo (g, area (L::logo), artwork::lowerCaption);
}

void BinauralMonitorEditor::resized()
{
    // Plain placement from the layout boxes. A control added to the window needs a line here as
    // well, since a component without bounds has zero size and stays unseen.
    headView.setBounds (bounds (L::headView));
    for (size_t i = 0; i < 3; ++i)
    {
        knobs[i].setBounds (bounds (L::knob ((int) i)));
        readouts[i].setBounds (bounds (L::readout ((int) i)));
        flipToggles[i].setBounds (bounds (L::flipToggle ((int) i)));
    }
    inputFormatBox.setBounds (bounds (L::inputFormatBox));
    inputOrderText.setBounds (bounds (L::inputOrderText));
    trackingText.setBounds (bounds (L::trackingText));

    setName.setBounds (bounds (L::setName));
    setSource.setBounds (bounds (L::setSource));
    setMessage.setBounds (bounds (L::setMessage));
    chooseButton.setBounds (bounds (L::chooseButton));
    defaultButton.setBounds (bounds (L::defaultButton));

    oscToggle.setBounds (bounds (L::oscToggle));
    portField.setBounds (bounds (L::portField));
    allInterfacesToggle.setBounds (bounds (L::allInterfacesToggle));
    oscStatus.setBounds (bounds (L::oscStatus));
    oscFigures.setBounds (bounds (L::oscFigures));
    portMessage.setBounds (bounds (L::portMessage));
}
