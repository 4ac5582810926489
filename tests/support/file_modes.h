#pragma once
// What a test of saving over a user's file asks of the file itself on POSIX: its permission
// bits and whether a symbolic link is at the path.

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace FileModes
{
/** The permission bits of what is at the path, through a link; 0 when nothing is there. */
inline mode_t modeOf (const juce::File& f)
{
    struct stat info;
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/** A symbolic link is at the path (wherever it leads). */
inline bool isLink (const juce::File& f)
{
    struct stat info;
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace FileModes
