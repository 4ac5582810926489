#pragma once
// The few file-system calls the program makes itself rather than through JUCE's File: what is
// at a path, where a link leads, moving a file or folder, a folder's real path, reading a file
// that must be a regular one, writing a new file to the disk and flushing a folder. One
// interface, one file per system: PlatformFilesWindows.cpp asks Windows (GetFileAttributesW,
// MoveFileW, MoveFileExW, GetFinalPathNameByHandleW, CreateFileW, ReadFile, WriteFile,
// FlushFileBuffers, FindFirstFileExW) with the path in UTF-16, PlatformFilesPosix.cpp asks POSIX
// (lstat, stat, readlink, rename, renameat2, realpath, open, fstat, fchmod, fchown, read, write,
// fsync, opendir, and openat, fstatat, readlinkat, renameat, unlinkat, fstatfs in a folder held
// open) with it in UTF-8; so names outside ASCII reach the system unchanged on both.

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
        failed,    // a regular file that could not be opened or read (error says why)
        refused    // not looked into, for the reason in error: a link another user owns on its
                   // path (see Place), or a file the kernel makes (/proc, /sys)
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
    place meanwhile. On POSIX it is reached as a Place is, following only the links of the
    effective user or root (any other link on the path, at its end too, refuses it), and a file
    the kernel makes rather than one on a disk (/proc, /sys) is refused on the open handle. */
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

/** A folder held open, and a name in it: where a read or a save of a path is made.

    On POSIX the path is walked one name at a time from the root, each folder opened without
    following a link, and a link on the way is followed only when the effective user or root
    owns it: one that another user owns, on a folder of the path, refuses the whole path (root
    saving through it would write wherever that user pointed it); one at the name itself is not
    followed and is reported (isLinkNotFollowed). Every later look, write, move and removal is
    made in the folder held open, by name, never through the path again: a folder of the path
    swapped for a link meanwhile is not followed.

    On Windows the folder is known by its path, and the system follows every link and junction
    on it as it opens it (only a link at the name itself is followed here, to its final path). */
class Place
{
public:
    Place() = default;
    /** Reaches the folder of the file the path names; with followLinkAtName the links at its
        end too (only those of the effective user or root, as on the way). */
    Place (const juce::File& file, bool followLinkAtName);
    ~Place();
    Place (Place&&) noexcept;
    Place& operator= (Place&&) noexcept;

    /** The folder was reached; otherwise getProblem says why. */
    bool isOpen() const noexcept;
    /** Why the folder could not be reached, for the user. */
    const juce::String& getProblem() const noexcept { return problem; }
    /** The folder could not be reached because a folder of the path is not there. */
    bool isFolderMissing() const noexcept { return folderMissing; }

    /** The file reached: the folder's path as walked (the links followed) and the name. */
    juce::File getFile() const { return folder.getChildFile (name); }
    const juce::File& getFolder() const noexcept { return folder; }
    const juce::String& getName() const noexcept { return name; }
    /** The name is a link that another user owns, which was not followed. */
    bool isLinkNotFollowed() const noexcept { return linkNotFollowed; }
    /** The folder belongs to the effective user (always so on Windows). */
    bool folderBelongsToUser() const;

    /** What is at the name in the folder, a link as a link (none of its target's details). */
    Attributes attributesOf (const juce::String& child) const;
    /** The effective user may write to the file at the name. */
    bool canWrite (const juce::String& child) const;
    /** When the file at the name was last changed (through no link); the epoch when unknown. */
    juce::Time modificationTimeOf (const juce::String& child) const;
    /** As PlatformFiles::namesStartingWith, in the folder. */
    juce::StringArray namesStartingWith (const juce::String& prefix) const;
    /** As PlatformFiles::writeNewFile, in the folder. */
    juce::Result writeNewFile (const juce::String& child, const void* data, size_t size, const Attributes* like = nullptr) const;
    /** As PlatformFiles::moveFileReplacing, within the folder. */
    juce::Result moveReplacing (const juce::String& from, const juce::String& to) const;
    /** As PlatformFiles::moveFile, within the folder. */
    bool move (const juce::String& from, const juce::String& to) const;
    /** Removes the file at the name (a link itself); false when it could not. */
    bool remove (const juce::String& child) const;
    /** As PlatformFiles::flushFolder. */
    bool flush() const;

private:
    friend ReadResult readRegularFile (const juce::File&, size_t, juce::MemoryBlock&);

    int handle = -1; // the open folder on POSIX
    juce::File folder;
    juce::String name, problem;
    bool folderMissing = false, linkNotFollowed = false;

    JUCE_DECLARE_NON_COPYABLE (Place)
};

/** The folder's path with every link resolved, the same text for every way of reaching it;
    empty when it cannot be found. */
juce::String realPathOf (const juce::File& folder);
} // namespace PlatformFiles
