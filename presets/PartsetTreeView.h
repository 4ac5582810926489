#pragma once
// The partset browser's tree: Return keeps the browse, the delete key removes the selected
// partsets, every other key navigates as in any tree.

#include <juce_gui_basics/juce_gui_basics.h>

class PartsetBrowserComponent;

class PartsetTreeView final : public juce::TreeView
{
public:
    explicit PartsetTreeView (PartsetBrowserComponent& owner) : browser (owner) {}

    bool keyPressed (const juce::KeyPress& key) override;

private:
    PartsetBrowserComponent& browser;
};
