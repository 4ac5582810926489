/*
 * Produces the library tree's nodes level by level and refills the found-presets list when a node
 * is selected. A node's alias is the link between the two: it resolves to a disk folder for
 * reading sub-folders and names the folder to list. Nodes are built afresh from disk and the
 * core's lists on each call; no copy is kept here.
 */
#include "presets/LibraryTreeModel.h"

#include "presets/FoundPresetsModel.h"
#include "presets/LibraryPaths.h"

namespace
{
juce::Array<juce::File> subFoldersOf (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    // Hidden folders too; the order is the file system's.
    return folder.findChildFiles (juce::File::findDirectories, false);
}
} // namespace

juce::File LibraryTreeModel::folderOf (const PresetNodeSpec& node) const
{
    if (! node.isUserFolder())
        return {};
    // Browsing must not create folders, so a missing library folder gives juce::File(), which
    // subFoldersOf turns into no children.
    return LibraryPaths::resolve (ctx.library, node.alias, LibraryPaths::Folders::mustExist);
}

std::vector<PresetNodeSpec> LibraryTreeModel::childrenOf (const PresetNodeSpec& node) const
{
    std::vector<PresetNodeSpec> children;
    switch (node.kind)
    {
        case rootNode:
            children.push_back ({ "Factory", AliasToken::factory, factoryNode });
            if (ctx.hasHostBank)
                children.push_back ({ "Bank", AliasToken::hostBank, hostBankNode });
            children.push_back ({ "User", AliasToken::user, userNode });
            if (ctx.mode != FoundPresetsModel::saveMode)
                children.push_back ({ "Categories", AliasToken::category, categoriesNode });
            break;
        case userNode:
        case userFolderNode:
            // Each child extends its parent's alias, so it resolves on its own when opened: "Deep"
            // below "[User]/Bass" becomes "[User]/Bass/Deep".
            for (const auto& sub : subFoldersOf (folderOf (node)))
                children.push_back ({ sub.getFileName(), node.alias + "/" + sub.getFileName(), userFolderNode });
            break;
        case categoriesNode:
            if (ctx.categories != nullptr)
                for (const auto& name : *ctx.categories)
                    children.push_back ({ name, node.alias + "/" + name, categoryNode });
            break;
        default: break;
    }
    return children;
}

// Must agree with childrenOf, or a node shows an expander with nothing below it; user folders are
// read from disk on each call.
bool LibraryTreeModel::hasChildren (const PresetNodeSpec& node) const
{
    switch (node.kind)
    {
        case rootNode: return true;
        case userNode:
        case userFolderNode: return ! subFoldersOf (folderOf (node)).isEmpty();
        case categoriesNode: return ctx.categories != nullptr && ! ctx.categories->isEmpty();
        default: return false;
    }
}

void LibraryTreeModel::selected (const PresetNodeSpec& node)
{
    auto& list = ctx.foundList;
    // Stop first, even when the key matches: a running search could otherwise still append its
    // rows to the list filled below.
    list.stopSearch();
    const auto key = node.getSourceKey();
    if (list.isCurrentSource (key))
        return;
    list.clearResults();
    switch (node.kind)
    {
        case factoryNode:
            list.listFactoryBankNow();
            list.setCurrentSource (key);
            break;
        case hostBankNode:
            list.listHostBankNow();
            list.setCurrentSource (key);
            break;
        case userNode:
        case userFolderNode:
            // While the list's synchronous flag is set, the rows are complete on return and the
            // key is recorded here; otherwise a background search is started.
            if (list.isSynchronousFill())
            {
                list.listFolderNow (node.alias);
                list.setCurrentSource (key);
            }
            else
                list.showFolder (node.alias);
            break;
        case categoryNode:
            if (list.isSynchronousFill())
            {
                // A category is found by searching for its caption, not by its alias.
                list.searchNow (node.caption);
                list.setCurrentSource (key);
            }
            else
                list.startSearch (node.caption);
            break;
        default: break;
    }
    if (ctx.owner != nullptr)
        ctx.owner->updateOkButton();
}

void LibraryTreeModel::restoreFactoryPresets()
{
    // Empties the core's own list in place; rows already listed are not refilled here.
    if (ctx.deletedFactoryPresets != nullptr)
        ctx.deletedFactoryPresets->clear();
}
