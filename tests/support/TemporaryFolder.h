// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace test
{
// A scratch folder of a test's own under the temporary directory, removed with its contents.
// Tests run as parallel processes, so the name is random: a name chosen by looking for one not
// yet taken can be chosen by two processes at once, and one would delete the other's files.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "tessaphone-test")
    {
        std::random_device entropy;
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        // Only in a temporary directory that is there: making one would leave it behind.
        if (! base.isDirectory())
        {
            ADD_FAILURE() << "the temporary directory " << base.getFullPathName() << " does not exist";
            return;
        }
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto bits = ((std::uint64_t) entropy() << 32) ^ (std::uint64_t) entropy();
            folder = base.getChildFile (prefix + "-" + juce::String::toHexString ((juce::int64) bits));
            made = ! folder.exists() && folder.createDirectory();
            if (made)
                return;
        }
        ADD_FAILURE() << "no scratch folder could be made in " << base.getFullPathName();
    }

    ~TemporaryFolder()
    {
        if (made)
            folder.deleteRecursively();
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& get() const { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
    bool made = false; // only a folder of its own is deleted
};
} // namespace test
