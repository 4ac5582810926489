#include "wrapper/Vst2HostCalls.h"

#include "wrapper/Vst2Instance.h"

namespace Vst2HostCalls
{
namespace
{
/** The callback of the instance being made on this thread; null while none is. */
audioMasterCallback& makingWith() noexcept
{
    static thread_local audioMasterCallback host = nullptr;
    return host;
}

/** Called from any thread, the audio thread included: no lock, no allocation. */
VstIntPtr passOn (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (const Vst2Instances::Use instance { effect })
    {
        if (Vst2Notices::isNotice (opcode) && ptr == nullptr)
        {
            if (instance->isOpen())
                instance->notices.add (opcode, index, opt);
            return 0;
        }
        // From effClose on, nothing of the instance's reaches the host: JUCE's close may still
        // run later, on a thread whose call was inside JUCE (Vst2ThreadRule.h).
        if (const auto host = instance->host.load(); host != nullptr && instance->isOpen())
            return host (effect, opcode, index, value, ptr, opt);
        return 0;
    }
    if (const auto host = makingWith())
        return host (effect, opcode, index, value, ptr, opt);
    return 0; // an instance neither open nor being made has no host to tell
}
} // namespace

audioMasterCallback forJuce() noexcept { return passOn; }

Making::Making (audioMasterCallback host) : previous (makingWith()) { makingWith() = host; }

Making::~Making() { makingWith() = previous; }
} // namespace Vst2HostCalls
