// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    // The LV2 host also searches the user's ~/.lv2, where an installed (possibly older) copy of the
    // plug-in would shadow the built bundle: run with a home folder of our own.
    char home[] = "/tmp/tessaphone-host-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 2;
    setenv ("HOME", home, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
