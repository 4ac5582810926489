#pragma once
// What a browser puts back when the user cancels it: the program as it was when the browser
// opened, with its path, the stored and the parked compare program and the modified flag.

#include <juce_core/juce_core.h>

class PresetStore;

struct BrowserSnapshot
{
    juce::String programXml;        ///< the current program, with its program-change list
    juce::String storedProgramXml;  ///< the program as last loaded or saved
    juce::String compareProgramXml; ///< the edited program parked by compare
    juce::String path;              ///< aliased path of the current program
    bool modified = false;

    /** Takes the five fields from the store (under its lock). */
    static BrowserSnapshot take (PresetStore& store);

    /** Applies the snapshot's program and path to the store (not marked stored, compare kept, no
        program-change list), then puts back the stored and compare texts and the modified flag.
        The caller holds the store's lock and does the suspending and announcing around it.
        Returns false when the program could not be applied (the store has reported why). */
    bool restoreInto (PresetStore& store) const;
};
