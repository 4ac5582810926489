#include "editor/toolkit/ModalLoops.h"

#include "editor/toolkit/ModalOwners.h"
#include "editor/toolkit/WindowStacking.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

namespace ModalLoops
{
namespace
{
thread_local int depth = 0;

struct LoopOwner
{
    juce::Component::SafePointer<juce::Component> owner;
    bool known;
};
/** The owners of the loops running on this thread, the innermost last. */
thread_local std::vector<LoopOwner> owners;
std::atomic<Unwound> unwoundHandler { nullptr };

/** Called once a loop nested inside another on this thread has ended (another editor's menu,
    opened while this editor's dialog runs its loop, say). Ending the inner window gave the
    keyboard focus to the modal window beneath it, but JUCE's loop then hands it back to what had
    it when the inner loop began: the control pressed to open it, in the other editor, which the
    outer window lets through. The keys would go on to that editor, and the outer window, which
    the thread is still waiting on, would answer neither keys nor Escape. The focus goes back to
    the outer loop's window. And JUCE's ending of the inner window brought the modal windows to
    the front out of their order (another editor's alert over the dialog opened after it): they
    are stacked again as they were opened. */
void giveFocusToEnclosingLoop()
{
    WindowStacking::restackModalWindows();
    if (owners.empty() || ! owners.back().known)
        return;
    auto* window = ModalOwners::modalWindowOf (owners.back().owner.getComponent());
    if (window == nullptr || ! window->isShowing() || ! window->getWantsKeyboardFocus()
        || window->hasKeyboardFocus (true))
        return;
    window->grabKeyboardFocus();
}
} // namespace

Running::Running()
{
    ++depth;
    auto* owner = ModalOwners::currentOwner();
    owners.push_back ({ owner, owner != nullptr });
}

Running::~Running()
{
    owners.pop_back();
    if (--depth == 0)
    {
        if (const auto handler = unwoundHandler.load())
            handler();
    }
    else
    {
        giveFocusToEnclosingLoop();
    }
}

int show (juce::PopupMenu& menu)
{
    const Running loop;
    return menu.show();
}

bool runningOnThisThread() noexcept { return depth > 0; }

bool runningForOnThisThread (const juce::Component* owner)
{
    for (const auto& o : owners)
        if (! o.known || o.owner.getComponent() == owner)
            return true;
    return false;
}

void setUnwoundHandler (Unwound handler) noexcept { unwoundHandler.store (handler); }
} // namespace ModalLoops
