#include "wrapper/Vst2HostCalls.h"

#include <atomic>

namespace Vst2HostCalls
{
namespace
{
std::atomic<audioMasterCallback> processHost { nullptr };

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

/** Read from any thread, the audio thread included: one atomic load, no lock. */
VstIntPtr passOn (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (auto* held = heldOnThisThread(); held != nullptr && ptr == nullptr
                                         && held->hold ({ effect, opcode, index, value, opt }))
        return 0; // JUCE's wrapper reads no answer to these
    return processHost.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}
} // namespace

audioMasterCallback forJuce (audioMasterCallback host)
{
    if (host == nullptr)
        return host;
    audioMasterCallback expected = nullptr;
    if (processHost.compare_exchange_strong (expected, host, std::memory_order_acq_rel) || expected == host)
        return passOn;
    return host;
}

HeldNotifications::HeldNotifications (bool (*stillOpen) (AEffect*)) : isOpen (stillOpen), previous (heldOnThisThread())
{
    heldOnThisThread() = this;
}

HeldNotifications::~HeldNotifications()
{
    heldOnThisThread() = previous;
    if (calls.empty())
        return;
    const auto host = processHost.load (std::memory_order_acquire);
    for (const auto& c : calls)
        if (isOpen (c.effect))
            host (c.effect, c.opcode, c.index, c.value, nullptr, c.opt);
}

bool HeldNotifications::hold (const Call& call)
{
    if (! isNotification (call.opcode) || call.effect == nullptr)
        return false;
    calls.push_back (call);
    return true;
}
} // namespace Vst2HostCalls
