#pragma once
// Event queues, the pool senders claim them from, and the sender itself.

#include "engine/mox_engineevent.h"

#include <array>
#include <atomic>
#include <vector>

class AudioStream;
class AudioStreamHandle;

/** One time-ordered list of events. */
class EventQueue
{
public:
    static constexpr int kReserved = 2048;

    EventQueue();

    /** Time-ordered insert: after every event of the same or an earlier time. Grows when full. */
    void add (const EngineEvent& e);
    /** The same insert without growing; false (and nothing added) when the reserved room is used up. */
    bool addNoAlloc (const EngineEvent& e) noexcept;

    /** Sets the in-use flag when it was clear. */
    bool tryClaim() noexcept;
    /** Spins over the eight pool queues until one is claimed. */
    static EventQueue& claimFromPool (std::array<EventQueue, 8>& pool) noexcept;

    /** Hands every event to the engine, empties the queue and releases it. */
    void flushAndRelease (AudioStream& engine);
    /** Hands every event to the engine and empties the queue; the holder keeps it. */
    void flush (AudioStream& engine);
    /** Audio thread only: queues every event straight into the engine's active queue
        (no lock, no allocation), empties the queue and releases it. False when some did not fit. */
    bool flushFromAudioThreadAndRelease (AudioStream& engine) noexcept;
    /** The same, but the holder keeps the queue. */
    bool flushFromAudioThread (AudioStream& engine) noexcept;

    /** Drops the events before the read index. */
    void compact() noexcept;
    /** Moves every event at or after n, n samples earlier. */
    void rebaseTimes (int n) noexcept;

    bool empty() const noexcept { return events.empty(); }
    int size() const noexcept { return (int) events.size(); }
    bool isInUse() const noexcept { return inUse.load (std::memory_order_acquire); }

    int readIndex = 0;
    std::vector<EngineEvent> events;

private:
    static std::size_t insertPosition (const std::vector<EngineEvent>& list, int32_t time) noexcept;
    std::atomic<bool> inUse { false };
};

/** Builds events into a claimed pool queue and hands them to the engine on close.
    One thread at a time uses a sender; any thread may send. */
class EventSender
{
public:
    EventSender() = default;
    ~EventSender();
    EventSender (const EventSender&) = delete;
    EventSender& operator= (const EventSender&) = delete;

    /** Forgets engine and queue and clears the scratch event (releases a held queue first). */
    void reset();
    /** Claims a pool queue of the engine; the scratch event keeps its fields. */
    void open (AudioStreamHandle& handle);
    void open (AudioStream& engine);
    bool isOpen() const noexcept { return queue != nullptr; }

    void setTarget (int chainId, int moduleId) noexcept;
    void setVoiceTarget (int voiceKey, int moduleId) noexcept;
    void setVoiceRangeTarget (int voiceKey, int moduleId, int voiceFrom, int voiceTo) noexcept;
    void setTime (int sampleOffset) noexcept { scratch.time = sampleOffset; }

    /** Codes 3 and 31. */
    void sendCommand (int type);
    /** Code 1: re-sources the target's input destInput (source chain 0 disconnects). */
    void sendConnect (int sourceChainId, int sourceModuleId, int sourceOutput, int destInput);
    /** Code 5. */
    void sendVoiceOn (int voiceKey, int value);
    void sendBool (int type, bool value);
    void sendInt (int type, int value);
    void sendFloat (int type, float value);
    /** Adds the scratch event unchanged. */
    void send();
    /** Sets type and both values, clears the connect fields and adds the event. */
    void send (int type, int intValue, float floatValue);

    /** Hands the events to the engine and releases the queue. */
    void close();
    /** The same from the audio thread, between blocks: no lock, no allocation. */
    bool closeFromAudioThread() noexcept;
    /** Hands the events to the engine and keeps the queue. */
    void flush();
    /** The same from the audio thread: no lock, no allocation; false when an event was dropped. */
    bool flushFromAudioThread() noexcept;

    const EngineEvent& scratchEvent() const noexcept { return scratch; }

private:
    void add();

    AudioStream* engine = nullptr;
    EventQueue* queue = nullptr;
    EngineEvent scratch;
};
