/*
 * Shows and runs one undo or redo step, chosen by the undo flag. poll() copies the history's
 * answer into available and paint() notes what it drew in drawnAvailable, so polling repaints only
 * while the two differ.
 */
#include "editor/widgets/UndoRedoButton.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ImageManager.h"

UndoRedoButton::UndoRedoButton()
{
    setFixedSize (kWidth, kHeight);
    setWantsPoll (true);
}

int UndoRedoButton::currentImage() const noexcept
{
    // Undo: 10086 available, 10087 greyed, 10088 hovered; redo: 10089, 10090, 10091.
    const int base = undo != 0 ? 10086 : 10089;
    // Tested before hovering, so a greyed undo button under the mouse shows 10087, not 10088.
    if (! available)
        return base + 1;
    return isHovered() ? base + 2 : base;
}

void UndoRedoButton::poll()
{
    // With no history the previous answer stays, which is false at first.
    if (auto* history = getContext().undoHandler)
        available = undo != 0 ? history->canUndo() : history->canRedo();
    if (available != drawnAvailable)
        repaint();
}

void UndoRedoButton::paint (juce::Graphics& g)
{
    if (auto* images = getContext().images)
        g.drawImageAt (images->getImage (currentImage()), 0, 0);
    drawnAvailable = available;
}

void UndoRedoButton::released()
{
    // The history ignores a step that is not there.
    if (auto* history = getContext().undoHandler)
    {
        if (undo != 0)
            history->undo();
        else
            history->redo();
    }
}
