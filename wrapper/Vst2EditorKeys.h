#pragma once
// Key presses that a host passes through the plug-in interface (effEditKeyDown and
// effEditKeyUp, opcodes 59 and 60 of VST 2.4), which JUCE's VST wrapper leaves unanswered.
// The host's virtual keys become JUCE key codes; the shift key is tracked here, because hosts
// send it as a key of its own, and lower-case letters become capitals while it is held. A
// space-bar key-down goes back to the host (result 0) while no text field of the editor has the
// keyboard focus, so the host's transport keeps its key; every other key-down goes to the
// editor's window, which takes it (result 1). Key-ups are taken.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vst2EditorKeys
{
/** The VST 2.4 opcodes of the calls. */
constexpr int kKeyDownOpcode = 59;
constexpr int kKeyUpOpcode = 60;

/** The VST 2.4 virtual keys used here. */
enum VirtualKey
{
    vkBack = 1, vkTab, vkClear, vkReturn, vkPause, vkEscape, vkSpace, vkNext, vkEnd, vkHome, vkLeft, vkUp, vkRight,
    vkDown, vkPageUp, vkPageDown, vkSelect, vkPrint, vkEnter, vkSnapshot, vkInsert, vkDelete, vkHelp,
    vkNumpad0, vkNumpad9 = vkNumpad0 + 9, vkMultiply, vkAdd, vkSeparator, vkSubtract, vkDecimal, vkDivide,
    vkF1, vkF12 = vkF1 + 11, vkNumLock, vkScroll, vkShift, vkControl, vkAlt, vkEquals
};

/** The VST 2.4 modifier flags (the call's float argument, as an int). */
enum ModifierFlag
{
    modShift = 1, modAlternate = 2, modCommand = 4, modControl = 8
};

/** The key press for a host key: character (the call's index), virtual key (its value) and
    modifier flags; shiftHeld is the tracked shift key. An invalid key press for keys without
    a JUCE equivalent. */
juce::KeyPress toKeyPress (int character, int virtualKey, int modifierFlags, bool shiftHeld);

/** What one plug-in instance needs to answer the host's key calls. Host's editor thread. */
class Forwarder
{
public:
    /** Call around the host's effEditOpen: the editor window JUCE adds to the desktop is the
        one that gets the keys. */
    void beforeEditorOpens();
    void afterEditorOpened();
    void editorClosed();

    /** The answer to effEditKeyDown: 1 when the key was taken, 0 when the host keeps it. */
    int keyDown (int character, int virtualKey, int modifierFlags);
    /** The answer to effEditKeyUp (always taken). */
    int keyUp (int virtualKey);

    bool isShiftHeld() const noexcept { return shiftHeld; }
    /** Whether the window effEditOpen put on the desktop is still there. */
    bool hasEditorWindow() const noexcept { return window != nullptr; }
    /** That window; null when there is none. */
    juce::Component* editorWindow() const noexcept { return window.getComponent(); }

private:
    juce::Array<juce::Component*> desktopBefore;
    juce::Component::SafePointer<juce::Component> window;
    bool shiftHeld = false;
};
} // namespace Vst2EditorKeys
