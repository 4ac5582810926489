#pragma once
// The toolkit's modal window: any component shown in a window without a native frame, with
// a close button (Escape presses it), waiting for the component's result.

#include <juce_gui_basics/juce_gui_basics.h>

class KUVModalDialogWindow : public juce::DialogWindow
{
public:
    explicit KUVModalDialogWindow (const juce::String& title);

    /** No native title bar or frame, no task-bar entry, no drop shadow: JUCE draws the title. */
    int getDesktopWindowStyleFlags() const override;

    /** Hides the window, which ends its modal loop with result 0. */
    void closeButtonPressed() override;

    /** Hands the keyboard focus on to the content's first focusable child (a name field, say),
        so typing reaches it at once. */
    void focusGained (FocusChangeType cause) override;

    /** The pointer and the keys reach the other instances' editors while this window is up;
        only the editor it belongs to waits for it. */
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KUVModalDialogWindow)
};

/** Shows the content (not owned) in a KUVModalDialogWindow centred on the screen and waits.
    Returns the value the content passed to exitModalState on the window, or 0 when the window
    was closed by its close button or Escape. Message thread; runs a modal loop. */
int runModalDialog (const juce::String& title, juce::Component* content);

/** The nearest ancestor of the component that is a DialogWindow, or null. */
juce::DialogWindow* findParentDialogWindow (juce::Component* component);
