/*
 * Draws one partset row and turns its mouse and selection events into calls on the browser panel
 * or its handler. Selecting a row loads its partset at once, while deleting and closing go through
 * the panel. Both of those can end in this row's destruction, so the panel puts them off until the
 * current event is over.
 */
#include "presets/NodePartsetTreeViewItem.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ModalLoops.h"
#include "presets/PartsetBrowserComponent.h"
#include "presets/PartsetItemLook.h"
#include "presets/PartsetMessages.h"

NodePartsetTreeViewItem::NodePartsetTreeViewItem (PartsetBrowserComponent& b, const PartsetEntry& e)
    : browser (b), entry (e), font (PartsetItemLook::font())
{
}

void NodePartsetTreeViewItem::deleteSelected() { browser.deleteSelectedPartsets(); }

int NodePartsetTreeViewItem::getItemWidth() const { return PartsetItemLook::width (font, entry.name); }

int NodePartsetTreeViewItem::getItemHeight() const { return PartsetItemLook::kHeight; }

void NodePartsetTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    PartsetItemLook::paint (g, width, height, entry.name, isSelected(), font, browser.getImages(),
                            PartsetItemLook::kPartsetIcon);
}

void NodePartsetTreeViewItem::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    menu.addItem (deleteItem, PartsetMessages::kDelete);
    // The menu runs a modal loop in which the tree can be destroyed; the pointer then turns null
    // and the delete is skipped.
    juce::Component::SafePointer<juce::TreeView> tree (getOwnerView());
    // The panel outlives the tree: once the menu is back, only the panel is used.
    auto& panel = browser;
    if (ModalLoops::show (menu) == deleteItem && tree != nullptr)
        panel.deleteSelectedPartsets();
}

void NodePartsetTreeViewItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        browser.closeLater (true);
}

void NodePartsetTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    // Deselection arrives here too and must not load anything.
    if (isNowSelected && browser.getHandler() != nullptr)
        browser.getHandler()->loadPartset (browser.getPartsetId(), entry.alias);
}
