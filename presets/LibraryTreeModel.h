#pragma once
// What the preset library tree shows and what selecting a node lists: the top nodes, the user
// folders read from disk, the categories from the core's list, whether a node has children,
// and the found-presets list filled for a selected node. PresetTreeViewItem shows it in a
// juce::TreeView. Message thread.

#include "presets/LibraryTreeContext.h"
#include "presets/PresetNodeKind.h"

#include <vector>

class LibraryTreeModel
{
public:
    explicit LibraryTreeModel (LibraryTreeContext& c) : ctx (c) {}

    /** The hidden root node ("Presets", empty alias). */
    static PresetNodeSpec rootSpec() { return { "Presets", {}, rootNode }; }

    /** The children a node gets when it opens: for the root Factory, Bank (only with a host
        bank), User and Categories (not in save mode); for User and user folders one node per
        sub-folder on disk (listing order); for Categories one node per category. */
    std::vector<PresetNodeSpec> childrenOf (const PresetNodeSpec& node) const;
    /** Whether the node shows an expander. */
    bool hasChildren (const PresetNodeSpec& node) const;
    /** The folder of a User or user-folder node; juce::File() when it is not there. */
    juce::File folderOf (const PresetNodeSpec& node) const;

    /** The node became selected: stops the background search and, unless the found list
        already shows the node, lists or searches what the node stands for. */
    void selected (const PresetNodeSpec& node);

    /** "Restore Factory Presets": every hidden factory preset shows again. */
    void restoreFactoryPresets();

    LibraryTreeContext& getContext() noexcept { return ctx; }

private:
    LibraryTreeContext& ctx;
};
