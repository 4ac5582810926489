#pragma once
// The kinds of node in the preset library tree.

#include <juce_core/juce_core.h>

/** What a node of the library tree stands for. */
enum PresetNodeKind : int
{
    rootNode = 0,       ///< the hidden root, "Presets"
    factoryNode = 1,    ///< "Factory": the built-in bank, "[Fact]"
    hostBankNode = 2,   ///< "Bank": the bank a host handed over, "[BkCk]"
    userNode = 3,       ///< "User": the user's Presets folder, "[User]"
    userFolderNode = 4, ///< a folder below it, "[User]/a/b"
    categoriesNode = 5, ///< "Categories", "[Ctgr]"
    categoryNode = 6    ///< one category, "[Ctgr]/name"
};

/** One node as the tree's logic sees it: the text shown, its alias and its kind. */
struct PresetNodeSpec
{
    juce::String caption;
    juce::String alias;
    int kind = rootNode;

    bool isUserFolder() const noexcept { return kind == userNode || kind == userFolderNode; }
    bool isCategory() const noexcept { return kind == categoriesNode || kind == categoryNode; }
    /** What the found list shows for the node: the caption of a category, else the alias. */
    juce::String getSourceKey() const { return kind == categoryNode ? caption : alias; }
};
