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
// the link stays. The new file keeps the old one's permissions (on Windows its attributes). A
// read-only file is not replaced. A hidden file of that form left beside the file by a save that
// never ended (the program stopped between writing and moving it) is removed at the next save.

#include <juce_core/juce_core.h>

namespace SafeFileWriter
{
/** The reason replaceContents gives for a file marked read-only. */
static constexpr const char* kReadOnlyReason = "it is read-only";

/** A hidden file left by a save of the file is stale once it is this old: no save takes so long
    between making it and moving it, and a younger one may be another program's save under way. */
static constexpr int kStaleTemporarySeconds = 60;

/** Replaces the file's contents with the bytes, or makes the file when there is none (its
    folder must exist). Refuses, touching nothing, when something other than a regular file is
    at the path: a folder, a pipe, a device, a socket, or a link to one; or when the file is
    read-only (kReadOnlyReason). A link to nothing makes the file it names. The result's error
    message is the reason, for the user: the system's own words where the system refused. */
juce::Result replaceContents (const juce::File& file, const void* data, size_t size);

/** The text as UTF-8, without a byte-order mark; its line ends as they are. */
juce::Result replaceContents (const juce::File& file, const juce::String& text);

/** The message for the user when saving what ("Preset", "Partset") to the file failed for the
    reason replaceContents gave: it names the file and says why. */
juce::String saveFailedMessage (const juce::String& what, const juce::File& file, const juce::String& reason);

/** Whether the name is one of the hidden files a save of the file makes beside it. */
bool isTemporaryOf (const juce::String& name, const juce::File& file);
} // namespace SafeFileWriter
