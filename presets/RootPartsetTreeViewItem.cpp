/*
 * Lists the partsets of one kind under a single row and passes its menu choices to the browser.
 * The entries are put together anew on each opening from the factory XML, the browser's deleted
 * factory partsets and the library root, so a change in these shows once the row is closed and
 * reopened.
 */
#include "presets/RootPartsetTreeViewItem.h"

#include "editor/toolkit/ModalLoops.h"
#include "presets/NodePartsetTreeViewItem.h"
#include "presets/PartsetBrowserComponent.h"
#include "presets/PartsetItemLook.h"
#include "presets/PartsetMessages.h"

RootPartsetTreeViewItem::RootPartsetTreeViewItem (PartsetBrowserComponent& b, const juce::String& c,
                                                  const juce::String& name, const juce::String& xml)
    : browser (b), caption (c), kindName (name), factoryXml (xml), font (PartsetItemLook::font())
{
    setLinesDrawnForSubItems (false);
}

void RootPartsetTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    // Clearing comes first for both directions: closing drops the rows, and opening does not add
    // to old ones.
    clearSubItems();
    if (! isNowOpen)
        return;
    for (const auto& entry : PartsetEntries::list (factoryXml, browser.getDeletedFactoryPartsets(),
                                                   browser.getLibraryRoot(), kindName))
        addSubItem (new NodePartsetTreeViewItem (browser, entry));
}

int RootPartsetTreeViewItem::getItemWidth() const { return PartsetItemLook::width (font, caption); }

int RootPartsetTreeViewItem::getItemHeight() const { return PartsetItemLook::kHeight; }

void RootPartsetTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    PartsetItemLook::paint (g, width, height, caption, isSelected(), font, browser.getImages(),
                            PartsetItemLook::kRootIcon);
}

void RootPartsetTreeViewItem::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    menu.addItem (restoreFactoryItem, PartsetMessages::kRestoreFactory);
    menu.addSeparator();
    menu.addItem (showInExplorerItem, PartsetMessages::kShowInExplorer);
    juce::Component::SafePointer<juce::TreeView> tree (getOwnerView());
    const int result = ModalLoops::show (menu);
    // The tree may be deleted while the menu's modal loop runs, so this member call is made only
    // if it is still there.
    if (tree != nullptr)
        runMenuAction (result);
}

void RootPartsetTreeViewItem::runMenuAction (int result)
{
    // Result 0, a menu closed without a choice, matches neither branch and does nothing.
    if (result == restoreFactoryItem)
        browser.restoreFactoryPartsets();
    else if (result == showInExplorerItem)
        browser.showInExplorer();
}
