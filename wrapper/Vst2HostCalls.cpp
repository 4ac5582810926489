#include "wrapper/Vst2HostCalls.h"

#include "wrapper/Vst2Instance.h"

#include <atomic>

namespace Vst2HostCalls
{
namespace
{
/** The callback of the instance being made; null while none is. */
std::atomic<audioMasterCallback> makingWith { nullptr };

HeldNotifications*& heldOnThisThread() noexcept
{
    static thread_local HeldNotifications* held = nullptr;
    return held;
}

bool isNotification (VstInt32 opcode)
{
    return opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit
        || opcode == audioMasterUpdateDisplay || opcode == audioMasterIOChanged;
}

/** Called from any thread, the audio thread included: no lock, no allocation (holding happens
    only on an idle call's thread). */
VstIntPtr passOn (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (auto* held = heldOnThisThread(); held != nullptr && ptr == nullptr
                                         && held->hold ({ effect, opcode, index, value, opt }))
        return 0; // JUCE's wrapper reads no answer to these
    if (auto* instance = Vst2Instances::findWhileOpen (effect))
        return instance->host (effect, opcode, index, value, ptr, opt);
    if (const auto host = makingWith.load (std::memory_order_acquire))
        return host (effect, opcode, index, value, ptr, opt);
    return 0; // an instance neither open nor being made has no host to tell
}
} // namespace

audioMasterCallback forJuce() noexcept { return passOn; }

Making::Making (audioMasterCallback host) { makingWith.store (host, std::memory_order_release); }

Making::~Making() { makingWith.store (nullptr, std::memory_order_release); }

HeldNotifications::HeldNotifications() : previous (heldOnThisThread()) { heldOnThisThread() = this; }

HeldNotifications::~HeldNotifications()
{
    heldOnThisThread() = previous;
    if (previous != nullptr)
    {
        // An idle call made from a host callback during another on this thread: the outer one
        // is still in the editor's scope, so its calls wait for it to leave too.
        previous->calls.insert (previous->calls.end(), calls.begin(), calls.end());
        return;
    }
    for (const auto& c : calls)
        if (const auto instance = Vst2Instances::find (c.effect))
            instance->callHostUnlessClosing (c.opcode, c.index, c.value, nullptr, c.opt);
}

bool HeldNotifications::hold (const Call& call)
{
    if (! isNotification (call.opcode) || call.effect == nullptr)
        return false;
    calls.push_back (call);
    return true;
}
} // namespace Vst2HostCalls
