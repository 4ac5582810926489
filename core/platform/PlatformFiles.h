#pragma once
// The few file-system calls the program makes itself rather than through JUCE's File: what is
// at a path, moving a file or folder, and a folder's real path. One interface, one file per
// system: PlatformFilesWindows.cpp asks Windows (GetFileAttributesW, MoveFileW, MoveFileExW,
// GetFinalPathNameByHandleW) with the path in UTF-16, PlatformFilesPosix.cpp asks POSIX (lstat,
// stat, rename, renameat2, realpath) with it in UTF-8; so names outside ASCII reach the system
// unchanged on both.

#include <juce_core/juce_core.h>

namespace PlatformFiles
{
/** What is at a path, as the system reports it. */
struct Attributes
{
    bool exists = false;
    bool isFolder = false;
    /** A symbolic link (a reparse point on Windows), whatever it points to. */
    bool isLink = false;
    /** A plain file with data: no folder, device, pipe or socket (through a link: its target). */
    bool isRegularFile = false;
    /** Marked read-only: the read-only attribute on Windows, no write permission bit at all on
        POSIX (which also holds for root, whom every access test lets through). */
    bool readOnly = false;
};

Attributes attributesOf (const juce::File& file);

/** Moves a file or folder to a name where nothing is yet; false, changing nothing, when
    something is there already or the move fails. A change of letter case only is a move too. */
bool moveFile (const juce::File& source, const juce::File& target);

/** Moves a file onto the target, replacing a file that is there in one step: when it fails,
    both files stay as they were. */
bool moveFileReplacing (const juce::File& source, const juce::File& target);

/** The file a path from the root names: a full path as it is; on Windows a path from the root
    of no particular drive ("/Library/x.pdf") on the current drive, as JUCE's File places it.
    A null File for a relative path. */
juce::File fileFromRoot (const juce::String& path);

/** The folder's path with every link resolved, the same text for every way of reaching it;
    empty when it cannot be found. */
juce::String realPathOf (const juce::File& folder);
} // namespace PlatformFiles
