#pragma once
// The partset browser's tree: Return keeps the browse, the delete key removes the selected
// partsets, every other key navigates as in any tree.
//
// It shows whole rows: its height is fifteen rows, or fourteen and a horizontal scroll bar
// when a row is wider than the tree. The bar shows only then (a tree adds room to the right of
// its widest row, which alone would ask for a bar).

#include <juce_gui_basics/juce_gui_basics.h>

class PartsetBrowserComponent;

class PartsetTreeView final : public juce::TreeView,
                              private juce::ComponentListener
{
public:
    static constexpr int kRowsShown = 15;

    explicit PartsetTreeView (PartsetBrowserComponent& owner);
    ~PartsetTreeView() override;

    bool keyPressed (const juce::KeyPress& key) override;

    /** The right edge of the widest row shown (open rows and their partsets). */
    int getWidthOfRows() const;
    /** The height of whole rows without the horizontal bar. */
    static int heightWithoutBar() noexcept;

private:
    /** The rows were laid out again (the tree's content changed size): the bar and the height
        follow them. */
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void fitToRows();

    PartsetBrowserComponent& browser;
};
