/*
 * Edits and paints a working copy of the program-change links, one row per slot. Writes go through
 * setLink, which holds the range check, except setLinks, which replaces the whole array. Only
 * clearLink refreshes the list box itself; after setLinks, setLink or fillSlots the caller has to
 * do it.
 */
#include "presets/MIDIProgramChangeListModel.h"

#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ModalLoops.h"
#include "presets/MidiProgramChangeList.h"

namespace
{
bool isSlot (int slot) noexcept { return slot >= 0 && slot < kNumProgramChangeSlots; }

float listFontHeight()
{
    // Read once, when the model is constructed; a later change of the default look and feel leaves
    // the row font as it was.
    const bool kuv = dynamic_cast<KUVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    return kuv ? getKuvDefaultFontHeight() : 12.0f;
}
} // namespace

MIDIProgramChangeListModel::MIDIProgramChangeListModel (ImageManager* imageManager)
    : images (imageManager), font (listFontHeight(), juce::Font::plain)
{
}

MIDIProgramChangeListModel::~MIDIProgramChangeListModel() = default;

void MIDIProgramChangeListModel::setLinks (const ProgramChangeLink* source)
{
    // The source must hold a link for every slot, as neither its length nor null is checked.
    for (size_t i = 0; i < links.size(); ++i)
        links[i] = source[i];
}

bool MIDIProgramChangeListModel::setLink (int slot, const juce::String& name, const juce::String& url)
{
    if (! isSlot (slot))
        return false;
    links[(size_t) slot] = { name, url };
    return true;
}

void MIDIProgramChangeListModel::clearLink (int slot)
{
    if (! setLink (slot, {}, {}))
        return;
    if (listBox != nullptr)
    {
        listBox->updateContent();
        listBox->repaintRow (slot);
    }
}

int MIDIProgramChangeListModel::fillSlots (int firstSlot, const std::vector<ProgramChangeLink>& presets)
{
    // A negative first slot, such as -1 for no selection, starts at 0. Three presets from slot 126
    // fill 126 and 127, the third is dropped and 128 is returned, which is no valid slot.
    int slot = juce::jmax (0, firstSlot);
    for (const auto& p : presets)
    {
        if (! setLink (slot, p.name, p.url))
            break;
        ++slot;
    }
    return slot;
}

void MIDIProgramChangeListModel::dropSelectedPresets()
{
    clearHighlightedRow();
    if (panel != nullptr)
        panel->addSelectedToProgramChangeList();
}

juce::String MIDIProgramChangeListModel::getRowText (int row) const
{
    if (! isSlot (row))
        return {};
    return juce::String (row + 1) + ": " + links[(size_t) row].name;
}

void MIDIProgramChangeListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (selectedColour));
    // Drawn after the selection fill and before the text, so a highlighted row still shows both.
    if (row == highlightedRow)
    {
        g.setColour (juce::Colour (highlightColour).withAlpha (0.5f));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 3.0f);
    }
    g.setColour (juce::Colour (textColour));
    g.setFont (font);
    g.drawText (getRowText (row), 5, 0, width - 5, height, juce::Justification::centredLeft, true);
}

void MIDIProgramChangeListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || listBox == nullptr)
        return;
    juce::PopupMenu menu;
    menu.addItem (1, "Remove");
    // Messages still run while the menu is open, so the list box may be deleted meanwhile; the
    // safe pointer then turns null and clearLink, which would use listBox, is skipped.
    juce::Component::SafePointer<juce::Component> list (listBox);
    if (ModalLoops::show (menu) == 1 && list != nullptr)
        clearLink (row);
}

void MIDIProgramChangeListModel::deleteKeyPressed (int lastRowSelected)
{
    // JUCE passes -1 when no row is selected; with several selected, only the last one is emptied.
    if (lastRowSelected >= 0)
        clearLink (lastRowSelected);
}
