#pragma once
// The 128 slots of the MIDI program-change list as the browser edits them: a working copy of
// the core's links (the core takes it back only when the browser is accepted), the row texts
// and painting, the right-click "Remove" and the Delete key. MidiProgramChangeList shows it.
// Message thread.

#include "core/PresetXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class ImageManager;
class MidiProgramChangeList;

/** The browser panel as the program-change list calls it. */
class ProgramChangeListOwner
{
public:
    virtual ~ProgramChangeListOwner() = default;
    /** Links the found list's selected presets from the list's first selected slot on. */
    virtual void addSelectedToProgramChangeList() = 0;

protected:
    ProgramChangeListOwner() = default;
};

class MIDIProgramChangeListModel final : public juce::ListBoxModel
{
public:
    static constexpr juce::uint32 selectedColour = 0xFFF1C250;
    static constexpr juce::uint32 highlightColour = 0x80FF0000;
    static constexpr juce::uint32 textColour = 0xFF161616;

    explicit MIDIProgramChangeListModel (ImageManager* images);
    ~MIDIProgramChangeListModel() override;

    void setListBox (MidiProgramChangeList* list) noexcept { listBox = list; }
    MidiProgramChangeList* getListBox() const noexcept { return listBox; }
    void setPanel (ProgramChangeListOwner* p) noexcept { panel = p; }

    /** Copies all 128 links in. */
    void setLinks (const ProgramChangeLink* source);
    /** The first of the 128 links, for the core to copy out. */
    const ProgramChangeLink* getLinks() const noexcept { return links.data(); }
    /** Links a slot; false (nothing changed) for a slot outside 0 to 127. No refresh. */
    bool setLink (int slot, const juce::String& name, const juce::String& url);
    /** Empties a slot, then updates the list box and repaints its row. */
    void clearLink (int slot);
    /** Writes the presets into consecutive slots from firstSlot on, dropping those past 127;
        returns the slot after the last one written. No refresh. */
    int fillSlots (int firstSlot, const std::vector<ProgramChangeLink>& presets);

    void setHighlightedRow (int row) noexcept { highlightedRow = row; }
    void clearHighlightedRow() noexcept { highlightedRow = -1; }
    int getHighlightedRow() const noexcept { return highlightedRow; }
    /** Clears the highlight and has the panel link the found list's selection. */
    void dropSelectedPresets();

    /** "n: name" with n = row + 1; "n: " for an empty slot. */
    juce::String getRowText (int row) const;

    //== ListBoxModel ===========================================================
    int getNumRows() override { return kNumProgramChangeSlots; }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int lastRowSelected) override;

private:
    MidiProgramChangeList* listBox = nullptr;
    std::array<ProgramChangeLink, kNumProgramChangeSlots> links;
    ImageManager* images;
    ProgramChangeListOwner* panel = nullptr;
    juce::Font font;
    int highlightedRow = -1;

    JUCE_DECLARE_NON_COPYABLE (MIDIProgramChangeListModel)
};
