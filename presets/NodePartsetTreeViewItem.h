#pragma once
// One partset row: selecting it loads the partset, a double-click keeps the browse, the
// right-click menu deletes the selected partsets (through the panel, which rebuilds the tree
// after this row's call has returned).

#include "presets/PartsetEntries.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PartsetBrowserComponent;

class NodePartsetTreeViewItem final : public juce::TreeViewItem
{
public:
    enum MenuResult
    {
        deleteItem = 1
    };

    NodePartsetTreeViewItem (PartsetBrowserComponent& browser, const PartsetEntry& entry);

    const juce::String& getName() const noexcept { return entry.name; }
    const juce::String& getAlias() const noexcept { return entry.alias; }
    /** Asks and removes the selected partsets (the panel's deleteSelectedPartsets). */
    void deleteSelected();

    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getUniqueName() const override { return entry.alias; }

private:
    PartsetBrowserComponent& browser;
    PartsetEntry entry;
    juce::Font font;
};
