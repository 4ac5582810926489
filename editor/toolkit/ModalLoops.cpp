#include "editor/toolkit/ModalLoops.h"

#include "editor/toolkit/ModalOwners.h"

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
        if (const auto handler = unwoundHandler.load())
            handler();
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
