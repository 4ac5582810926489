#pragma once
// Which editor an alert or a dialog belongs to. Several instances of the plug-in share one
// process, one JUCE desktop and one stack of modal windows: a modal window of one instance's
// editor must block only that editor, and let the pointer and the keys through to the others.
//
// An editor's owner is the top-level window it is shown in. A modal window's owner is the owner
// of what it was opened from: the component it is associated with, the editor given to a
// ScopedOrigin around its opening, or else the editor the user last pressed the mouse in (a
// button's click opens it). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ModalOwners
{
/** The top-level window of the editor that the component belongs to, through the modal windows
    opened from it; null when it belongs to no open editor. */
juce::Component* ownerOf (const juce::Component* component);

/** Call from the constructor of a modal window: it belongs to the owner of `from`, or when
    that is null of the current ScopedOrigin, or else of the editor the user last pressed the
    mouse in. */
void noteOpened (juce::Component& window, const juce::Component* from);

/** Call for each pop-up menu window as it is made: it belongs to the owner of the menu it
    opens from (a submenu), or else as noteOpened says for a window with no component. A menu
    still lets no event through to another editor: a press elsewhere dismisses it. */
void noteMenuOpened (juce::Component& menuWindow);

/** The owner a window opened now with no component of its own would get. */
juce::Component* currentOwner();

/** Whether the modal window lets an event through to the target: they belong to two different
    open editors. */
bool letsThrough (const juce::Component& modalWindow, const juce::Component* target);

/** The index-th modal window (topmost first, as JUCE counts them) that belongs to the owner, or
    to no known editor; null when there are no more. */
juce::Component* modalWindowOf (const juce::Component* owner, int index = 0);

/** Tells every modal window and pop-up menu of the owner to end (as the user's Cancel or a
    press outside would), and leaves those of the other editors up. JUCE deletes the windows and
    calls their callbacks from a message. True when there was one. */
bool endModalWindowsOf (const juce::Component* owner, bool menusOnly = false);

/** While one exists, windows opened with no component of their own belong to the owner of
    `origin` (an editor that shows an alert from a timer, say). */
class ScopedOrigin
{
public:
    explicit ScopedOrigin (const juce::Component* origin);
    ~ScopedOrigin();
    ScopedOrigin (const ScopedOrigin&) = delete;
    ScopedOrigin& operator= (const ScopedOrigin&) = delete;

private:
    juce::Component::SafePointer<juce::Component> previous;
};

/** An editor makes itself an owner when it is made, and stops being one when it goes. While
    there are editors, where the user presses the mouse is noted (a global mouse listener of
    JUCE's desktop). */
void addEditor (juce::Component& editor);
void removeEditor (juce::Component& editor);
} // namespace ModalOwners
