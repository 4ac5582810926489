#pragma once
// The undo or the redo button of the editor's top bar: greyed while there is nothing to undo
// or redo (polled by the editor timer), undoes or redoes one step when released over it.

#include "editor/widgets/KUVCommand.h"

class UndoRedoButton : public KUVCommand
{
public:
    static constexpr int kWidth = 21, kHeight = 20;

    UndoRedoButton();

    void setUndo (bool isUndoButton) noexcept { undo = isUndoButton ? 1 : 0; }
    bool isUndo() const noexcept { return undo != 0; }
    /** The last polled availability of the step. */
    bool isAvailable() const noexcept { return available; }
    /** The image the button shows now. */
    int currentImage() const noexcept;

    void poll() override;
    void paint (juce::Graphics& g) override;

protected:
    void released() override;

private:
    int undo = 1;
    bool available = false;
    bool drawnAvailable = false;
};
