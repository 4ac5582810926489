/*
 * Turns a PresetNodeSpec into a live tree row and routes what the user does on it to the helper
 * classes, over the shared context. JUCE's openness callback drives the children: opening creates
 * one node per child spec and closing deletes them, so a pointer to a sub-node is good only while
 * its parent stays open. Menu actions run after the click has been handled, on a node looked up
 * again by its identifier string. Renaming and deleting end in static functions that work from the
 * parent, because the node they started on is deleted on the way.
 */
#include "presets/PresetTreeViewItem.h"

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ModalLoops.h"
#include "presets/CategoryActions.h"
#include "presets/FolderActions.h"
#include "presets/PresetDropHandler.h"

namespace
{
// Uses the KUV font height when KUVLookAndFeel is the default look and feel, 12 otherwise. A node
// asks once, in its constructor, so a later change of look and feel does not reach existing nodes.
juce::Font nodeFont()
{
    const bool kuv = dynamic_cast<KUVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    return juce::Font (kuv ? getKuvDefaultFontHeight() : 12.0f, juce::Font::plain);
}
} // namespace

PresetTreeViewItem::PresetTreeViewItem (const PresetNodeSpec& s, LibraryTreeContext& context)
    : spec (s), ctx (context), font (nodeFont())
{
    setDrawsInLeftMargin (false);
    setLinesDrawnForSubItems (false);
    updateHasChildren();
}

PresetTreeViewItem::PresetTreeViewItem (const juce::String& caption, const juce::String& alias, int kind,
                                        LibraryTreeContext& context)
    : PresetTreeViewItem (PresetNodeSpec { caption, alias, kind }, context)
{
}

PresetTreeViewItem::~PresetTreeViewItem() = default;

// Refreshes the flag mightContainSubItems() answers with. It is cached, so code that adds or
// removes children has to call this again or the row goes on giving the old answer.
void PresetTreeViewItem::updateHasChildren() { hasChildren = LibraryTreeModel (ctx).hasChildren (spec); }

void PresetTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    updateHasChildren();
    if (! isNowOpen)
    {
        clearSubItems();
        return;
    }
    // Starts from an empty node so that earlier children are not listed twice; addSubItem takes
    // ownership of each new node.
    clearSubItems();
    for (const auto& child : LibraryTreeModel (ctx).childrenOf (spec))
        addSubItem (new PresetTreeViewItem (child, ctx));
}

void PresetTreeViewItem::reopen()
{
    // JUCE reports openness only when it changes, so an open node has to close first for
    // itemOpennessChanged to rebuild its children.
    setOpen (false);
    updateHasChildren();
    setOpen (true);
}

PresetTreeViewItem* PresetTreeViewItem::findChild (const juce::String& caption) const
{
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<PresetTreeViewItem*> (getSubItem (i)))
            if (child->getCaption() == caption)
                return child;
    return nullptr;
}

void PresetTreeViewItem::selectPath (const juce::StringArray& components, int depth)
{
    const auto name = components[depth];
    // Opening builds the children, so it has to come before the search. With two components, depth
    // 0 matches the first against aliases and recurses; depth 1 matches the second against
    // captions and, as 1 + 1 reaches the size, selects it. A missing component leaves the nodes
    // opened so far open and selects nothing.
    setOpen (true);
    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* child = dynamic_cast<PresetTreeViewItem*> (getSubItem (i));
        if (child == nullptr || (depth == 0 ? child->getPath() : child->getCaption()) != name)
            continue;
        child->setOpen (true);
        if (depth + 1 >= components.size())
            child->setSelected (true, true);
        else
            child->selectPath (components, depth + 1);
        return;
    }
}

// paintItem starts the caption at x = 19, so 22 leaves 3 pixels after it.
int PresetTreeViewItem::getItemWidth() const { return juce::roundToInt (font.getStringWidthFloat (spec.caption)) + 22; }

int PresetTreeViewItem::getItemHeight() const { return spec.isCategory() ? 17 : 16; }

void PresetTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (isSelected() ? selectedColour : 0xFFFFFFFF));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (textColour));
    g.setFont (font);
    g.drawText (spec.caption, 19, 0, width, height, juce::Justification::centredLeft, true);
    if (ctx.images != nullptr)
    {
        const auto icon = ctx.images->getImage (spec.isCategory() ? 10028 : 10024);
        if (icon.isValid())
            g.drawImageAt (icon, 2, 1);
    }
}

