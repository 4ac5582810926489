#include "wrapper/Vst2Instance.h"

#include <algorithm>
#include <atomic>
#include <map>

VstIntPtr Vst2Instance::callHostUnlessClosing (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    const auto self = std::this_thread::get_id();
    {
        const std::lock_guard<std::mutex> l (lifeLock);
        if (closing)
            return 0;
        callingThreads.push_back (self);
    }
    const auto result = host (effect, opcode, index, value, ptr, opt);
    {
        const std::lock_guard<std::mutex> l (lifeLock);
        callingThreads.erase (std::find (callingThreads.begin(), callingThreads.end(), self));
    }
    callsEnded.notify_all();
    return result;
}

void Vst2Instance::beginClose()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> l (lifeLock);
    closing = true;
    callsEnded.wait (l, [&] {
        return std::all_of (callingThreads.begin(), callingThreads.end(), [&] (std::thread::id t) { return t == self; });
    });
}

namespace Vst2Instances
{
namespace
{
std::mutex registryLock;
std::map<AEffect*, std::shared_ptr<Vst2Instance>> registry;

/** The registered instances for lookups without a lock: slots in blocks that are only ever
    added (under registryLock) and never freed, so a reader on any thread can walk them while an
    instance is added or removed. A slot's effect is written after its record and cleared before
    the record goes. */
struct Slot
{
    std::atomic<AEffect*> effect { nullptr };
    std::atomic<Vst2Instance*> instance { nullptr };
};

struct Block
{
    static constexpr int kSlots = 32;
    Slot slots[kSlots];
    std::atomic<Block*> next { nullptr };
};

Block firstBlock;

/** A free slot, in a new block when all are taken. Under registryLock. */
Slot& freeSlot()
{
    for (Block* b = &firstBlock;; b = b->next.load (std::memory_order_acquire))
    {
        for (auto& s : b->slots)
            if (s.effect.load (std::memory_order_relaxed) == nullptr)
                return s;
        if (b->next.load (std::memory_order_relaxed) == nullptr)
            b->next.store (new Block(), std::memory_order_release);
    }
}

Slot* slotOf (AEffect* effect) noexcept
{
    for (Block* b = &firstBlock; b != nullptr; b = b->next.load (std::memory_order_acquire))
        for (auto& s : b->slots)
            if (s.effect.load (std::memory_order_acquire) == effect)
                return &s;
    return nullptr;
}
} // namespace

std::shared_ptr<Vst2Instance> add (AEffect* effect, audioMasterCallback host)
{
    auto instance = std::make_shared<Vst2Instance> (effect, host);
    const std::lock_guard<std::mutex> l (registryLock);
    if (auto* old = slotOf (effect))
    {
        old->effect.store (nullptr, std::memory_order_release);
        old->instance.store (nullptr, std::memory_order_release);
    }
    registry[effect] = instance;
    auto& slot = freeSlot();
    slot.instance.store (instance.get(), std::memory_order_release);
    slot.effect.store (effect, std::memory_order_release);
    return instance;
}

std::shared_ptr<Vst2Instance> find (AEffect* effect)
{
    const std::lock_guard<std::mutex> l (registryLock);
    const auto found = registry.find (effect);
    return found != registry.end() ? found->second : nullptr;
}

Vst2Instance* findWhileOpen (AEffect* effect) noexcept
{
    if (effect == nullptr)
        return nullptr;
    auto* slot = slotOf (effect);
    auto* instance = slot != nullptr ? slot->instance.load (std::memory_order_acquire) : nullptr;
    return instance != nullptr && instance->effect == effect ? instance : nullptr;
}

void remove (AEffect* effect)
{
    std::shared_ptr<Vst2Instance> last;
    {
        const std::lock_guard<std::mutex> l (registryLock);
        if (auto* slot = slotOf (effect))
        {
            slot->effect.store (nullptr, std::memory_order_release);
            slot->instance.store (nullptr, std::memory_order_release);
        }
        if (const auto found = registry.find (effect); found != registry.end())
        {
            last = std::move (found->second);
            registry.erase (found);
        }
    }
    // The record goes here, outside the lock, unless a call that found it is still under way.
}
} // namespace Vst2Instances
