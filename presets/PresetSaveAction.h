#pragma once
// Saving the current program under a typed name into a folder of the user library, as the
// preset browser does it: the name is checked first (one file name inside the folder), a file
// the save would refuse (read-only) is reported before anything is asked, an existing file is
// only replaced when the user agrees, and the core writes the file.

#include "core/CoreInterfaces.h"
#include "core/PresetLibrary.h"
#include "presets/PresetBrowserAsker.h"

namespace PresetSaveAction
{
static constexpr const char* kNoName = "Please specify a name for this preset.";
static constexpr const char* kBadName
    = "A preset name cannot contain \"/\" or \"\\\", control characters, or be \".\" or \"..\". Please choose another name.";
static constexpr const char* kReplace = "The specified file already exists. Do you want to replace it?";

/** What the info fields hold, as typed (not trimmed). */
struct Fields
{
    juce::String name, author, tags, notes;
};

/** The alias a name saves to in the folder: folder + "/" + name, ending in ".xml" (a name
    that ends in ".xml" in any case keeps a single, lower-case one; "Lead 1.5" becomes
    "Lead 1.5.xml", so the dot in a name is never taken for an extension). */
juce::String aliasFor (const juce::String& folder, const juce::String& name);

/** True, with the reason told through the asker, when a save to the file would be refused
    before anything is written (a read-only file, say; named as the file marked so, not a link to
    it); false for a null File. Called before asking whether to replace the file. */
bool reportRefusal (PresetBrowserAsker& asker, const juce::File& file);

/** Saves programXml under the fields into the folder. False, with nothing written, for no
    folder (no message), an empty name or one that is not a single file name, or a file the
    save would refuse (each told through the asker), or a replacement the user declined; false
    too when the handler's save fails (the handler tells why). On success programXml holds the saved program and savedAlias its alias. */
bool save (const PresetLibrary& library, IPresetFileHandler& handler, PresetBrowserAsker& asker,
           const juce::String& folder, const Fields& fields, juce::String& programXml, juce::String& savedAlias);
} // namespace PresetSaveAction
