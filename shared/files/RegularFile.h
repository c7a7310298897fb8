// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tessaphone
{
// True when the path names a regular file, through symbolic links to the file they name. The
// framework's existsAsFile() is true for anything that is not a folder: a FIFO, whose opening
// blocks until a writer comes, or a device node, which never ends. Files from outside (takes,
// filter files, SOFA sets) are opened only when this is true. On Windows, where such nodes do
// not appear in folders, it is existsAsFile().
bool isRegularFile (const juce::File& file);

// What the path names when it is not a regular file, for messages: "a folder", "a FIFO (named
// pipe)", "a device", "a socket", "no file" (nothing there), or "not a regular file".
juce::String describeNonRegularFile (const juce::File& file);
} // namespace tessaphone
