/*
 * Carries events from a sender to the engine in time order. A sender claims one of eight pooled
 * queues through an atomic flag, fills one scratch event field by field and inserts a copy of it
 * per send. The batch then goes to the engine through the locking post or the audio-thread one.
 * Scratch fields persist between sends, so target and time must be set before the send they apply
 * to. Closing flushes first and clears the flag afterwards, which frees the queue for another
 * sender.
 */
#include "engine/mox_eventqueue.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>

EventQueue::EventQueue() { events.reserve (kReserved); }

std::size_t EventQueue::insertPosition (const std::vector<EngineEvent>& list, int32_t time) noexcept
{
    // Equal times go behind the events already there, so send order survives. In a list with times
    // 0, 5, 5, 9 a new 5 lands at index 3 and a new 9 at index 4.
    if (list.empty() || time >= list.back().time)
        return list.size();
    // first event whose time is strictly greater
    auto it = std::upper_bound (list.begin(), list.end(), time,
                                [] (int32_t t, const EngineEvent& e) { return t < e.time; });
    return (std::size_t) (it - list.begin());
}

void EventQueue::add (const EngineEvent& e)
{
    events.insert (events.begin() + (std::ptrdiff_t) insertPosition (events, e.time), e);
}

bool EventQueue::addNoAlloc (const EngineEvent& e) noexcept
{
    // Below capacity the insert only shifts elements and never reallocates, which is what the
    // audio thread relies on.
    if (events.size() >= events.capacity())
        return false;
    events.insert (events.begin() + (std::ptrdiff_t) insertPosition (events, e.time), e);
    return true;
}

bool EventQueue::tryClaim() noexcept
{
    bool expected = false;
    // Of several competing threads only one turns false into true. Acquire pairs with the release
    // store at hand-back, so the new holder sees the list already emptied.
    return inUse.compare_exchange_strong (expected, true, std::memory_order_acq_rel);
}

EventQueue& EventQueue::claimFromPool (std::array<EventQueue, 8>& pool) noexcept
{
    // With all eight queues held, the caller keeps spinning here until a holder lets one go.
    for (;;)
        for (auto& q : pool)
            if (q.tryClaim())
                return q;
}

void EventQueue::flush (AudioStream& engine)
{
    if (! events.empty())
    {
        engine.postEvents (events.data(), (int) events.size());
        events.clear();
        readIndex = 0;
    }
}

void EventQueue::flushAndRelease (AudioStream& engine)
{
    flush (engine);
    // Cleared last, because another thread may claim the queue straight after this store.
    inUse.store (false, std::memory_order_release);
}

bool EventQueue::flushFromAudioThread (AudioStream& engine) noexcept
{
    bool all = true;
    if (! events.empty())
    {
        all = engine.postEventsFromAudioThread (events.data(), (int) events.size());
        // Emptied even when some events were refused; the return value is then the only trace of
        // them.
        events.clear();
        readIndex = 0;
    }
    return all;
}

bool EventQueue::flushFromAudioThreadAndRelease (AudioStream& engine) noexcept
{
    const bool all = flushFromAudioThread (engine);
    inUse.store (false, std::memory_order_release);
    return all;
}

void EventQueue::compact() noexcept
{
    if (readIndex <= 0)
        return;
    // With 5 events and a read index of 3, the last 2 move to the front and reading restarts at 0.
    const auto n = std::min ((std::size_t) readIndex, events.size());
    events.erase (events.begin(), events.begin() + (std::ptrdiff_t) n);
    readIndex = 0;
}

void EventQueue::rebaseTimes (int n) noexcept
{
    for (auto& e : events)
        if (e.time >= n)
            e.time -= n;
}

//==============================================================================
EventSender::~EventSender() { close(); }

void EventSender::reset()
{
    // Has to come before engine is cleared, since the held events are flushed to that engine.
    close();
    engine = nullptr;
    scratch = EngineEvent {};
}

void EventSender::open (AudioStreamHandle& handle)
{
    if (handle.get() != nullptr)
        open (*handle.get());
}

void EventSender::open (AudioStream& e)
{
    // Reopening on the same engine keeps the queue and the events gathered so far; another engine
    // first gets the old one's events delivered by close.
    if (queue != nullptr && engine == &e)
        return;
    close();
    engine = &e;
    queue = &EventQueue::claimFromPool (e.eventPool());
}

void EventSender::setTarget (int chainId, int moduleId) noexcept
{
    scratch.chainId = chainId;
    scratch.moduleId = moduleId;
}

void EventSender::setVoiceTarget (int voiceKey, int moduleId) noexcept
{
    setVoiceRangeTarget (voiceKey, moduleId, 0, 1024);
}

void EventSender::setVoiceRangeTarget (int voiceKey, int moduleId, int voiceFrom, int voiceTo) noexcept
{
    scratch.chainId = kChainVoiceKey;
    scratch.voiceKey = voiceKey;
    scratch.moduleId = moduleId;
    scratch.voiceFrom = voiceFrom;
    scratch.voiceTo = voiceTo;
}

void EventSender::add()
{
    // Without a claimed queue the event is silently dropped.
    if (queue != nullptr)
        queue->add (scratch);
}

void EventSender::sendCommand (int type)
{
    scratch.type = type;
    add();
}

void EventSender::sendConnect (int sourceChainId, int sourceModuleId, int sourceOutput, int destInput)
{
    scratch.type = EngineEventType::Connect;
    scratch.sourceChainId = sourceChainId;
    scratch.sourceModuleId = sourceModuleId;
    scratch.sourceOutput = sourceOutput;
    scratch.destInput = destInput;
    add();
}

void EventSender::sendVoiceOn (int voiceKey, int value)
{
    scratch.type = EngineEventType::VoiceOn;
    scratch.voiceKey = voiceKey;
    scratch.intValue = value;
    add();
}

void EventSender::sendBool (int type, bool value) { sendInt (type, value ? 1 : 0); }

void EventSender::sendInt (int type, int value)
{
    scratch.type = type;
    scratch.intValue = value;
    add();
}

void EventSender::sendFloat (int type, float value)
{
    scratch.type = type;
    scratch.floatValue = value;
    add();
}

void EventSender::send() { add(); }

void EventSender::send (int type, int intValue, float floatValue)
{
    scratch.type = type;
    scratch.intValue = intValue;
    scratch.floatValue = floatValue;
    // The engine compares destInput when it looks for a kept event to replace, so a leftover from
    // sendConnect would make equal targets look different.
    scratch.sourceChainId = scratch.sourceModuleId = scratch.sourceOutput = scratch.destInput = 0;
    add();
}

void EventSender::close()
{
    if (queue != nullptr && engine != nullptr)
        queue->flushAndRelease (*engine);
    queue = nullptr;
}

bool EventSender::closeFromAudioThread() noexcept
{
    bool all = true;
    if (queue != nullptr && engine != nullptr)
        all = queue->flushFromAudioThreadAndRelease (*engine);
    queue = nullptr;
    return all;
}

void EventSender::flush()
{
    if (queue != nullptr && engine != nullptr)
        queue->flush (*engine);
}

bool EventSender::flushFromAudioThread() noexcept
{
    return queue == nullptr || engine == nullptr || queue->flushFromAudioThread (*engine);
}
