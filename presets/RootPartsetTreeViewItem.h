#pragma once
// The root row of the partset tree: the kind's caption. Opening it lists the kind's partsets;
// its right-click menu restores hidden factory partsets and shows the kind's folder.

#include <juce_gui_basics/juce_gui_basics.h>

class PartsetBrowserComponent;

class RootPartsetTreeViewItem final : public juce::TreeViewItem
{
public:
    enum MenuResult
    {
        restoreFactoryItem = 1,
        showInExplorerItem = 2
    };

    RootPartsetTreeViewItem (PartsetBrowserComponent& browser, const juce::String& caption, const juce::String& kindName,
                             const juce::String& factoryXml);

    const juce::String& getCaption() const noexcept { return caption; }
    /** Runs a menu result (what the right-click menu does after it closes). */
    void runMenuAction (int result);

    bool mightContainSubItems() override { return true; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    juce::String getUniqueName() const override { return caption; }

private:
    PartsetBrowserComponent& browser;
    juce::String caption, kindName, factoryXml;
    juce::Font font;
};
