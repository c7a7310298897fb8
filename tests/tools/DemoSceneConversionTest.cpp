// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertSettings.h"
#include "DemoScene.h"
#include "FileConverter.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessaphone::convert;

// A failed parse is recorded here with the parser's message, and the caller still gets whatever
// settings came out. The check is EXPECT because gtest's ASSERT macros return without a value and
// so need a void function.
ConvertSettings settingsFrom (const juce::StringArray& arguments)
{
    auto parsed = parseCommandLine (arguments);
    EXPECT_EQ (parsed.action, ParseResult::Action::convert) << parsed.message;
    return parsed.settings;
}

TEST (OfflineConversion, DemoSceneDirectionsAreFoundWithinAFewDegrees)
{
    const auto scene = tessaphone::demo::synthesiseScene (48000.0);
    juce::AudioBuffer<float> ambiX;
    ASSERT_TRUE (processBuffer (settingsFrom ({ "scene.wav" }), scene, 48000.0, ambiX).wasOk());

    const auto estimates = tessaphone::demo::estimateDirections (ambiX, 48000.0);
    // Stops on a different count, because the loop below indexes sources() with positions from
    // estimates.
    ASSERT_EQ (estimates.size(), tessaphone::demo::sources().size());
    for (size_t i = 0; i < estimates.size(); ++i)
        EXPECT_LT (estimates[i].errorDegrees, 3.0) << tessaphone::demo::sources()[i].name;
}
} // namespace