std::vector<std::pair<int, juce::String>> PresetTreeViewItem::getMenuItems() const
{
    // Result 0 marks a separator; JUCE also returns 0 for a menu closed without a choice, so no
    // action may use it.
    switch (spec.kind)
    {
        case factoryNode: return { { restoreFactoryItem, "Restore Factory Presets" } };
        case userNode: return { { newFolderItem, "New Folder" }, { 0, {} }, { showInExplorerItem, "Show In Explorer" } };
        case userFolderNode:
            return { { newFolderItem, "New Folder" },
                     { renameFolderItem, "Rename Folder" },
                     { deleteFolderItem, "Delete Folder" },
                     { 0, {} },
                     { showInExplorerItem, "Show In Explorer" } };
        case categoriesNode: return { { newCategoryItem, "New Category" } };
        case categoryNode: return { { renameCategoryItem, "Rename Category" }, { deleteCategoryItem, "Delete Category" } };
        default: return {};
    }
}

void PresetTreeViewItem::itemClicked (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    const auto items = getMenuItems();
    if (items.empty())
        return;
    juce::PopupMenu menu;
    for (const auto& [result, text] : items)
    {
        if (result == 0)
            menu.addSeparator();
        else
            menu.addItem (result, text);
    }
    // The tree and this node can be deleted while the modal menu runs. What is needed afterwards
    // is taken now, as a safe pointer and a string, and no member is touched once the menu has
    // closed.
    juce::Component::SafePointer<juce::TreeView> tree (getOwnerView());
    const auto id = getItemIdentifierString();
    const int result = ModalLoops::show (menu);
    if (result == 0 || tree == nullptr)
        return;
    // Run the action once the tree's mouse handling is over: it may delete this node.
    juce::MessageManager::callAsync ([tree, id, result]
    {
        if (tree == nullptr)
            return;
        // The node may have been deleted or rebuilt since the click, so it is found again by
        // identifier; if it is gone, nothing happens.
        if (auto* node = dynamic_cast<PresetTreeViewItem*> (tree->findItemFromIdentifierString (id)))
            node->runMenuAction (result);
    });
}

// caption must not refer to a string inside the asking node, which reopen() deletes; runMenuAction
// passes a local.
void PresetTreeViewItem::rebuildAndSelect (juce::TreeViewItem* parent, const juce::String& caption)
{
    auto* node = dynamic_cast<PresetTreeViewItem*> (parent);
    if (node == nullptr)
        return;
    node->reopen(); // deletes the children, the asking node among them
    if (auto* child = node->findChild (caption))
        child->setSelected (true, true);
    else
        node->setSelected (true, true);
}

void PresetTreeViewItem::removeNode (PresetTreeViewItem* node)
{
    auto* parent = node->getParentItem();
    if (parent == nullptr)
        return;
    const int index = node->getIndexInParent();
    // Moves the selection to the parent while the node still exists; the index was read before for
    // the same reason.
    parent->setSelected (true, true);
    parent->removeSubItem (index, true); // deletes the node
    if (auto* p = dynamic_cast<PresetTreeViewItem*> (parent))
        p->updateHasChildren();
}

void PresetTreeViewItem::runMenuAction (int result)
{
    switch (result)
    {
        case restoreFactoryItem:
            LibraryTreeModel (ctx).restoreFactoryPresets();
            if (! isSelected())
                setSelected (true, true);
            return;
        case newFolderItem:
            // reopen() deletes only the nodes below this one, so unlike rename and delete it
            // leaves this node valid.
            if (FolderActions (ctx).newFolder (spec))
                reopen();
            return;
        case renameFolderItem:
        {
            const auto name = FolderActions (ctx).renameFolder (spec);
            if (name.isNotEmpty())
                rebuildAndSelect (getParentItem(), name); // last step: this node is gone
            return;
        }
        case deleteFolderItem:
            if (FolderActions (ctx).deleteFolder (spec))
                removeNode (this); // last step: this node is gone
            return;
        case showInExplorerItem: FolderActions (ctx).showInExplorer (spec); return;
        case newCategoryItem:
            if (CategoryActions (ctx).newCategory())
                reopen();
            return;
        case renameCategoryItem:
        {
            const auto name = CategoryActions (ctx).renameCategory (spec.caption);
            if (name.isNotEmpty())
                rebuildAndSelect (getParentItem(), name); // last step: this node is gone
            return;
        }
        case deleteCategoryItem:
            if (CategoryActions (ctx).deleteCategory (spec.caption))
                removeNode (this); // last step: this node is gone
            return;
        default: return;
    }
}

void PresetTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        LibraryTreeModel (ctx).selected (spec);
}

bool PresetTreeViewItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return PresetDropHandler::isInterested (spec, details.description.toString());
}

void PresetTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    // Shift is read at the moment of the drop, not at the start of the drag, and forces a copy.
    dropDescription (details.description.toString(), juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
}

void PresetTreeViewItem::dropDescription (const juce::String& description, bool forceCopy)
{
    PresetDropHandler (ctx).drop (spec, description, forceCopy);
}
