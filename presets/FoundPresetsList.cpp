/*
 * Connects a JUCE list box to the model that holds the found presets. Clicks, keys and drags
 * arrive from the list box and are passed to the model with the current selection where it is
 * needed. The model answers through the view calls at the end, which refresh or reselect rows. A
 * selection made by the model goes through the list box too, so it comes back to the model as
 * selectedRowsChanged().
 */
#include "presets/FoundPresetsList.h"

#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ModalLoops.h"

FoundPresetsList::FoundPresetsList (int mode, IPresetFileHandler* handler, const juce::String& factoryBankText,
                                    const juce::String& hostBankText, const PresetLibrary& library,
                                    juce::StringArray& deletedFactoryPresets, PresetBrowserAsker& asker)
    : font (getKuvDefaultFontHeight(), juce::Font::plain),
      model (mode, handler, factoryBankText, hostBankText, library, deletedFactoryPresets, asker)
{
    listBox.setRowHeight (rowHeight);
    listBox.setMultipleSelectionEnabled (true);
    addAndMakeVisible (listBox);
    model.setView (this);
}

FoundPresetsList::~FoundPresetsList()
{
    // The thread may be waiting to append to this list box: stop it before anything goes.
    model.stopSearch();
    // The model outlives this body as a member, so it is detached before the components go.
    model.setView (nullptr);
}

void FoundPresetsList::resized() { listBox.setBounds (getLocalBounds()); }

int FoundPresetsList::getNumRows() { return model.getNumRows(); }

void FoundPresetsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! model.isEntry (row))
        return;
    if (selected)
        g.fillAll (juce::Colour (selectedColour));
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (model.getRowText (row), 19, 0, width, height, juce::Justification::centredLeft, true);
    if (icon.isValid())
        g.drawImageAt (icon, 3, 2);
}

void FoundPresetsList::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // ListBox ignores a request to select a row that is already selected, so the row is deselected
    // first to make selectedRowsChanged() arrive with it. The arguments true and false leave the
    // scroll position and the other selected rows alone.
    if (model.clickReselects (row, e.mods.isLeftButtonDown()))
    {
        // The row chosen when the browser opened: select it again so it loads like any other.
        listBox.deselectRow (row);
        listBox.selectRow (row, true, false);
    }
    model.clickHandled();
    if (e.mods.isPopupMenu() && model.isEntry (row))
        showMenu (row);
}

void FoundPresetsList::showMenu (int row)
{
    juce::PopupMenu menu;
    for (const auto& item : model.getMenuItems (row))
        menu.addItem (item.result, item.text);
    // The menu runs a modal loop in which the browser can be closed and this component destroyed.
    // No member may be touched afterwards until the pointer is tested; a result of 0 means the
    // menu was dismissed.
    juce::Component::SafePointer<juce::ListBox> stillThere (&listBox);
    const int result = ModalLoops::show (menu);
    if (stillThere == nullptr || result == 0)
        return;
    model.menuChosen (row, result, listBox.getSelectedRows());
}

void FoundPresetsList::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    model.doubleClicked (row, e.mods.isLeftButtonDown());
}

void FoundPresetsList::selectedRowsChanged (int lastRowSelected) { model.selectedRowsChanged (lastRowSelected); }

void FoundPresetsList::deleteKeyPressed (int) { model.deleteSelected (listBox.getSelectedRows()); }

void FoundPresetsList::returnKeyPressed (int) { model.returnKeyPressed(); }

juce::var FoundPresetsList::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    return model.getDragSourceDescription (rowsToDescribe);
}

void FoundPresetsList::rowsChanged()
{
    // updateContent() rereads the row count; the repaint covers rows whose text changed while the
    // count stayed the same.
    listBox.updateContent();
    listBox.repaint();
}

void FoundPresetsList::clearSelection()
{
    listBox.deselectAllRows();
    listBox.scrollToEnsureRowIsOnscreen (0);
}

// selectRow() deselects the other rows by default.
void FoundPresetsList::selectOnly (int row) { listBox.selectRow (row); }

void FoundPresetsList::deselect (int row) { listBox.deselectRow (row); }
