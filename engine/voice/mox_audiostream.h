#pragma once
/*  The engine: a main chain (3), five voice chains (5 to 9) and an output chain (4), rendered per
    host block in sub-blocks of at most 256 samples, each cut at the time of the next queued event.
    The graph is built on one thread before processing starts; afterwards every change travels as
    an EngineEvent. Nothing on the audio thread allocates or waits: pending events are merged under
    a try-lock, and a contended merge simply waits for the next block.
*/

#include "engine/mox_chain.h"
#include "engine/mox_eventqueue.h"
#include "engine/mox_tuner.h"
#include "engine/voice/mox_dynamicchainmanager.h"
#include "engine/voice/mox_voicemanager.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Module;

/** One pooled output buffer; the key is (module id, output index), the chain is not part of it. */
struct PooledBuffer
{
    int moduleId = 0;
    int outputIndex = 0;
    float* data = nullptr;
    int refCount = 0;
};

struct HostChannelRoute
{
    int moduleId = 0;
    int outputIndex = 0;
    bool active = false;
};

/** Called before each sub-block is rendered. */
class BlockCallback
{
public:
    virtual ~BlockCallback() = default;
    virtual void subBlock (int startSample, int length) noexcept = 0;
};

struct OutgoingMidi
{
    int kind = 0;
    int time = 0;
    unsigned char status = 0, data1 = 0, data2 = 0;
    float value = 0.0f;
};

/** Host tempo, meter, position and loop, copied in before every block. */
struct Transport
{
    int numerator = 4;
    int denominator = 4;
    float tempo = 120.0f;
    double ppqPosition = 0.0;
    double loopStart = 0.0;
    double loopEnd = 4.0;
    bool playing = false;
    bool recording = false;
    bool looping = false;
};

/** Time share of each block, averaged over the last 24 blocks. */
class CpuMeter
{
public:
    void start (float sampleRate, int numSamples) noexcept;
    void stop() noexcept;
    /** Mean load in percent; 0 when nothing was measured. Any thread. */
    float getLoad() const noexcept { return meanLoad.load (std::memory_order_relaxed); }

private:
    std::array<float, 24> history {};
    int count = 0;
    int index = 0;
    float rate = 0.0f;
    int length = 0;
    std::chrono::steady_clock::time_point startTime;
    std::atomic<float> meanLoad { 0.0f };
};

/** A lock for the brief merge of pending events; the audio thread only ever tries it. */
class SpinLock
{
public:
    void lock() noexcept;
    bool tryLock() noexcept { return ! flag.test_and_set (std::memory_order_acquire); }
    void unlock() noexcept { flag.clear (std::memory_order_release); }

private:
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};

class AudioStream
{
public:
    using ModuleFactory = std::function<Module*()>;
    using VoiceManagerFactory = std::function<VoiceManager*()>;

    static constexpr int kNumRoutes = 2;
    static constexpr int kActiveQueueCapacity = 8192;
    /** Room for events the audio thread could not queue at once; they follow in later blocks. */
    static constexpr int kOverflowCapacity = 8192;

    AudioStream();
    ~AudioStream();
    AudioStream (const AudioStream&) = delete;
    AudioStream& operator= (const AudioStream&) = delete;

    //== Building (before processing, on one thread) ===========================
    /** An id already present keeps its first factory. */
    void registerModuleType (int typeId, ModuleFactory factory);
    void registerVoiceManagerType (int typeId, VoiceManagerFactory factory);

    /** Creates a module; chain 2 makes one in every voice chain. Returns its id, or -1.
        Ids outside 0 to 255 (and every id the counter draws) do not fit a chain and give -1. */
    int createModule (int typeId, int chainId, int moduleId);
    bool createModuleInChain (int typeId, int chainId, int moduleId);
    void configureModule (int chainId, int moduleId, const int* args);
    bool removeModules (const std::vector<std::pair<int, int>>& moduleAndChainIds);
    bool removeModule (int chainId, int moduleId);

    /** Source first; destination chain 2 connects that input in every voice chain; source chain 2
        means the destination's own voice chain, source chain 0 disconnects. */
    bool connect (int srcChain, int srcModule, int srcOutput, int dstChain, int dstModule, int dstInput);
    /** Destination first, one chain. */
    bool connectInChain (int dstChain, int dstModule, int dstInput, int srcChain, int srcModule, int srcOutput);

