#pragma once
// What the partset browser lists and removes, without any component: the visible factory
// partsets of a kind, then the kind's user files; hiding a factory partset and deleting one
// user file. Message thread.
//
// Aliases: a factory partset is "[FPrt]/<n>" with n its 1-based position among all children
// of the factory text's root; a user partset is "[Part]/<kind name>/<file name>".

#include <juce_core/juce_core.h>

#include <vector>

struct PartsetEntry
{
    juce::String name;  ///< shown in the tree
    juce::String alias; ///< handed to the core's loadPartset
};

namespace PartsetEntries
{
/** The factory partsets not hidden in deleted (compared ignoring case), in document order,
    then the ".xml" files (extension in any case) of the kind's user folder sorted by name;
    an unparsable factory text or a missing folder only leaves entries out. */
std::vector<PartsetEntry> list (const juce::String& factoryXml, const juce::StringArray& deleted,
                                const juce::String& libraryRoot, const juce::String& kindName);

/** The kind's user folder below the library's "Partsets" folder; juce::File() when the
    library has none (it is never made here). */
juce::File userFolder (const juce::String& libraryRoot, const juce::String& kindName);

/** Hides a factory partset (adds its alias to deleted once) or deletes the one file of a user
    partset, never a folder and never anything outside the library's "Partsets" folder. False,
    with nothing changed, when a user partset could not be deleted; other aliases do nothing. */
bool remove (const juce::String& alias, const juce::String& libraryRoot, juce::StringArray& deleted);
} // namespace PartsetEntries
