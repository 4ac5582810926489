#pragma once
// The list of found presets in the preset browser: one row per found preset, filled by the
// "PresetSearch" thread or directly by the library tree. Its logic is FoundPresetsModel;
// this component draws the rows and turns clicks, keys, the right-click menu and drags into
// the model's calls.

#include "presets/FoundPresetsModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FoundPresetsList final : public juce::Component, public juce::ListBoxModel, private FoundPresetsView
{
public:
    static constexpr int rowHeight = 18;
    static constexpr juce::uint32 selectedColour = 0xFFF1C250;

    /** asker: where questions and failures go (AlertAsker::getDefault() in the product). */
    FoundPresetsList (int mode, IPresetFileHandler* handler, const juce::String& factoryBankText,
                      const juce::String& hostBankText, const PresetLibrary& library,
                      juce::StringArray& deletedFactoryPresets, PresetBrowserAsker& asker);
    ~FoundPresetsList() override;

    FoundPresetsModel& getModel() noexcept { return model; }
    juce::ListBox& getListBox() noexcept { return listBox; }
    /** The row icon (the toolkit's image 10026), drawn at (3, 2). */
    void setIcon (const juce::Image& image) { icon = image; }

    //== Component ==============================================================
    void resized() override;

    //== ListBoxModel ===========================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

private:
    //== FoundPresetsView =======================================================
    void rowsChanged() override;
    void clearSelection() override;
    void selectOnly (int row) override;
    void deselect (int row) override;

    void showMenu (int row);

    juce::ListBox listBox { "preset list", this };
    /** The toolkit's default font height ("DefaultFontSize"), 12 under another look-and-feel. */
    juce::Font font;
    juce::Image icon;
    FoundPresetsModel model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FoundPresetsList)
};
