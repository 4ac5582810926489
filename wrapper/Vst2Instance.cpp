#include "wrapper/Vst2Instance.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace
{
/** This thread's host calls inside JUCE's wrapper, for any instance. A plain int: a thread-local
    with a destructor would have to run from this library when a host thread ends, perhaps after
    the host has unloaded it. */
thread_local int depthInJuce = 0;

/** What waits for a thread to leave JUCE (Vst2Instance::whenThisThreadLeavesJuce): rare (a host
    that closes from inside JUCE's own calls), so one list for all threads. */
struct Pending
{
    std::thread::id thread;
    Vst2Instance* instance;
    Vst2Instance::Deferred what;
};
std::mutex pendingLock;
std::vector<Pending> pending;
std::atomic<int> pendingCount { 0 };

/** Runs what waits for this thread, now outside JUCE; what runs may add more. */
void runPending()
{
    const auto self = std::this_thread::get_id();
    while (depthInJuce == 0 && pendingCount.load() > 0)
    {
        Pending next {};
        {
            const std::lock_guard<std::mutex> l (pendingLock);
            const auto found = std::find_if (pending.begin(), pending.end(), [&] (const Pending& p) { return p.thread == self; });
            if (found == pending.end())
                return;
            next = *found;
            pending.erase (found);
            --pendingCount;
        }
        next.what (*next.instance);
        next.instance->users.fetch_sub (1);
    }
}
} // namespace

void Vst2Instance::deliverNotices (bool withDisplay)
{
    AEffect* const to = effect.load();
    const auto callback = host.load();
    if (to == nullptr || callback == nullptr)
        return;
    notices.deliver (withDisplay, [&] (const Vst2Notices::Notice& n) {
        if (closing.load())
            return false;
        callback (to, n.opcode, n.index, 0, nullptr, n.value);
        return true;
    });
}

Vst2Instance::InJuce::InJuce (Vst2Instance& i) : instance (i)
{
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        if (instance.state.life != Life::open || instance.closing.load())
            return;
        instance.threadsInJuce.push_back (std::this_thread::get_id());
    }
    isIn = true;
    ++depthInJuce;
}

Vst2Instance::InJuce::~InJuce()
{
    if (! isIn)
        return;
    Deferred last = nullptr;
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        auto& threads = instance.threadsInJuce;
        threads.erase (std::find (threads.begin(), threads.end(), std::this_thread::get_id()));
        if (threads.empty())
            last = std::exchange (instance.whenNoneInJuce, nullptr);
    }
    if (last != nullptr)
        instance.whenThisThreadLeavesJuce (last); // runs below, once this thread is out of JUCE
    if (--depthInJuce == 0)
        runPending();
}

bool Vst2Instance::InJuce::onThisThread() noexcept { return depthInJuce > 0; }

void Vst2Instance::whenThisThreadLeavesJuce (Deferred what)
{
    users.fetch_add (1);
    {
        const std::lock_guard<std::mutex> l (pendingLock);
        pending.push_back ({ std::this_thread::get_id(), this, what });
        ++pendingCount;
    }
    runPending();
}

bool Vst2Instance::handToLastThreadInJuce (Deferred what)
{
    const auto self = std::this_thread::get_id();
    const std::lock_guard<std::mutex> l (lock);
    if (std::all_of (threadsInJuce.begin(), threadsInJuce.end(), [&] (std::thread::id t) { return t == self; }))
        return false;
    whenNoneInJuce = what;
    return true;
}

void Vst2Instance::reset (AEffect* newEffect, audioMasterCallback newHost)
{
    host.store (newHost);
    closing.store (false);
    gate.reset (newEffect->numOutputs);
    notices.clear();
    state = State();
    chunks = Vst2ChunkBuffers();
    keys.reset();
    keys.emplace();
    threadsInJuce.clear();
    whenNoneInJuce = nullptr;
    effect.store (newEffect);
}

