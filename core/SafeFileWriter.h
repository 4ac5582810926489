#pragma once
// The one way the program writes a file over another (the preferences, presets, partsets):
// never leave a user's file shorter than it was, nor cut loose from where the user keeps it.
//
// The bytes go to a new hidden file beside the old one ("." + name + ".saving-<hex>"), which
// must take every byte and reach the disk (PlatformFiles::writeNewFile); only then does one
// move put it in the old file's place, and the folder is flushed. A full disk, a quota or an
// error of the device leaves the old file as it was, removes the new one and says why.
//
// A symbolic link is written through: the file it leads to is replaced, beside that file, and
// the link stays; on POSIX only a link the user saving (or root) owns, while a link another user
// owns is itself replaced by the new file, and whatever it leads to is left alone. A folder of
// the path that is a link another user owns refuses the save, touching nothing: replacing it
// would cut the user's own folder loose. The path is walked once, and the file is written and
// moved in the folder it led to, held open (PlatformFiles::Place): a link put in place of a
// folder of the path meanwhile changes nothing. The new file
// keeps the old one's permissions (on Windows its attributes), without set-user-ID, set-group-ID
// or sticky bits. A read-only file is not replaced. A hidden file of that form left beside the
// file by a save that never ended (the program stopped between writing and moving it) is
// removed at the next save; only the names of that form are looked at, so a save beside a
// hundred thousand other files costs no more than one pass over the folder's names.
//
// The new file is a new file: another name (a hard link) for the old one keeps the old contents.

#include <juce_core/juce_core.h>

#include <functional>

namespace SafeFileWriter
{
/** The reason replaceContents gives for a file marked read-only. */
static constexpr const char* kReadOnlyReason = "it is read-only";

/** What a save came to: saved, or why not, as a code for the program and a reason for the user.
    Read as a juce::Result is (wasOk, failed, getErrorMessage). */
struct Outcome
{
    enum class Failure
    {
        none,     // saved
        readOnly, // the file is marked read-only, or the user may not write to it: left as it was
        other     // anything else (the reason says what)
    };
    Failure failure = Failure::none;
    /** Why it failed, for the user: the system's own words where the system refused. */
    juce::String reason;
    /** The file the failure is about: for readOnly the file marked so (through a link, the file
        it leads to, not the link). */
    juce::File file;

    bool wasOk() const noexcept { return failure == Failure::none; }
    bool failed() const noexcept { return ! wasOk(); }
    const juce::String& getErrorMessage() const noexcept { return reason; }
};

/** A hidden file left by a save of the file is stale once it is this old: no save takes so long
    between making it and moving it, and a younger one may be another program's save under way. */
static constexpr int kStaleTemporarySeconds = 60;

/** Replaces the file's contents with the bytes, or makes the file when there is none (its
    folder must exist). Refuses, touching nothing, when something other than a regular file is
    at the path: a folder, a pipe, a device, a socket, or a link to one; or when the file is
    read-only (Failure::readOnly, kReadOnlyReason). A link to nothing makes the file it names
    (on Windows, which cannot tell where such a link leads, the link is replaced by the file). */
Outcome replaceContents (const juce::File& file, const void* data, size_t size);

/** The text as UTF-8, without a byte-order mark; its line ends as they are. */
Outcome replaceContents (const juce::File& file, const juce::String& text);

/** What replaceContents would refuse a save of the file for before writing anything (a
    read-only file, something that is not a file in its place, links that go round); ok when it
    would try (the writing may still fail). For asking the user nothing a save cannot do. */
Outcome checkBeforeSaving (const juce::File& file);

/** The message for the user when saving what ("Preset", "Partset") to the file failed as the
    outcome says: it names the file (a read-only one: the file marked so) and says why. */
juce::String saveFailedMessage (const juce::String& what, const juce::File& file, const Outcome& outcome);

/** Called by replaceContents once it has found and looked at the file, before it writes
    anything: for a test that changes the folders at that moment. Null in the program; set it
    only while no save runs. */
void setHookBeforeWriting (std::function<void()> hook);

/** Whether the name is one of the hidden files a save of the file makes beside it. */
bool isTemporaryOf (const juce::String& name, const juce::File& file);
} // namespace SafeFileWriter
