#pragma once
// The preset browser's right column while it edits the MIDI program-change list: the list of
// 128 slots ("ProgramChange"), the ">>" button that links the found list's selection, "New"
// that empties every slot, and the View button pair that switches the column between the
// list and the preset info (one of the two shows at a time). Edit mode only.

#include "presets/MIDIProgramChangeListModel.h"
#include "presets/PresetPanelButtons.h"

class MidiProgramChangeList;

class ProgramListColumn
{
public:
    /** Makes the controls on the panel (w x h) over the model, showing the list. */
    ProgramListColumn (juce::Component& panel, juce::Button::Listener& listener, MIDIProgramChangeListModel& model,
                       ImageManager* images);
    ~ProgramListColumn();

    MidiProgramChangeList& getList() noexcept { return *list; }
    juce::Button& getAddButton() noexcept { return *addButton; }
    juce::Button& getNewButton() noexcept { return *newButton; }
    juce::Button& getBankInfoButton() noexcept { return *bankInfoButton; }
    juce::Button& getPresetInfoButton() noexcept { return *presetInfoButton; }

    /** Shows the list with its buttons (and Preset Info), or hides them (and shows Bank Info). */
    void showList (bool show);
    bool isListShown() const noexcept { return listShown; }

    /** Links the presets from the first selected slot on (0 when none), dropping those past 127,
        and selects the slot after them (127 at most), scrolled into view. */
    void addPresets (const std::vector<ProgramChangeLink>& presets);
    /** Links one preset to the first selected slot (0 when none) and selects the next slot. */
    void addEntry (const juce::String& name, const juce::String& url);
    /** Empties every slot and selects slot 0. */
    void clear();

private:
    MIDIProgramChangeListModel& model;
    std::unique_ptr<MidiProgramChangeList> list;
    std::unique_ptr<juce::ImageButton> addButton, newButton, bankInfoButton, presetInfoButton;
    bool listShown = true;

    JUCE_DECLARE_NON_COPYABLE (ProgramListColumn)
};
