/*
 * Keeps the partset tree's height at whole rows and routes Return and the delete key to the
 * browser and the selected item. The tree listens to the viewport's content component: when that
 * changes size, the widest open row is measured again, and the horizontal bar and the tree's own
 * height follow from it.
 */
#include "presets/PartsetTreeView.h"

#include "presets/NodePartsetTreeViewItem.h"
#include "presets/PartsetBrowserComponent.h"
#include "presets/PartsetItemLook.h"

namespace
{
// Recurses only into open items, since a closed item's children take no room on screen. With shown
// false the item itself counts as 0, as a hidden root must.
int rightOfRows (const juce::TreeViewItem& item, bool shown)
{
    int right = shown ? item.getItemPosition (false).getRight() : 0;
    if (item.isOpen())
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (const auto* sub = item.getSubItem (i))
                right = juce::jmax (right, rightOfRows (*sub, true));
    return right;
}
} // namespace

PartsetTreeView::PartsetTreeView (PartsetBrowserComponent& owner) : browser (owner)
{
    if (auto* rows = getViewport()->getViewedComponent())
        rows->addComponentListener (this);
}

PartsetTreeView::~PartsetTreeView()
{
    // The viewport belongs to the base class, which is destroyed after this body, so it can still
    // be reached here.
    if (auto* rows = getViewport()->getViewedComponent())
        rows->removeComponentListener (this);
}

bool PartsetTreeView::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        browser.closeLater (true);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::deleteKey)
    {
        // Taken whether or not a partset is selected; the root alone removes nothing.
        if (auto* first = dynamic_cast<NodePartsetTreeViewItem*> (getSelectedItem (0)))
            first->deleteSelected();
        return true;
    }
    return juce::TreeView::keyPressed (key);
}

int PartsetTreeView::getWidthOfRows() const
{
    const auto* root = getRootItem();
    return root != nullptr ? rightOfRows (*root, isRootItemVisible()) : 0;
}

int PartsetTreeView::heightWithoutBar() noexcept { return kRowsShown * PartsetItemLook::kHeight; }

void PartsetTreeView::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitToRows();
}

void PartsetTreeView::fitToRows()
{
    auto* viewport = getViewport();
    const auto* rows = viewport->getViewedComponent();
    if (rows == nullptr)
        return;
    const int bar = viewport->getScrollBarThickness();
    const int rowsWidth = getWidthOfRows();
    const int rowsHeight = rows->getHeight();

    // Fewer rows fit beside a horizontal bar, and a vertical bar leaves the rows less width:
    // the second pass settles either choice.
    bool horizontal = false;
    // With exactly 15 rows, one of them too wide, the first pass finds no vertical bar but a
    // horizontal one. The second then counts 14 rows shown, so a vertical bar takes its width too.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int shown = (horizontal ? kRowsShown - 1 : kRowsShown) * PartsetItemLook::kHeight;
        const bool vertical = rowsHeight > shown;
        horizontal = rowsWidth > getWidth() - (vertical ? bar : 0);
    }

    viewport->setScrollBarsShown (true, horizontal);
    setSize (getWidth(), horizontal ? (kRowsShown - 1) * PartsetItemLook::kHeight + bar : heightWithoutBar());
}
