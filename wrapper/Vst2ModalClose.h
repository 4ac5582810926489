#pragma once
// Closes that arrive from inside one of the plug-in's own modal loops, on Windows.
//
// There the host's window thread is JUCE's message thread, and the plug-in's dialogs, questions
// and menus run modal loops on it (editor/toolkit/ModalLoops.h) that deliver every message of
// the thread, the host's timers and windows' among them. A host that closes the editor or the
// instance from such a message (a timer, a remote control) calls in with the loop's frames
// beneath: the button that opened the window, the core that runs it, the window itself. So such
// a close is carried out later: the modal windows are told to end at once, and the close itself
// runs once the loops have unwound, from a message the host's own message loop delivers.
//
// effClose then returns before JUCE has closed the instance, and a host may unload the plug-in
// right after its last effClose, while the loop's frames (code of this module) are still beneath
// that call: the module is pinned for the rest of the process the first time a close is put off
// this way, so that nothing of it is unmapped under them or under the close still to come.
//
// Elsewhere (Linux: Vst2EditorThread) no close is put off here, and endModalWindows does nothing.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <functional>

namespace juce
{
class Component;
}

namespace Vst2ModalClose
{
/** On the host's window thread, when one of the plug-in's modal loops runs beneath this call:
    ends the modal windows of the instance's editor (in `editorWindow`; those of the other
    instances stay up), keeps `close` (the editor's or the instance's) to run once the loops
    have unwound, and returns true. Otherwise first runs the closes of the instance still kept
    (the host closes again from outside the loop before the message came), and returns false:
    the caller closes now. */
bool putOff (AEffect* effect, const juce::Component* editorWindow, std::function<void()> close);

/** Before effEditOpen: carries out a close of the instance's editor still kept, when it can
    (no modal loop beneath). False when it cannot: the editor the loop uses is still there, and
    the open is refused. */
bool beforeEditorOpens (AEffect* effect);

/** For a close carried out now (no modal loop beneath): ends the modal windows and pop-up
    menus of the editor in `editorWindow`, and delivers JUCE's own messages (not the host's), so
    the windows that were dismissed are deleted and none keeps JUCE from deleting the editor at
    once. The other instances' windows stay up. */
void endModalWindows (const juce::Component* editorWindow);
} // namespace Vst2ModalClose
