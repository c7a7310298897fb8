// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegularFile.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace tessaphone
{
#if JUCE_WINDOWS
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

juce::String describeNonRegularFile (const juce::File& file)
{
    // exists() is also true for a folder, so the folder test has to come first.
    if (file.isDirectory())
        return "a folder";
    return file.exists() ? "not a regular file" : "no file";
}
#else
namespace
{
// Fills info only on success. stat() follows symbolic links, so a link whose target is missing
// fails like an absent file.
bool statOf (const juce::File& file, struct stat& info)
{
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {};
    return statOf (file, info) && S_ISREG (info.st_mode);
}

juce::String describeNonRegularFile (const juce::File& file)
{
    struct stat info
    {};
    // The mode bits mean something only after a successful stat(). Any failure ends here,
    // including a path that may not be searched.
    if (! statOf (file, info))
        return "no file";
    if (S_ISDIR (info.st_mode))
        return "a folder";
    if (S_ISFIFO (info.st_mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return "a device";
    if (S_ISSOCK (info.st_mode))
        return "a socket";
    return "not a regular file";
}
#endif
} // namespace tessaphone