    /** Gives each instance of this module id its own buffer; call before creating it. */
    void addPrivateBuffer (int moduleId);
    /** The same for every output of the module id. */
    void addPrivateBuffers (int moduleId);
    bool setupInputRoutes();
    bool setupOutputRoutes();
    void setInputRoute (int route, int moduleId);
    void setOutputRoute (int route, int moduleId);
    void setInputRouteActive (int route, bool active);
    void setOutputRouteActive (int route, bool active);
    /** Replaces the voice manager by the unmanaged one (type 1). */
    void createVoiceManager();
    /** Replaces the voice manager by the one registered under typeId. */
    bool createVoiceManagerOfType (int typeId);
    bool createVoiceChains();
    void addOrderSource (int chainId, int sourceChainId);
    void setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }
    bool isActive() const noexcept { return active; }
    void setBlockCallback (BlockCallback* cb) noexcept { blockCallback = cb; }

    //== Running ================================================================
    /** Renders one host block. One pointer per route in each array. Audio thread. */
    void process (const float* const* inputs, float* const* outputs, int numSamples, bool accumulate) noexcept;
    /** Does now what the next block would do before its first sample: takes the pending events,
        resets and stops voices when asked, applies the events due at its start and rebuilds what
        they changed. For a thread that keeps the audio thread out of the engine, as a program load
        does, so that the block after the load does not carry all of the load's work. Never while
        process() may run. */
    void settle() noexcept;
    /** Ignored unless a supported rate (mox::kMinSampleRate to mox::kMaxSampleRate) different
        from the current one by more than 4e-5. */
    void setSampleRate (float rate);
    void setTempo (float bpm) noexcept { transport.tempo = bpm > 0.0f ? bpm : 120.0f; }
    void setTimeSignature (int numerator, int denominator) noexcept
    {
        transport.numerator = numerator;
        transport.denominator = denominator;
    }
    void setPpqPosition (double quarterNotes) noexcept { transport.ppqPosition = quarterNotes; }
    void setLoop (bool looping, double start, double end) noexcept
    {
        transport.looping = looping;
        transport.loopStart = start;
        transport.loopEnd = end;
    }
    void setTransport (bool playing, bool recording) noexcept
    {
        transport.playing = playing;
        transport.recording = recording;
    }
    void requestReset() noexcept { resetRequest.store (true); }
    void killAllVoices() noexcept { killRequest.store (true); }
    /** Outgoing MIDI of this block, in time order (always empty in this system). */
    const std::vector<OutgoingMidi>& takeMidiOutput() noexcept;

    //== Events =================================================================
    /** Adds events to the pending queue under the engine lock. Any thread except the audio thread. */
    void postEvents (const EngineEvent* events, int count);
    /** Queues events straight into the active queue; only on the audio thread, between blocks.
        Never allocates and never blocks. What does not fit is kept in a fixed overflow store and
        queued in a later block; with that store full too, an event replaces a kept one of the same
        target and type (the later value wins). False only when an event had to be dropped. */
    bool postEventsFromAudioThread (const EngineEvent* events, int count) noexcept;
    /** Applies one event now. Audio thread (or before processing starts). */
    bool dispatchEvent (const EngineEvent& e) noexcept;
    std::array<EventQueue, 8>& eventPool() noexcept { return pool; }
    bool hasPendingEvents() const noexcept { return pendingFlag.load (std::memory_order_acquire); }

    //== Voices and tuners ======================================================
    bool selectTuner (int selector) noexcept;
    void setTuner (int selector) noexcept { selectTuner (selector); }
    const Tuner* getTuner() const noexcept { return tuner; }
    VoiceManager* getVoiceManager() const noexcept { return voiceManager.get(); }
    /** Called by envelope units when their voice may have ended. */
    void voiceFinished (int chainId) noexcept;
    int releaseVoice (int chainId) noexcept { return voiceManager != nullptr ? voiceManager->releaseSlot (chainId) : -1; }
    int getVoicesPerNote() const noexcept { return voicesPerNote; }

    //== Reading ================================================================
    Chain* getChain (int chainId) const noexcept;
    Module* getModule (int chainId, int moduleId) const noexcept;
    const void* queryModule (int chainId, int moduleId) const;
    float getCpuLoad() const noexcept { return cpuMeter.getLoad(); }
    int getVoiceStats() const noexcept { return voiceManager != nullptr ? voiceManager->stats() : 0; }
    int getSubBlockLength() const noexcept { return subBlockLength; }
    int getControlPeriod() const noexcept { return controlPeriod; }
    float getSampleRate() const noexcept { return sampleRate; }
    const float* getSilence() const noexcept { return silence; }
    const Transport& getTransport() const noexcept { return transport; }
    bool isFirstSubBlock() const noexcept { return firstSubBlock; }

    //== Output-buffer pool =====================================================
    PooledBuffer* acquireBuffer (int moduleId, int outputIndex);
    /** Releases one module's buffer by its own record. */
    void releaseBuffer (PooledBuffer* record) noexcept;
    int getPoolSize() const noexcept { return (int) bufferPool.size(); }

    static constexpr const char* frameworkVersion = "1.8.8";

