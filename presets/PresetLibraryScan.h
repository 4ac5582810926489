#pragma once
// Turns the preset library into found presets: the programs of one user folder (".xml"
// programs and banks, ".fxb" banks and ".fxp" files), of the factory bank and of the bank a
// host handed over. Everything here only reads; whatever cannot be read is skipped.
//
// The scans run on the "PresetSearch" thread, on the message thread (the tree's listings and
// the core's next/previous preset) and never create folders.

#include "core/PresetLibrary.h"
#include "presets/PresetListEntry.h"

#include <juce_core/juce_core.h>

/** The searching thread as a folder scan sees it: asked before every file whether to stop,
    and handed the batches it publishes. */
class PresetScanTarget
{
public:
    virtual ~PresetScanTarget() = default;
    /** True when the scan must stop at once (its results are then not published). */
    virtual bool scanShouldExit() const = 0;
    /** Appends the batch to the found list and shows it; the scan empties it afterwards. */
    virtual void appendAndPublish (const PresetEntryList& batch) = 0;

protected:
    PresetScanTarget() = default;
};

namespace PresetLibraryScan
{
/** A folder scan with batches hands them over after every this many readable programs. */
constexpr int kBatchSize = 10;

/** Appends the programs of the one user folder that folderAlias ("[User]" + "/" + path)
    names, in three passes: ".xml", ".fxb", ".fxp" (extensions ignoring case; files only,
    hidden ones skipped, by name within a pass). Only programs named and made by this product
    count; of those the ones matching words (none: all) are appended. With publishBatches
    and a target, every 10th counted program hands results to the target and empties it;
    with a target the scan also stops as soon as the target asks. The library is a copy the
    caller owns for the scan's duration. */
void scanPresetFolder (const PresetLibrary& library, const juce::StringArray& words, const juce::String& folderAlias,
                       bool publishBatches, PresetEntryList& results, PresetScanTarget* target);

/** Appends the factory bank's "Program" children that match, as "[Fact]/n" (n counts every
    child from 1), skipping those whose alias is in hiddenFactoryPresets (ignoring case). */
void scanFactoryBank (const juce::StringArray& words, PresetEntryList& results, const juce::String& factoryBankText,
                      const juce::StringArray& hiddenFactoryPresets);

/** Appends the host bank's "Program" children that match, as "[BkCk]/n", in the bank. */
void scanHostBank (const juce::StringArray& words, PresetEntryList& results, const juce::String& hostBankText);

/** The found presets' urls alone (what the core's next and previous preset step through). */
juce::StringArray urlsOf (const PresetEntryList& entries);
} // namespace PresetLibraryScan
