#pragma once
// The user-folder actions of the library tree: New Folder, Rename Folder, Delete Folder and
// Show In Explorer. Every path comes from LibraryPaths, so nothing outside the library's
// "Presets" folder is made, renamed or removed. Message thread.

#include "presets/LibraryTreeContext.h"
#include "presets/PresetNodeKind.h"

class FolderActions
{
public:
    explicit FolderActions (LibraryTreeContext& c) : ctx (c) {}

    /** Asks for a name and makes that folder inside the node's folder; true when made. */
    bool newFolder (const PresetNodeSpec& node);
    /** Asks for a new name and renames the node's folder (one atomic rename; a change of
        letter case alone is carried out). The new name, or empty when nothing changed. */
    juce::String renameFolder (const PresetNodeSpec& node);
    /** Asks, then deletes the node's folder with its contents, never following a symbolic
        link (a linked folder loses only the link); true when it is gone. */
    bool deleteFolder (const PresetNodeSpec& node);
    /** Opens the node's folder in the desktop's file browser. */
    void showInExplorer (const PresetNodeSpec& node);

    /** True when no folder between the library's "Presets" folder and the file (exclusive)
        is a symbolic link. */
    bool isReachedWithoutLinks (const juce::File& file) const;

private:
    LibraryTreeContext& ctx;
};
