/*
 * Carries out the folder commands of the library tree on disk. Each action checks the node kind,
 * resolves its alias to a path, and stops quietly when the node does not fit or an existing folder
 * is needed but absent. File operations that fail are reported through the asker, while a
 * cancelled dialog is not.
 */
#include "presets/FolderActions.h"

#include "core/platform/PlatformFiles.h"
#include "core/platform/SystemOpener.h"
#include "presets/LibraryPaths.h"
#include "presets/NewFolderNameValidator.h"
#include "presets/RenameFolderNameValidator.h"
#include "presets/TreeMessages.h"

bool FolderActions::newFolder (const PresetNodeSpec& node)
{
    if (! node.isUserFolder())
        return false;
    const auto parent = LibraryPaths::resolve (ctx.library, node.alias, LibraryPaths::Folders::make);
    NewFolderNameValidator validator (parent, ctx.asker);
    juce::String name;
    if (! ctx.names.askName (TreeMessages::kNewFolderTitle, {}, validator, name))
        return false;
    const auto folder = parent == juce::File() ? juce::File() : parent.getChildFile (name);
    // createDirectory() also succeeds for a folder that already exists. An unresolved parent gives
    // an empty File and ends in the same report as a failed creation.
    if (folder == juce::File() || ! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        ctx.asker.report (TreeMessages::kCreateFailed);
        return false;
    }
    return true;
}

juce::String FolderActions::renameFolder (const PresetNodeSpec& node)
{
    if (node.kind != userFolderNode)
        return {};
    const auto current = LibraryPaths::resolveEntry (ctx.library, node.alias, LibraryPaths::Folders::mustExist);
    if (current == juce::File() || ! current.isDirectory())
        return {};
    const auto parent = current.getParentDirectory();
    RenameFolderNameValidator validator (parent, node.caption, ctx.asker);
    juce::String name;
    if (! ctx.names.askName (TreeMessages::kRenameFolderTitle, node.caption, validator, name))
        return {};
    const auto target = parent.getChildFile (name);
    // Exact comparison: on a file system that tells case apart, "live" -> "Live" is a rename.
    if (target.getFullPathName() == current.getFullPathName())
        return {};
    // Never onto something of that name (a plain rename() would replace an empty folder).
    if (target.exists() || target.isSymbolicLink() || ! PlatformFiles::moveFile (current, target))
    {
        ctx.asker.report (TreeMessages::kRenameFailed);
        return {};
    }
    return name;
}

bool FolderActions::isReachedWithoutLinks (const juce::File& file) const
{
    const auto presets = LibraryPaths::resolve (ctx.library, AliasToken::user, LibraryPaths::Folders::mustExist);
    if (presets == juce::File() || ! file.isAChildOf (presets))
        return false;
    // Starts at the parent, so the file itself may be a link. For Presets/A/B/x it tests B, then
    // A, and stops at Presets. The isAChildOf() test above guarantees that the walk meets Presets;
    // without it the loop could climb to the root and never end.
    for (auto f = file.getParentDirectory(); f != presets; f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return false;
    return true;
}

bool FolderActions::deleteFolder (const PresetNodeSpec& node)
{
    if (node.kind != userFolderNode || ! ctx.asker.confirm (TreeMessages::kConfirmDeleteFolder))
        return false;
    // Never the Presets folder itself: only a path strictly below it.
    const auto folder = LibraryPaths::resolveEntry (ctx.library, node.alias, LibraryPaths::Folders::mustExist);
    if (folder == juce::File() || ! folder.isDirectory())
        return false;
    // The link test comes before the deletion, because a linked parent would lead it outside the
    // Presets folder. Passing false keeps deleteRecursively() from entering links inside the
    // folder. The path is then checked again, so success means that neither a folder nor a link is
    // left there.
    if (! isReachedWithoutLinks (folder) || ! folder.deleteRecursively (false) || folder.exists()
        || folder.isSymbolicLink())
    {
        ctx.asker.report (TreeMessages::kDeleteFailed);
        return false;
    }
    return true;
}

void FolderActions::showInExplorer (const PresetNodeSpec& node)
{
    if (! node.isUserFolder())
        return;
    const auto folder = LibraryPaths::resolve (ctx.library, node.alias, LibraryPaths::Folders::mustExist);
    if (folder == juce::File() || ! folder.isDirectory())
        return;
    SystemOpener::open (folder.getFullPathName());
}
