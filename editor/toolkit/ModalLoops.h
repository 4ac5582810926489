#pragma once
// The plug-in's own modal loops (dialogs, questions, menus shown and waited for): each runs
// the thread's messages until its window is done, and a host's timer or window message
// delivered meanwhile may call the plug-in in again from inside it, with the loop's frames
// (the editor, the core, the window) still beneath the call. The VST entry asks here whether
// such a loop runs on the calling thread before it frees anything a loop may still use.

namespace juce
{
class Component;
class PopupMenu;
} // namespace juce

namespace ModalLoops
{
/** Made around each of the plug-in's own modal loops, on the thread that runs it (the message
    thread), before the window is opened: the loop belongs to the editor that the window will
    (ModalOwners::currentOwner). */
class Running
{
public:
    Running();
    ~Running();
    Running (const Running&) = delete;
    Running& operator= (const Running&) = delete;
};

/** Shows the menu and waits for the choice (0 when dismissed), as one of these loops. */
int show (juce::PopupMenu& menu);

/** Whether one of the plug-in's own modal loops runs on this thread (beneath this call). */
bool runningOnThisThread() noexcept;

/** Whether a loop that may be the owner's runs on this thread: one of that editor's, or one whose
    editor was not known when it began. */
bool runningForOnThisThread (const juce::Component* owner);

/** Called on the thread whose last modal loop has just unwound out of its window (still inside
    the code that opened it); set once, by the VST entry. */
using Unwound = void (*)();
void setUnwoundHandler (Unwound handler) noexcept;
} // namespace ModalLoops
