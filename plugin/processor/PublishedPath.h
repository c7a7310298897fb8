// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tessaphone
{
// A string that the message thread publishes and the audio thread reads without waiting:
// the writer holds a spin lock for the length of a reference-counted string assignment, and
// a reader that finds it held gives up and tries again at its next block.
class PublishedPath
{
public:
    void publish (const juce::String& newPath)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        path = newPath;
    }

    // False when the writer holds the lock right now.
    bool tryRead (juce::String& result) const noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (mutex);
        if (! lock.isLocked())
            return false;

        result = path;
        return true;
    }

private:
    mutable juce::SpinLock mutex;
    juce::String path;
};
} // namespace tessaphone
