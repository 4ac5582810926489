#pragma once
// One preset found in the library: what the found-presets list shows in a row, what the
// search words are matched against and the alias that loads, deletes, links or drags it.

#include <juce_core/juce_core.h>

#include <vector>

/** Where a found preset comes from. */
enum PresetEntryKind : int
{
    hostBankProgram = 0, ///< "[BkCk]/n": a program of the bank the host handed over
    factoryProgram = 1,  ///< "[Fact]/n": a program of the built-in factory bank
    userProgramFile = 2, ///< "[User]/...": a user ".xml" file with root "Program"
    userXmlBankProgram = 3, ///< "[UsBk]/.../n": a program inside a user ".xml" bank
    userFxbBankProgram = 4, ///< "[UsFb]/.../n": a program inside a user ".fxb" bank
    userVstProgramFile = 5  ///< "[UsFp]/..." or "[UsFb]/.../0": a ".fxp" or a one-program ".fxb"
};

struct PresetListEntry
{
    juce::String url;    ///< the alias that loads the program
    juce::String folder; ///< the alias of the folder or bank it was found in
    juce::String name;
    juce::String tags;
    juce::String author;
    juce::String notes;
    int kind = userProgramFile; ///< a PresetEntryKind
    bool inBank = false;        ///< one of several programs inside a bank

    /** True when every non-empty word occurs, ignoring case, in url, name, tags or author.
        Notes are never searched. No words: true. */
    static bool matches (const juce::StringArray& words, const juce::String& url, const juce::String& name,
                         const juce::String& tags, const juce::String& author);
    bool matches (const juce::StringArray& words) const { return matches (words, url, name, tags, author); }

    bool operator== (const PresetListEntry& o) const
    {
        return url == o.url && folder == o.folder && name == o.name && tags == o.tags && author == o.author
               && notes == o.notes && kind == o.kind && inBank == o.inBank;
    }
};

/** An ordered run of found presets (results and batches are appended, never sorted). */
using PresetEntryList = std::vector<PresetListEntry>;
