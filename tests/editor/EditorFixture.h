// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include "Rendering.h"

#include <gtest/gtest.h>

#include <memory>

// A processor and its window, built headless as a host would (the window is never put on a
// screen: everything here is laid out and rendered in memory).
class EditorTest : public ::testing::Test
{
protected:
    V2edoviverudAudioProcessor processor;
    std::unique_ptr<V2edoviverudAudioProcessorEditor> editor;

    // Sets parameters first (as a restored state would), then opens the window.
    void open()
    {
        editor.reset (dynamic_cast<V2edoviverudAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true); // as a host shows it (nothing is put on a screen)
    }

    void TearDown() override { editor.reset(); }

    void set (const char* id, float value) { test::setParameter (processor, id, value); }
    float get (const char* id) { return test::getParameter (processor, id); }

    juce::Component& child (const juce::String& componentID)
    {
        auto* c = editor->findChildWithID (componentID);
        if (c == nullptr)
            throw std::runtime_error (("no component " + componentID).toStdString());
        return *c;
    }

    template <typename T>
    T& child (const juce::String& componentID)
    {
        auto* c = dynamic_cast<T*> (&child (componentID));
        if (c == nullptr)
            throw std::runtime_error (("wrong type: " + componentID).toStdString());
        return *c;
    }

    static juce::String indexed (const char* name, int i) { return juce::String (name) + "[" + juce::String (i) + "]"; }

    // The processor's published meter values, written here as the audio thread would.
    tessaphone::LevelMeters& meters() { return const_cast<tessaphone::LevelMeters&> (processor.getLevelMeters()); }

    juce::Image renderWindow() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

namespace test
{
// A left click at a window position, delivered to whatever component is on top there (as the
// framework's mouse dispatch would find it). Returns that component.
inline juce::Component* clickAt (juce::Component& window, juce::Point<int> position)
{
    auto* target = window.getComponentAt (position);
    if (target == nullptr)
        return nullptr;

    const auto local = target->getLocalPoint (&window, position).toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), local,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 target, target, now, local, now, 1, false);
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), local, juce::ModifierKeys(), 1.0f, 0.0f,
                               0.0f, 0.0f, 0.0f, target, target, now, local, now, 1, false);

    juce::Component::SafePointer<juce::Component> safe (target);
    target->mouseDown (down);
    if (safe != nullptr)
        target->mouseUp (up);
    return target;
}

// Types a text into a slider's value box and confirms it, as a user would.
inline void typeInto (juce::Slider& slider, const juce::String& text)
{
    for (auto* c : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (c))
        {
            box->showEditor();
            if (auto* editor = box->getCurrentTextEditor())
            {
                editor->setText (text, false);
                box->hideEditor (false);
            }
            return;
        }
}

inline juce::String valueText (juce::Slider& slider)
{
    for (auto* c : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (c))
            return box->getText();
    return {};
}
} // namespace test
