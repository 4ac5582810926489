/*
 * Runs a caller's component as a modal window and returns the outcome as a plain function result.
 * runModalDialog() builds the window on its stack, blocks in the modal loop and then lets the
 * content go; the content ends the loop through the window that findParentDialogWindow() gives it.
 * ModalOwners is told of each window at construction and asked later which components may still
 * have input.
 */
#include "editor/dialogs/KUVModalDialogWindow.h"

#include "editor/toolkit/ModalLoops.h"
#include "editor/toolkit/ModalOwners.h"
#include "editor/toolkit/TextEntry.h"

KUVModalDialogWindow::KUVModalDialogWindow (const juce::String& title)
    : juce::DialogWindow (title, juce::Colour (0xffc0c0c0), true, true)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    ModalOwners::noteOpened (*this, nullptr);
}

bool KUVModalDialogWindow::canModalEventBeSentToComponent (const juce::Component* target)
{
    return ModalOwners::letsThrough (*this, target);
}

int KUVModalDialogWindow::getDesktopWindowStyleFlags() const
{
    return 0;
}

void KUVModalDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

void KUVModalDialogWindow::focusGained (FocusChangeType cause)
{
    juce::DialogWindow::focusGained (cause);
    if (auto* content = getContentComponent())
        if (auto traverser = content->createKeyboardFocusTraverser())
            if (auto* first = traverser->getDefaultComponent (content))
                first->grabKeyboardFocus();
}

int runModalDialog (const juce::String& title, juce::Component* content)
{
    if (content == nullptr)
        return 0;
    KUVModalDialogWindow window (title);
    // true sizes the window to its content, so this comes before the centring, which reads that
    // size.
    window.setContentNonOwned (content, true);
    window.centreWithSize (window.getWidth(), window.getHeight());
    window.setResizable (false, false);
    window.setAlwaysOnTop (true);
    window.setVisible (true);
    window.toFront (true);

    setTextEntryActive (true);
    int result = 0;
    {
        const ModalLoops::Running loop;
        result = window.runModalLoop();
    }
    setTextEntryActive (false);

    // The content belongs to the caller and outlives the window.
    window.clearContentComponent();
    return result;
}

juce::DialogWindow* findParentDialogWindow (juce::Component* component)
{
    return component != nullptr ? component->findParentComponentOfClass<juce::DialogWindow>() : nullptr;
}
