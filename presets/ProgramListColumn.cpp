/*
 * Keeps three things in step: the program-change model that holds the links, the list box over it,
 * and the buttons that depend on which view is shown. A single link is written to the model first,
 * then the list is refreshed and the selection moved on, so repeated adds fill successive slots.
 */
#include "presets/ProgramListColumn.h"

#include "presets/MidiProgramChangeList.h"
#include "presets/PresetPanelLayout.h"

ProgramListColumn::ProgramListColumn (juce::Component& panel, juce::Button::Listener& listener,
                                      MIDIProgramChangeListModel& m, ImageManager* images)
    : model (m)
{
    using namespace PresetPanelButtonIds;
    const auto layout = PresetPanelLayout::of (panel.getWidth(), panel.getHeight());
    list = std::make_unique<MidiProgramChangeList> (model);
    list->setName ("ProgramChange");
    list->setBounds (layout.programList);
    list->setExplicitFocusOrder (8);
    panel.addAndMakeVisible (*list);
    model.setListBox (list.get());
    addButton = makePresetPanelButton (panel, listener, images, "AddToMPCL", addToList, layout.addToList);
    newButton = makePresetPanelButton (panel, listener, images, "New", newList, layout.newList);
    // The two info buttons share one place and one command id, so only one may be visible at a
    // time; hiding this one matches listShown starting as true.
    bankInfoButton = makePresetPanelButton (panel, listener, images, "Bank Info", view, layout.infoToggle);
    bankInfoButton->setVisible (false);
    presetInfoButton = makePresetPanelButton (panel, listener, images, "Preset Info", view, layout.infoToggle);
    for (auto* b : { addButton.get(), newButton.get(), bankInfoButton.get(), presetInfoButton.get() })
        b->setWantsKeyboardFocus (true);
}

ProgramListColumn::~ProgramListColumn()
{
    // The model is not owned here and must drop its pointer before the list is destroyed, right
    // after this body.
    model.setListBox (nullptr);
}

void ProgramListColumn::showList (bool show)
{
    listShown = show;
    bankInfoButton->setVisible (! show);
    presetInfoButton->setVisible (show);
    list->setVisible (show);
    addButton->setVisible (show);
    newButton->setVisible (show);
}

void ProgramListColumn::addPresets (const std::vector<ProgramChangeLink>& presets)
{
    list->addPresets (presets);
    list->scrollToEnsureRowIsOnscreen (list->getSelectedRow());
}

void ProgramListColumn::addEntry (const juce::String& name, const juce::String& url)
{
    const int slot = list->getNumSelectedRows() > 0 ? list->getSelectedRow (0) : 0;
    model.setLink (slot, name, url);
    list->updateContent();
    list->repaintRow (slot);
    // From slot 5 the selection moves to 6; from 127 it stays at 127, so a further add replaces
    // that last link.
    list->selectRow (juce::jmin (slot + 1, kNumProgramChangeSlots - 1));
}

void ProgramListColumn::clear()
{
    for (int slot = 0; slot < kNumProgramChangeSlots; ++slot)
    {
        model.setLink (slot, {}, {});
        list->updateContent();
        list->repaintRow (slot);
    }
    list->selectRow (0);
}
