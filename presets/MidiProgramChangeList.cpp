/*
 * Turns drags and add requests into edits of the slot model, which the list box reaches through
 * its own model pointer. During a drag only the model's highlighted row changes. A drop first sets
 * the selection and then lets the model link from there, so the selection is what carries the
 * target row.
 */
#include "presets/MidiProgramChangeList.h"

MidiProgramChangeList::MidiProgramChangeList (MIDIProgramChangeListModel& m) : juce::ListBox ("ProgramChange", &m)
{
    setRowHeight (rowHeight);
}

MidiProgramChangeList::~MidiProgramChangeList() = default;

// Null when the list has no model or one of another type, which is why callers test the result.
MIDIProgramChangeListModel* MidiProgramChangeList::getProgramModel() const
{
    return dynamic_cast<MIDIProgramChangeListModel*> (getModel());
}

void MidiProgramChangeList::addPresets (const std::vector<ProgramChangeLink>& presets)
{
    auto* slots = getProgramModel();
    if (slots == nullptr)
        return;
    const int first = getNumSelectedRows() > 0 ? getSelectedRow (0) : 0;
    const int next = slots->fillSlots (first, presets);
    updateContent();
    for (int slot = first; slot < next; ++slot)
        repaintRow (slot);
    // After slot 127 is filled next is 128, which is no row, so the selection stays on 127.
    selectRow (juce::jmin (next, kNumProgramChangeSlots - 1));
}

void MidiProgramChangeList::itemDragEnter (const SourceDetails& details) { itemDragMove (details); }

void MidiProgramChangeList::itemDragMove (const SourceDetails& details)
{
    if (auto* slots = getProgramModel())
    {
        slots->setHighlightedRow (getRowContainingPosition (details.localPosition.x, details.localPosition.y));
        repaint();
    }
}

void MidiProgramChangeList::itemDragExit (const SourceDetails&)
{
    if (auto* slots = getProgramModel())
        slots->clearHighlightedRow();
    repaint();
}

void MidiProgramChangeList::itemDropped (const SourceDetails& details)
{
    const int row = getRowContainingPosition (details.localPosition.x, details.localPosition.y);
    // Below the last row the position gives -1; clearing the selection then makes slot 0 the
    // start, as in addPresets.
    if (row >= 0)
        selectRow (row);
    else
        deselectAllRows();
    if (auto* slots = getProgramModel())
        slots->dropSelectedPresets();
    updateContent();
    repaint();
}
