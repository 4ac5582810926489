#pragma once
// Presets dropped from the found-presets list onto a user folder of the library tree. The
// drag text is the folder alias of the first dragged row, then for each row its url and
// "copy" or "move". A copy goes through the core's reader and save; a move renames the file.
// The text may come from any drag source, so only user preset files that are regular files
// inside the library's "Presets" folder are ever moved. Message thread.

#include "presets/LibraryTreeContext.h"
#include "presets/PresetNodeKind.h"

class PresetDropHandler
{
public:
    explicit PresetDropHandler (LibraryTreeContext& c) : ctx (c) {}

    /** User and user-folder nodes take drags that do not come from their own folder. */
    static bool isInterested (const PresetNodeSpec& node, const juce::String& description);

    /** Copies or moves every row of the description into the node's folder; with forceCopy
        (Shift held) every row is copied. A failure ends the drop. */
    void drop (const PresetNodeSpec& node, const juce::String& description, bool forceCopy);

private:
    enum class Outcome
    {
        done,
        skipped,
        failed
    };
    Outcome copy (const PresetNodeSpec& node, const juce::String& url);
    Outcome move (const PresetNodeSpec& node, const juce::String& url);

    LibraryTreeContext& ctx;
};
