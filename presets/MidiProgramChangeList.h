#pragma once
// The list box of the 128 program-change slots ("ProgramChange"). Presets dragged from the
// found-presets list are dropped on a row: the red highlight follows the row under the
// pointer, and the drop links the found list's selection from that row on.

#include "presets/MIDIProgramChangeListModel.h"

class MidiProgramChangeList final : public juce::ListBox, public juce::DragAndDropTarget
{
public:
    static constexpr int rowHeight = 18;

    explicit MidiProgramChangeList (MIDIProgramChangeListModel& model);
    ~MidiProgramChangeList() override;

    /** Links the presets from the first selected slot on (slot 0 when none is selected),
        dropping those past slot 127, then selects the slot after the last one written (127
        at most). What the panel's add button and a drop do with the found list's selection. */
    void addPresets (const std::vector<ProgramChangeLink>& presets);

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    MIDIProgramChangeListModel* getProgramModel() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProgramChangeList)
};
