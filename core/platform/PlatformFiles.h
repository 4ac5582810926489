#pragma once
// The few file-system calls the program makes itself rather than through JUCE's File: what is
// at a path, where a link leads, moving a file or folder, a folder's real path, reading a file
// that must be a regular one, writing a new file to the disk and flushing a folder. One
// interface, one file per system: PlatformFilesWindows.cpp asks Windows (GetFileAttributesW,
// MoveFileW, MoveFileExW, GetFinalPathNameByHandleW, CreateFileW, ReadFile, WriteFile,
// FlushFileBuffers, FindFirstFileExW) with the path in UTF-16, PlatformFilesPosix.cpp asks POSIX
// (lstat, stat, readlink, rename, renameat2, realpath, open, fstat, fchmod, fchown, read, write,
// fsync, opendir) with it in UTF-8; so names outside ASCII reach the system unchanged on both.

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
    /** What a copy of the file keeps (through a link: its target's): on POSIX the mode's low
        twelve bits and the owner (writeNewFile takes the permission bits among them), on
        Windows the attribute bits. */
    juce::uint32 permissions = 0;
    juce::uint32 owner = 0, group = 0;
};

Attributes attributesOf (const juce::File& file);

/** The file a path names once the symbolic links (reparse points on Windows) at its end are
    followed: the path itself when it is no link; on POSIX the file a link names even when
    nothing is there yet (a relative link read from the link's own folder), and on Windows, which
    cannot say where a link to nothing leads, that link itself. On POSIX only a link that the
    effective user or root owns is followed: the chain stops at a link another user owns, and
    that link is the result, so that no one can point a save by another user (root above all)
    at a file of their choosing. A null File, and the system's reason in error, when the links
    go round in a circle or are too many to follow. */
juce::File followLinks (const juce::File& file, juce::String& error);

/** Moves a file or folder to a name where nothing is yet; false, changing nothing, when
    something is there already or the move fails. A change of letter case only is a move too. */
bool moveFile (const juce::File& source, const juce::File& target);

/** Moves a file onto the target, replacing a file (or a link itself) that is there in one
    step: when it fails, both stay as they were, and the result gives the system's reason. On
    Windows a target another program holds open for a moment (a virus scanner, an indexer) is
    tried again for up to 400 ms, one that refuses access once only, after 100 ms. */
juce::Result moveFileReplacing (const juce::File& source, const juce::File& target);

/** The file a path from the root names: a full path as it is; on Windows a path from the root
    of no particular drive ("/Library/x.pdf") on the current drive, as JUCE's File places it.
    A null File for a relative path. */
juce::File fileFromRoot (const juce::String& path);

/** What reading a file found. */
struct ReadResult
{
    enum class Status
    {
        read,      // a regular file, read (see complete)
        missing,   // nothing at the path
        notAFile,  // a folder, pipe, device or socket (through a link: its target); nothing read
        failed     // a regular file that could not be opened or read (error says why)
    };
    Status status = Status::missing;
    /** The file ended within the bytes asked for, and all of it was read. */
    bool complete = false;
    /** Failed because reading would have waited for more data: a file that gives its data only
        as it comes, such as a kernel log (/proc/kmsg); it opened, and what it had was read. */
    bool wouldWait = false;
    /** The system's reason when the status is failed. */
    juce::String error;
};

/** Reads a regular file, at most maxBytes of it. It is opened and read without waiting (a
    pipe or a device at the path, or a file that only ever gives data as it comes, never holds
    the caller up; an ordinary file's data is always there to read) and checked on the open
    handle, so nothing that is not a regular file is ever read, even when one takes the file's
    place meanwhile. */
ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);

/** Makes a new file at the path, where nothing may be yet, and sees the bytes reach the disk:
    every byte written (a short write goes on with the rest until the system refuses), flushed
    to the device and the file closed, each without error. On failure the new file is removed
    again and the result gives the system's reason. Given the attributes of a file it is to
    replace, the new file takes that one's permissions (and its owner, where the system lets
    it) before any byte is written: on POSIX the read, write and execute bits only (never
    set-user-ID, set-group-ID or sticky, which would give the new contents the owner's or the
    group's rights), on Windows never the read-only attribute. */
juce::Result writeNewFile (const juce::File& file, const void* data, size_t size, const Attributes* like = nullptr);

/** The names in a folder (no "." or "..") that start with the prefix (on Windows ignoring
    case, as its names do); nothing more is asked of the system per entry, so a folder of a
    hundred thousand files costs one pass over its names. */
juce::StringArray namesStartingWith (const juce::File& folder, const juce::String& prefix);

/** Sees the folder's entries (a file just moved into it) reach the disk; false when the system
    could not (not every file system can flush a folder; Windows has no call for it). */
bool flushFolder (const juce::File& folder);

/** The folder's path with every link resolved, the same text for every way of reaching it;
    empty when it cannot be found. */
juce::String realPathOf (const juce::File& folder);
} // namespace PlatformFiles
