#pragma once
// One node of the preset library tree: the factory bank, the host's bank, the user folder
// and its sub-folders, the categories. It builds its children when it opens and drops them
// when it closes, fills the found-presets list when selected, offers the folder and category
// actions on a right-click and takes presets dropped on user folders. The logic lives in
// LibraryTreeModel, FolderActions, CategoryActions and PresetDropHandler.

#include "presets/LibraryTreeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetTreeViewItem final : public juce::TreeViewItem
{
public:
    /** Right-click menu results. */
    enum MenuResult
    {
        restoreFactoryItem = 1,
        newFolderItem,
        renameFolderItem,
        deleteFolderItem,
        showInExplorerItem,
        newCategoryItem,
        renameCategoryItem,
        deleteCategoryItem
    };

    static constexpr juce::uint32 selectedColour = 0xFFF1C250;
    static constexpr juce::uint32 textColour = 0xFF161616;

    /** context is the panel's and outlives every node. */
    PresetTreeViewItem (const juce::String& caption, const juce::String& alias, int kind, LibraryTreeContext& context);
    explicit PresetTreeViewItem (const PresetNodeSpec& spec, LibraryTreeContext& context);
    ~PresetTreeViewItem() override;

    const juce::String& getPath() const noexcept { return spec.alias; }
    const juce::String& getCaption() const noexcept { return spec.caption; }
    int getKind() const noexcept { return spec.kind; }
    const PresetNodeSpec& getSpec() const noexcept { return spec; }

    /** Opens and selects the node the components name below this one (depth 0 compares the
        children's aliases, deeper levels their captions); nothing when there is none. */
    void selectPath (const juce::StringArray& components, int depth);
    /** The child whose caption is exactly this, or null. */
    PresetTreeViewItem* findChild (const juce::String& caption) const;

    /** The menu items of this node, {result, text}; an empty list means no menu. */
    std::vector<std::pair<int, juce::String>> getMenuItems() const;
    /** Runs a menu action. An action that rebuilds or removes this node does so as its very
        last step, so nothing of this node is used after it is gone. */
    void runMenuAction (int result);

    //== TreeViewItem ===========================================================
    bool mightContainSubItems() override { return hasChildren; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;
    juce::String getUniqueName() const override { return spec.alias; }

    /** The drop itself (what itemDropped does with the drag text and the Shift key). */
    void dropDescription (const juce::String& description, bool forceCopy);

private:
    void updateHasChildren();
    void reopen();
    /** Closes and reopens the parent node, then selects its child of that caption (or the
        parent). Static: the node that asks is deleted on the way. */
    static void rebuildAndSelect (juce::TreeViewItem* parent, const juce::String& caption);
    /** Selects the parent and deletes the node from it. Static for the same reason. */
    static void removeNode (PresetTreeViewItem* node);

    PresetNodeSpec spec;
    bool hasChildren = false;
    LibraryTreeContext& ctx;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeViewItem)
};
