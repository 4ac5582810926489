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
// that opened them; a close that finds one running on another thread asks it to end its modal
// windows, and waits until it has unwound out of the scope.
//
// Elsewhere the host's window thread runs JUCE's messages and a Scope does nothing.

namespace Vst2EditorThread
{
class Scope
{
public:
    enum class Entry
    {
        /** Waits until no other thread is inside: making or opening an editor. */
        wait,
        /** Waits, and meanwhile asks the thread inside to end its modal windows: closing. */
        waitEndingModalWindows,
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

    /** Ends every modal window and pop-up menu (of all editors: they share JUCE's modal stack),
        on this thread, and delivers the messages that posts, so that the windows that were
        dismissed are deleted and no modal state keeps JUCE from deleting an editor at once.
        Only inside the scope, and not from within this thread's own idle call, whose modal loop
        may still be under way beneath it: there the windows are only told to end. */
    void endModalWindows();

    /** Whether this thread is inside an idle call's scope (a host callback made during it may
        call in again). */
    static bool insideIdleCall() noexcept;

private:
    struct Held;
    Held* held = nullptr;
    bool idle = false;
};
} // namespace Vst2EditorThread