namespace Vst2Instances
{
namespace
{
/** Every record ever made, never freed. */
std::mutex registryLock;
std::vector<std::unique_ptr<Vst2Instance>> records;

/** Where the records of open instances are found: a fixed number of buckets, each a chain of
    blocks of slots that are only ever added (under registryLock) and never freed, so that a
    reader on any thread walks them without a lock while records come and go. A slot holds a
    record; the record's own effect says which instance it is for, so a reader that finds a slot
    taken over meanwhile sees another effect and goes on. An instance's bucket comes from its
    address: a few instances share one, however many the host makes. */
struct Block
{
    static constexpr int kSlots = 8;
    std::atomic<Vst2Instance*> slots[kSlots] {};
    std::atomic<Block*> next { nullptr };
};

constexpr std::size_t kBuckets = 256;
Block buckets[kBuckets];

Block& bucketOf (const AEffect* effect) noexcept
{
    auto bits = reinterpret_cast<std::uintptr_t> (effect);
    bits ^= bits >> 17;
    bits *= 0x9E3779B1u;
    return buckets[(bits >> 7) % kBuckets];
}

Vst2Instance* findIn (Block& bucket, const AEffect* effect) noexcept
{
    for (Block* b = &bucket; b != nullptr; b = b->next.load (std::memory_order_acquire))
        for (auto& slot : b->slots)
            if (auto* record = slot.load (std::memory_order_acquire); record != nullptr && record->effect.load() == effect)
                return record;
    return nullptr;
}

/** Under registryLock. */
void putIn (Block& bucket, Vst2Instance& record)
{
    for (Block* b = &bucket;; b = b->next.load (std::memory_order_acquire))
    {
        for (auto& slot : b->slots)
            if (slot.load (std::memory_order_relaxed) == nullptr)
            {
                slot.store (&record, std::memory_order_release);
                return;
            }
        if (b->next.load (std::memory_order_relaxed) == nullptr)
            b->next.store (new Block(), std::memory_order_release);
    }
}

/** Under registryLock. */
void takeOut (Block& bucket, Vst2Instance& record)
{
    for (Block* b = &bucket; b != nullptr; b = b->next.load (std::memory_order_acquire))
        for (auto& slot : b->slots)
            if (slot.load (std::memory_order_relaxed) == &record)
                slot.store (nullptr, std::memory_order_release);
}
} // namespace

Vst2Instance& make (AEffect* effect, audioMasterCallback host)
{
    Vst2Instance* record = nullptr;
    {
        const std::lock_guard<std::mutex> l (registryLock);
        for (auto& r : records)
            if (r->effect.load() == nullptr && r->users.load() == 0 && r->gate.inside.load() == 0
                && r->gate.parameterCalls.load() == 0)
            {
                record = r.get();
                break;
            }
        if (record == nullptr)
        {
            records.push_back (std::make_unique<Vst2Instance>());
            record = records.back().get();
        }
        // Taken: not free for another making until it is withdrawn again.
        record->users.fetch_add (1);
    }
    record->reset (effect, host);
    return *record;
}

void publish (Vst2Instance& instance)
{
    const std::lock_guard<std::mutex> l (registryLock);
    putIn (bucketOf (instance.effect.load()), instance);
    instance.users.fetch_sub (1);
}

void withdraw (Vst2Instance& instance)
{
    const std::lock_guard<std::mutex> l (registryLock);
    if (auto* effect = instance.effect.load())
        takeOut (bucketOf (effect), instance);
    instance.effect.store (nullptr);
}

Use::Use (AEffect* effect) noexcept
{
    if (effect == nullptr)
        return;
    auto* found = findIn (bucketOf (effect), effect);
    if (found == nullptr)
        return;
    found->users.fetch_add (1);
    // Withdrawn (and perhaps taken for another instance) between the look and the count.
    if (found->effect.load() != effect)
    {
        found->users.fetch_sub (1);
        return;
    }
    record = found;
}

Use::Use (Vst2Instance& instance) noexcept : record (&instance) { record->users.fetch_add (1); }

Use::~Use()
{
    if (record != nullptr)
        record->users.fetch_sub (1);
}
} // namespace Vst2Instances