private:
    struct ModuleRef { int chainId; int moduleId; Module* module; };

    template <typename Fn> void forEachChain (Fn&& fn) const;
    template <typename Fn> void forEachChainInRebuildOrder (Fn&& fn);
    /** Merges the pending events into the active queue; unless mayWait, only when the engine
        lock is free at once. */
    void takePendingEvents (bool mayWait) noexcept;
    /** For settle(): takes in every pending event, carrying out those due at the block's start as
        they come, so that changes that arrived while no block ran never pile up. Waits for the
        engine lock. */
    void takeAllPendingEvents() noexcept;
    void takeRequests (bool beginModules) noexcept;
    void stopAllVoices() noexcept;
    /** Rebuilds the orders that are dirty; true when any chain has a feedback run. */
    bool rebuildOrders() noexcept;
    /** Time-ordered insert into the active queue without allocating. When it is full, an event
        due before the queue's last one takes that one's place, and the displaced event is kept. */
    bool queueActive (const EngineEvent& e) noexcept;
    /** Keeps an event for a later block (overflow store). False when it had to be dropped. */
    bool keepForLater (const EngineEvent& e) noexcept;
    /** Moves kept events into the active queue while they fit. Audio thread. */
    void takeKeptEvents() noexcept;
    int sizeSubBlock (int start, int remaining) noexcept;
    void applyActivity() noexcept;
    void feedHostInputs (const float* const* inputs, int start, int length) noexcept;
    void writeHostOutputs (float* const* outputs, int start, int length, bool accumulate) noexcept;
    /** Resolves and prepares a chain that is on; false when it is off (or its voice ended). */
    bool prepareChain (Chain& c, bool anyFeedback, bool isVoice) noexcept;
    void runChain (Chain& c, bool anyFeedback, bool isVoice) noexcept;
    /** Every voice chain, with the modules of a grouped kind rendered together. */
    void runVoiceChains (bool anyFeedback) noexcept;
    void switchChain (Chain& c, bool on) noexcept;
    void handleVoiceOn (const EngineEvent& e) noexcept;
    bool dispatchToChains (const EngineEvent& e) noexcept;
    static void removeRef (std::vector<ModuleRef>& list, int chainId, int moduleId);

    Chain mainChain;
    Chain outputChain;
    DynamicChainManager voiceChains { this };

    EventQueue activeQueue;
    EventQueue pendingQueue;
    EventQueue overflowQueue; // audio thread only, arrival order
    std::array<EventQueue, 8> pool;
    SpinLock engineLock;
    std::atomic<bool> pendingFlag { false };

    std::map<int, ModuleFactory> moduleTypes;
    std::map<int, VoiceManagerFactory> voiceManagerTypes;

    std::array<HostChannelRoute, kNumRoutes> inputRoutes {};
    std::array<HostChannelRoute, kNumRoutes> outputRoutes {};
    int numInputRoutes = 0;
    int numOutputRoutes = 0;

    std::unique_ptr<VoiceManager> voiceManager;
    Tuner_Standard standardTuner;
    Tuner_Standard_C5 c5Tuner;
    const Tuner* tuner = &standardTuner;

    bool active = false;
    float sampleRate = 0.0f;
    int controlPeriod = 0;
    Transport transport;
    float* silence = nullptr;
    CpuMeter cpuMeter;

    bool firstSubBlock = true;
    std::atomic<bool> resetRequest { false };
    std::atomic<bool> killRequest { false };
    bool activityDirty = false;

    std::vector<ModuleRef> beginBlockList;
    std::vector<ModuleRef> sampleRateList;
    std::vector<ModuleRef> alwaysActiveList;
    std::vector<PooledBuffer*> bufferPool;
    std::vector<int> privateKeys;
    std::vector<int> privateModules;

    int voicesPerNote = 1;
    int hostBlockLength = 0;
    int subBlockLength = 0;
    BlockCallback* blockCallback = nullptr;
    std::vector<OutgoingMidi> midiOut;
    std::vector<OutgoingMidi> midiHandedOut;
    int moduleIdCounter = 20000;
};

/** The one owning pointer to an engine. */
class AudioStreamHandle
{
public:
    AudioStreamHandle() = default;
    /** Makes a new engine (destroying any previous one). */
    bool create();
    /** Destroys the engine. */
    void reset() noexcept { stream.reset(); }
    AudioStream* get() const noexcept { return stream.get(); }
    AudioStream* operator->() const noexcept { return stream.get(); }
    explicit operator bool() const noexcept { return stream != nullptr; }
    bool createVoiceChains() { return stream != nullptr && stream->createVoiceChains(); }
    static const char* frameworkVersion() noexcept { return AudioStream::frameworkVersion; }

private:
    std::unique_ptr<AudioStream> stream;
};

/** Registers the engine's own unit generators by type id. */
void registerUnitGenerators (AudioStream& engine);
