#pragma once
// The tree view that holds the preset library tree. A drag over it targets the node of the
// row under the pointer, drawn with an outline; JUCE's own tree view would aim between rows
// (at the parent folder) near a row's upper and lower edges.

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryTreeView final : public juce::TreeView
{
public:
    LibraryTreeView();
    ~LibraryTreeView() override;

    /** The node of the row at y (tree view coordinates) when it wants the drag, else null. */
    juce::TreeViewItem* getDropTarget (const SourceDetails& details) const;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    void highlight (juce::TreeViewItem* item);

    juce::Rectangle<int> highlightArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTreeView)
};
