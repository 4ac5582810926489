#pragma once
// The one way the program writes a file over another (the preferences, presets, partsets):
// never leave a user's file shorter than it was.
//
// The bytes go to a new hidden file beside the old one ("." + name + ".saving-<hex>"), which
// must take every byte and reach the disk (PlatformFiles::writeNewFile); only then does one
// move put it in the old file's place. A full disk, a quota or an error of the device leaves the
// old file as it was, removes the new one and says why.

#include <juce_core/juce_core.h>

namespace SafeFileWriter
{
/** Replaces the file's contents with the bytes, or makes the file when there is none (its
    folder must exist). Refuses, touching nothing, when something other than a regular file is
    at the path: a folder, a pipe, a device, a socket, or a link to one (a link to nothing is
    replaced like a missing file). The result's error message is the reason, for the user. */
juce::Result replaceContents (const juce::File& file, const void* data, size_t size);

/** The text as UTF-8, without a byte-order mark; its line ends as they are. */
juce::Result replaceContents (const juce::File& file, const juce::String& text);
} // namespace SafeFileWriter
