#pragma once
// The one way the browsers reach files: every file or folder they list, open, delete, move or
// reveal is found through these calls, which only ever give paths inside the library's
// "Presets" or "Partsets" folder and nothing when that folder is missing (or cannot be made).

#include "core/PresetLibrary.h"

#include <juce_core/juce_core.h>

namespace LibraryPaths
{
/** Whether resolving may make the library's folders when they are missing. The background
    search and anything that only reads or removes never makes them. */
enum class Folders
{
    make,
    mustExist
};

/** The file or folder of a user alias ("[User]", "[UsBk]", "[UsFp]", "[UsFb]", "[Part]"),
    the library folder itself included; juce::File() for any other alias, a rest that leaves
    the folder, or a missing library folder. */
juce::File resolve (const PresetLibrary& library, const juce::String& alias, Folders folders);

/** As resolve, but only a path strictly below the library folder (never the folder itself):
    what a file operation may touch. */
juce::File resolveEntry (const PresetLibrary& library, const juce::String& alias, Folders folders);

/** A name the user typed or a file supplied that is usable as one path component: not
    blank, no "/" or "\", no control characters, not "." or "..". */
bool isSingleComponent (const juce::String& name);
} // namespace LibraryPaths
