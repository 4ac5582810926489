/*
 * Routes drags over the tree to the node whose row lies under the pointer and outlines that row.
 * Enter, move and drop events share one hit test, so the outlined node is the one that receives
 * the drop.
 */
#include "presets/LibraryTreeView.h"

LibraryTreeView::LibraryTreeView() : juce::TreeView ("preset tree") {}

LibraryTreeView::~LibraryTreeView() = default;

juce::TreeViewItem* LibraryTreeView::getDropTarget (const SourceDetails& details) const
{
    auto* item = getItemAt (details.localPosition.y);
    return item != nullptr && item->isInterestedInDragSource (details) ? item : nullptr;
}

// Accepts every drag so that move events keep coming; getDropTarget asks the single node.
bool LibraryTreeView::isInterestedInDragSource (const SourceDetails&) { return true; }

void LibraryTreeView::highlight (juce::TreeViewItem* item)
{
    juce::Rectangle<int> area;
    if (item != nullptr)
    {
        const auto pos = item->getItemPosition (true);
        // The item's position also spans its open sub-items, so the height is cut to its own row.
        area = pos.withHeight (item->getItemHeight());
    }
    if (area != highlightArea)
    {
        highlightArea = area;
        repaint();
    }
}

void LibraryTreeView::itemDragEnter (const SourceDetails& details) { highlight (getDropTarget (details)); }

void LibraryTreeView::itemDragMove (const SourceDetails& details) { highlight (getDropTarget (details)); }

void LibraryTreeView::itemDragExit (const SourceDetails&) { highlight (nullptr); }

void LibraryTreeView::itemDropped (const SourceDetails& details)
{
    // JUCE may send no exit after a drop, so the outline is cleared here.
    highlight (nullptr);
    if (auto* item = getDropTarget (details))
        item->itemDropped (details, 0);
}

void LibraryTreeView::paintOverChildren (juce::Graphics& g)
{
    juce::TreeView::paintOverChildren (g);
    if (highlightArea.isEmpty())
        return;
    g.setColour (juce::Colour (0xFF161616));
    // Inset by 1, the 2 pixel line ends exactly at the row's edge.
    g.drawRoundedRectangle (highlightArea.toFloat().reduced (1.0f), 3.0f, 2.0f);
}
