#pragma once
// Which thread may touch a plug-in editor, and when.
//
// On Linux JUCE has one message thread for all instances, and while an editor exists it is the
// host's thread that last called in (JUCE's own stops from the effEditGetRect or effEditOpen that
// makes the editor until it is deleted). Hosts make, open and close editors on one thread and
// idle them on another (a timer thread of their own), or close an instance on yet another. The
// rule: a thread touches an editor (JUCE's windows, components and message queue) only inside a
// Scope, which one thread holds at a time, for all instances; inside it the thread is JUCE's
// message thread and JUCE's own is stopped. Idle calls enter only when no other thread is inside
// (the next idle runs what is due), key calls that find another thread inside go through JUCE's
// message-manager lock (the thread inside runs them), and the calls that make, open or close an
// editor wait. The plug-in's menus, combo boxes and dialogs run modal loops inside the idle call
// that opened them, and meanwhile that thread runs the messages of every editor. A close that
// finds another thread inside (runInScope) is run by that thread from one of those messages, or
// by the closing thread itself once the scope is free, whichever comes first: an alert of
// another instance's stays up and keeps its answer. While a loop of the closing editor's own
// runs beneath, the thread inside only ends that editor's windows, and the close waits for the
// loop to unwind (when the thread inside runs no messages at all, for it to leave the scope).
//
// Elsewhere the host's window thread runs JUCE's messages and a Scope does nothing.

#include <functional>

namespace juce
{
class Component;
}

namespace Vst2EditorThread
{
class Scope
{
public:
    enum class Entry
    {
        /** Waits until no other thread is inside: making or opening an editor. */
        wait,
        /** Enters only when no other thread is inside: key calls. */
        ifFree,
        /** As ifFree, for an idle call. */
        idle
    };

    explicit Scope (Entry entry);
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    bool entered() const noexcept;

    /** Ends the modal windows and pop-up menus of the editor in `editorWindow` (those of the
        other editors stay up), on this thread, and delivers the messages that posts, so that the
        windows that were dismissed are deleted and no modal state keeps JUCE from deleting the
        editor at once. Only inside the scope; while a modal loop of that editor's may still be
        under way beneath on this thread, the windows are only told to end. */
    void endModalWindows (const juce::Component* editorWindow);

    /** Whether this thread is inside an idle call's scope (a host callback made during it may
        call in again). */
    static bool insideIdleCall() noexcept;

    /** For a close: runs `close` inside the scope, on this thread, or, while another thread is
        inside and runs JUCE's messages, on that thread from one of them; returns once it has run.
        `close` returns false when it cannot run there yet (a modal loop of the closing editor's
        runs beneath): it is asked again later. */
    static void runInScope (const std::function<bool (Scope&)>& close);

private:
    struct Held;
    Held* held = nullptr;
    bool idle = false;
};
} // namespace Vst2EditorThread
