#include "presets/PartsetTreeView.h"

#include "presets/NodePartsetTreeViewItem.h"
#include "presets/PartsetBrowserComponent.h"

bool PartsetTreeView::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        browser.closeLater (true);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::deleteKey)
    {
        // Taken whether or not a partset is selected; the root alone removes nothing.
        if (auto* first = dynamic_cast<NodePartsetTreeViewItem*> (getSelectedItem (0)))
            first->deleteSelected();
        return true;
    }
    return juce::TreeView::keyPressed (key);
}
