/*
 * Renders audio blocks by running modules held in a main chain, voice chains and an output chain.
 * Other threads post events to a pending queue under a spin lock, while audio-thread events go
 * straight to the active queue, with an overflow store behind it. The process call cuts a host
 * block at event times, and for each piece carries out due events, renews activity and module
 * orders, then runs main, voices and output. Changed connections only set dirty flags, acted on
 * before the next piece renders. Modules share reference-counted buffers from a pool that must
 * outlive them.
 */
#include "engine/voice/mox_audiostream.h"
#include "engine/module/mox_module.h"

#include <algorithm>
#include <thread>

//==============================================================================
void CpuMeter::start (float sampleRate, int numSamples) noexcept
{
    rate = sampleRate;
    length = numSamples;
    startTime = std::chrono::steady_clock::now();
}

void CpuMeter::stop() noexcept
{
    // An empty block or a rate of 0 leaves no duration to compare with, so nothing is recorded.
    if (length <= 0 || ! (rate > 0.0f))
        return;

    const auto elapsed = std::chrono::steady_clock::now() - startTime;
    const float micros = (float) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count() * 0.001f;
    // Percent of the time the block lasts when played. 256 samples at 48000 Hz last about 5333
    // microseconds; a run of 533.3 gives 533.3 * 0.0001 * 187.5 = 10.
    const float load = micros * 0.0001f * (rate / (float) length);

    // While the history fills up, count is also the next free place, and the mean covers only the
    // entries made so far. Once it is full, index wraps to 0 and the oldest entry is overwritten.
    if (count < (int) history.size())
    {
        index = count;
        history[(size_t) count++] = load;
    }
    else
    {
        index = (index + 1) % (int) history.size();
        history[(size_t) index] = load;
    }

    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += history[(size_t) i];
    meanLoad.store (sum / (float) count, std::memory_order_relaxed);
}

void SpinLock::lock() noexcept
{
    // Yields between attempts, so a waiting thread gives the holder a chance to run and unlock.
    while (! tryLock())
        std::this_thread::yield();
}

//==============================================================================
AudioStream::AudioStream()
{
    mainChain.setup (this, kChainMain);
    outputChain.setup (this, kChainOutput);
    mainChain.switchOn (true);
    outputChain.switchOn (true);

    // These reservations are hard limits, because addNoAlloc and keepForLater compare with the
    // capacity and never grow the lists. The pending queue, filled with add, may grow.
    activeQueue.events.reserve (kActiveQueueCapacity);
    overflowQueue.events.reserve (kOverflowCapacity);

    silence = static_cast<float*> (mox::alignedAlloc (sizeof (float) * mox::kBlockSize));
    mox::blockFill (silence, 0.0f, mox::kBlockSize);

    beginBlockList.reserve (mox::kMaxModulesPerChain);
    sampleRateList.reserve (mox::kMaxModulesPerChain);
    alwaysActiveList.reserve (64);
    bufferPool.reserve (1024);

    registerUnitGenerators (*this);
    registerVoiceManagerType (1, [] { return static_cast<VoiceManager*> (new VoiceManager_Unmanaged()); });
    registerVoiceManagerType (0, [] { return static_cast<VoiceManager*> (new VoiceManager_PolyphonicID()); });

    midiOut.reserve (256);
    midiHandedOut.reserve (256);
}

AudioStream::~AudioStream()
{
    // modules hand their buffers back to the pool, so they go before it
    voiceChains.destroyChains();
    outputChain.deleteAllModules();
    mainChain.deleteAllModules();
    voiceManager.reset();

    for (auto* record : bufferPool)
    {
        mox::alignedFree (record->data);
        delete record;
    }
    bufferPool.clear();
    mox::alignedFree (silence);
}

//==============================================================================
void AudioStream::registerModuleType (int typeId, ModuleFactory factory)
{
    // emplace keeps the first factory registered for an id; a later registration under the same id
    // has no effect.
    moduleTypes.emplace (typeId, std::move (factory));
}

void AudioStream::registerVoiceManagerType (int typeId, VoiceManagerFactory factory)
{
    voiceManagerTypes.emplace (typeId, std::move (factory));
}

Chain* AudioStream::getChain (int chainId) const noexcept
{
    switch (chainId)
    {
        case kChainMain: return const_cast<Chain*> (&mainChain);
        case kChainOutput: return const_cast<Chain*> (&outputChain);
        default: return voiceChains.chain (chainId);
    }
}

template <typename Fn>
void AudioStream::forEachChain (Fn&& fn) const
{
    // Main and output always exist and are dereferenced directly, while a voice chain may be
    // absent and is tested first.
    fn (*getChain (kChainMain));
    for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
        if (Chain* v = getChain (c))
            fn (*v);
    fn (*getChain (kChainOutput));
}

Module* AudioStream::getModule (int chainId, int moduleId) const noexcept
{
    const Chain* c = getChain (chainId);
    return c != nullptr ? c->getModule (moduleId) : nullptr;
}

const void* AudioStream::queryModule (int chainId, int moduleId) const
{
    Module* m = getModule (chainId, moduleId);
    return m != nullptr ? m->query() : nullptr;
}

int AudioStream::createModule (int typeId, int chainId, int moduleId)
{
    // -1 asks for a fresh id. The counter is never turned back, so a removed module's id is not
    // handed out again this way, and an id chosen by the caller does not move the counter.
    if (moduleId == -1)
        moduleId = ++moduleIdCounter;
    if (moduleId < 0 || moduleId >= mox::kMaxModulesPerChain)
        return -1;

    if (chainId == kChainAllVoices)
    {
        // Gives every existing voice chain its own module under the same id. The first failure
        // ends the loop with -1, and modules already made in earlier voices stay.
        for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
            if (getChain (c) != nullptr && ! createModuleInChain (typeId, c, moduleId))
                return -1;
        return moduleId;
    }

    return createModuleInChain (typeId, chainId, moduleId) ? moduleId : -1;
}

bool AudioStream::createModuleInChain (int typeId, int chainId, int moduleId)
{
    auto factory = moduleTypes.find (typeId);
    Chain* chain = getChain (chainId);
    // An unknown type, a missing chain and an id already taken are all refused before the factory
    // runs, so there is nothing to undo.
    if (factory == moduleTypes.end() || chain == nullptr || chain->getModule (moduleId) != nullptr)
        return false;

    Module* m = factory->second();
    if (m == nullptr)
        return false;

    // The chain takes over the module only when both steps succeed; until then this method owns it
    // and deletes it on failure.
    if (! m->init (this, chainId, moduleId) || ! chain->addModule (m, moduleId))
    {
        delete m;
        return false;
    }

    // The lists filled below hold plain pointers next to the ids, so removeModule has to take the
    // entries out again when the module goes.
    const ModuleRef ref { chainId, moduleId, m };
    if (m->wantsBeginBlock)
        beginBlockList.push_back (ref);
    if (m->wantsSampleRate)
    {
        sampleRateList.push_back (ref);
        // A module made before a rate is known gets it later, when setSampleRate walks the list.
        if (sampleRate > 0.0f)
            m->setSampleRate (sampleRate);
    }
    if (m->alwaysActive)
    {
        alwaysActiveList.push_back (ref);
        activityDirty = true;
    }
    return true;
}

void AudioStream::configureModule (int chainId, int moduleId, const int* args)
{
    // A voice chain without this module is passed over silently.
    if (chainId == kChainAllVoices)
    {
        for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
            if (Module* m = getModule (c, moduleId))
                m->configure (args);
        return;
    }
    if (Module* m = getModule (chainId, moduleId))
        m->configure (args);
}

void AudioStream::removeRef (std::vector<ModuleRef>& list, int chainId, int moduleId)
{
    list.erase (std::remove_if (list.begin(), list.end(),
                                [=] (const ModuleRef& r) { return r.chainId == chainId && r.moduleId == moduleId; }),
                list.end());
}

bool AudioStream::removeModule (int chainId, int moduleId)
{
    Chain* chain = getChain (chainId);
    if (chain == nullptr || chain->getModule (moduleId) == nullptr)
        return false;

    // The three lists go first: a stale entry would make the next block or rate change call a
    // module that the chain no longer has.
    removeRef (beginBlockList, chainId, moduleId);
    removeRef (sampleRateList, chainId, moduleId);
    removeRef (alwaysActiveList, chainId, moduleId);

    // Inputs in other chains may read from this module too, so every chain is searched. Each hit
    // is turned to silence and loses its source pointer, and needsResolve has its module look at
    // its inputs afresh.
    forEachChain ([=] (Chain& c) {
        for (int i = 0; i < c.getNumModules(); ++i)
        {
            Module* m = c.getListModule (i);
            for (int k = 0; k < m->getNumInputs(); ++k)
            {
                auto& in = m->inputs[k];
                if (in.sourceChainId == chainId && in.sourceModuleId == moduleId)
                {
                    in.sourceChainId = in.sourceModuleId = in.sourceOutput = 0;
                    in.source = nullptr;
                    in.binding = ModuleInput::Binding::Silence;
                    m->inputs.needsResolve = true;
                }
            }
        }
    });

    // Modules that ran only to feed the removed one may not be needed any more.
    activityDirty = true;
    return chain->removeModule (moduleId);
}

bool AudioStream::removeModules (const std::vector<std::pair<int, int>>& moduleAndChainIds)
{
    // The pairs hold the module id first, the reverse of removeModule's argument order. The first
    // failure stops the walk, with the earlier removals already done.
    for (const auto& [moduleId, chainId] : moduleAndChainIds)
    {
        if (chainId == kChainAllVoices)
        {
            for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
                if (getChain (c) != nullptr && ! removeModule (c, moduleId))
                    return false;
        }
        else if (! removeModule (chainId, moduleId))
            return false;
    }
    return true;
}

//==============================================================================
bool AudioStream::connectInChain (int dstChain, int dstModule, int dstInput, int srcChain, int srcModule, int srcOutput)
{
    Chain* chain = getChain (dstChain);
    Module* dst = chain != nullptr ? chain->getModule (dstModule) : nullptr;
    if (dst == nullptr || dstInput < 0 || dstInput >= dst->getNumInputs())
        return false;

    // As a source, "all voices" means the destination's own chain. One event can so wire a module
    // in every voice to its neighbour in that same voice.
    if (srcChain == kChainAllVoices)
        srcChain = dstChain;

    auto& in = dst->inputs[dstInput];
    // Repeating an existing connection succeeds without dirtying anything, which spares a new
    // sort.
    if (in.sourceChainId == srcChain && in.sourceModuleId == srcModule && in.sourceOutput == srcOutput)
        return true;

    // Read before setInput, which replaces the source ids this lookup depends on.
    Module* oldSource = in.sourceChainId != 0 ? getModule (in.sourceChainId, in.sourceModuleId) : nullptr;
    const bool oldWasActive = oldSource != nullptr && oldSource->active;

    if (! dst->setInput (dstInput, srcChain, srcModule, srcOutput))
        return false;

    // A pass that is already due covers this change as well, and an inactive destination makes no
    // demand on its source, so no further marks are needed.
    if (activityDirty || ! dst->active)
        return true;

    Module* newSource = srcChain != 0 ? getModule (srcChain, srcModule) : nullptr;

    // The old source may have just lost its last reader, which only a full activity pass can find
    // out.
    if (oldSource != nullptr && oldWasActive)
        activityDirty = true;

    // Here the old source gives no cause for an activity pass, yet the module order may still
    // depend on the new connection, so the source's chain and the destination's are both marked
    // for sorting.
    if ((oldSource != nullptr && ! oldWasActive) || (oldSource == nullptr && (newSource == nullptr || newSource->active)))
    {
        if (Chain* sc = getChain (srcChain))
            sc->orderDirty = true;
        chain->orderDirty = true;
    }

    // a new source that nothing needed yet has to be switched on
    if (newSource != nullptr && ! newSource->active)
        activityDirty = true;

    return true;
}

bool AudioStream::connect (int srcChain, int srcModule, int srcOutput, int dstChain, int dstModule, int dstInput)
{
    if (dstChain != kChainAllVoices)
        return connectInChain (dstChain, dstModule, dstInput, srcChain, srcModule, srcOutput);

    // Stays false when there is no voice chain at all. A voice that refuses the connection ends
    // the loop, while voices before it keep theirs.
    bool any = false;
    for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
    {
        if (getChain (c) == nullptr)
            continue;
        if (! connectInChain (c, dstModule, dstInput, srcChain, srcModule, srcOutput))
            return false;
        any = true;
    }
    return any;
}

//==============================================================================
void AudioStream::addPrivateBuffer (int moduleId) { privateKeys.push_back (moduleId); }
// Modules listed here get a buffer of their own for every output, those in privateKeys only for
// output 0.
void AudioStream::addPrivateBuffers (int moduleId) { privateModules.push_back (moduleId); }

PooledBuffer* AudioStream::acquireBuffer (int moduleId, int outputIndex)
{
    // Shared buffers are keyed by module id and output index, not by chain. Module 12 in two
    // voices therefore uses one buffer for output 0, with a count of 2, and the voice that runs
    // later overwrites it. A private output skips the search and gets a new record each time.
    const bool isPrivate = (outputIndex == 0 && std::find (privateKeys.begin(), privateKeys.end(), moduleId) != privateKeys.end())
                           || std::find (privateModules.begin(), privateModules.end(), moduleId) != privateModules.end();

    if (! isPrivate)
        for (auto* record : bufferPool)
            if (record->moduleId == moduleId && record->outputIndex == outputIndex)
            {
                ++record->refCount;
                return record;
            }

    // Always a full 256 floats, the longest sub-block, so no module needs a new buffer when the
    // length changes.
    auto* data = static_cast<float*> (mox::alignedAlloc (sizeof (float) * mox::kBlockSize));
    if (data == nullptr)
        return nullptr;
    mox::blockFill (data, 0.0f, mox::kBlockSize);

    auto* record = new PooledBuffer { moduleId, outputIndex, data, 1 };
    bufferPool.push_back (record);
    return record;
}

void AudioStream::releaseBuffer (PooledBuffer* record) noexcept
{
    auto it = std::find (bufferPool.begin(), bufferPool.end(), record);
    // An unknown record is left alone: the first test ends the condition before the pointer is
    // followed. The memory goes only with the last user.
    if (it == bufferPool.end() || --record->refCount > 0)
        return;
    mox::alignedFree (record->data);
    delete record;
    bufferPool.erase (it);
}

//==============================================================================
bool AudioStream::setupInputRoutes()
{
    // All routes return to their defaults, so this has to run before the calls that set them.
    inputRoutes = {};
    numInputRoutes = kNumRoutes;
    return true;
}

bool AudioStream::setupOutputRoutes()
{
    outputRoutes = {};
    numOutputRoutes = kNumRoutes;
    return true;
}

void AudioStream::setInputRoute (int route, int moduleId)
{
    if (route >= 0 && route < numInputRoutes)
        inputRoutes[(size_t) route].moduleId = moduleId;
}

void AudioStream::setOutputRoute (int route, int moduleId)
{
    if (route >= 0 && route < numOutputRoutes)
        outputRoutes[(size_t) route].moduleId = moduleId;
    // The modules behind the output routes are starting points of the activity pass, so a
    // different module calls for a new one. Input routes play no part in that pass.
    activityDirty = true;
}

void AudioStream::setInputRouteActive (int route, bool a)
{
    if (route >= 0 && route < numInputRoutes)
        inputRoutes[(size_t) route].active = a;
}

void AudioStream::setOutputRouteActive (int route, bool a)
{
    // No activity pass is needed: applyActivity ignores this flag, so the module behind a muted
    // route keeps running and its signal is merely not written.
    if (route >= 0 && route < numOutputRoutes)
        outputRoutes[(size_t) route].active = a;
}

void AudioStream::createVoiceManager()
{
    voiceManager.reset();
    auto it = voiceManagerTypes.find (1);
    if (it != voiceManagerTypes.end())
        voiceManager.reset (it->second());
}

bool AudioStream::createVoiceChains()
{
    if (! voiceChains.createChains())
        return false;
    // Slots are set up only for a manager that exists by now, so the voice manager has to be
    // created before the voice chains.
    if (voiceManager != nullptr)
        voiceManager->initSlots();
    return true;
}

void AudioStream::addOrderSource (int chainId, int sourceChainId)
{
    if (Chain* c = getChain (chainId))
        c->addOrderSource (sourceChainId);
}

bool AudioStream::createVoiceManagerOfType (int typeId)
{
    // The old manager goes before the lookup; an unknown type therefore leaves the engine with
    // none.
    voiceManager.reset();
    auto it = voiceManagerTypes.find (typeId);
    if (it == voiceManagerTypes.end())
        return false;
    voiceManager.reset (it->second());
    return voiceManager != nullptr;
}

//==============================================================================
void AudioStream::setSampleRate (float rate)
{
    // NaN fails the range test as well. A refused rate keeps the former one, and an unchanged rate
    // spares the modules a new set-up.
    if (! mox::isSupportedSampleRate (rate) || mox::rateEqual (rate, sampleRate))
        return;
    sampleRate = rate;
    // The number of whole samples in 0.4 ms: 48000 Hz gives 19.2, cut to 19.
    controlPeriod = (int) (rate * 0.0004f);
    for (const auto& ref : sampleRateList)
        ref.module->setSampleRate (rate);
}

bool AudioStream::selectTuner (int selector) noexcept
{
    switch (selector)
    {
        case 0: tuner = &standardTuner; return true;
        case 1: tuner = &c5Tuner; return true;
        default: return false; // keeps the current tuner
    }
}

//==============================================================================
void AudioStream::postEvents (const EngineEvent* events, int count)
{
    if (count <= 0)
        return;
    engineLock.lock();
    for (int i = 0; i < count; ++i)
        pendingQueue.add (events[i]);
    // Set while the lock is held. The audio side clears the flag under the same lock, so it cannot
    // wipe out the mark of events that have just come in.
    pendingFlag.store (true, std::memory_order_release);
    engineLock.unlock();
}

bool AudioStream::postEventsFromAudioThread (const EngineEvent* events, int count) noexcept
{
    takeKeptEvents();
    bool all = true;
    for (int i = 0; i < count; ++i)
    {
        // Behind events kept earlier, so that a later change never overtakes an earlier one.
        if (overflowQueue.empty() && queueActive (events[i]))
            continue;
        // keepForLater stands before all, so that each event is still tried after one has failed.
        all = keepForLater (events[i]) && all;
    }
    return all;
}

bool AudioStream::queueActive (const EngineEvent& e) noexcept
{
    if (activeQueue.addNoAlloc (e))
        return true;
    auto& events = activeQueue.events;
    // Only unread events may give way: with the read index at the end, the last one has already
    // been carried out. An event that is not earlier than the last is left to the caller, which
    // keeps it elsewhere or tries again later.
    if ((int) events.size() <= activeQueue.readIndex || e.time >= events.back().time)
        return false;
    // Full of later events: the latest one waits in the overflow store instead.
    if (! keepForLater (events.back()))
        return false;
    // With the queue full and its last event at 400, an event at 100 sends the 400 one to the
    // overflow store and takes the room freed here.
    events.pop_back();
    return activeQueue.addNoAlloc (e);
}

bool AudioStream::keepForLater (const EngineEvent& e) noexcept
{
    auto& kept = overflowQueue.events;
    if (kept.size() < kept.capacity())
    {
        kept.push_back (e);
        return true;
    }
    // With the store full, a newer event replaces the latest kept one of the same type, target and
    // input, so the last setting wins without more room. Without such a match the result is false
    // and the event is not kept.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->type == e.type && it->chainId == e.chainId && it->moduleId == e.moduleId
            && it->voiceKey == e.voiceKey && it->voiceFrom == e.voiceFrom && it->voiceTo == e.voiceTo
            && it->destInput == e.destInput)
        {
            *it = e;
            return true;
        }
    return false;
}

void AudioStream::takeKeptEvents() noexcept
{
    auto& kept = overflowQueue.events;
    if (kept.empty())
        return;
    // Moves from the front while there is room, so the events leave in the order they were kept.
    std::size_t taken = 0;
    while (taken < kept.size() && activeQueue.addNoAlloc (kept[taken]))
        ++taken;
    // Kept events due before the queue's last one swap places with it.
    for (std::size_t i = taken; i < kept.size(); ++i)
    {
        auto& events = activeQueue.events;
        if ((int) events.size() <= activeQueue.readIndex || kept[i].time >= events.back().time)
            continue;
        // With the active queue full up to time 900 and a kept event at 50, the two change places.
        // The pop frees exactly the room that the following insert needs.
        const EngineEvent later = events.back();
        events.pop_back();
        activeQueue.addNoAlloc (kept[i]);
        kept[i] = later;
    }
    // Only the moved front part is dropped; events swapped in during the loop sit behind it and
    // stay.
    kept.erase (kept.begin(), kept.begin() + (std::ptrdiff_t) taken);
}

void AudioStream::takePendingEvents (bool mayWait) noexcept
{
    // process passes false, because the audio thread must not stall behind a sender; settle passes
    // true and waits its turn.
    if (mayWait)
        engineLock.lock();
    else if (! engineLock.tryLock())
        return; // a sender is posting: take them next block

    auto& pending = pendingQueue.events;
    int i = pendingQueue.readIndex;
    // Stops at the first event that finds no place, so no later one overtakes it. The read index
    // then marks how many to drop.
    for (; i < (int) pending.size(); ++i)
        if (! queueActive (pending[(size_t) i]))
            break;
    pendingQueue.readIndex = i;
    pendingQueue.compact();
    // The flag stays up while events remain, which makes the next block come back for them.
    if (pendingQueue.empty())
        pendingFlag.store (false, std::memory_order_release);
    engineLock.unlock();
}

void AudioStream::takeAllPendingEvents() noexcept
{
    auto& events = activeQueue.events;
    // A reference, so the index that compact sets back to 0 is the one the loops here read.
    int& next = activeQueue.readIndex;
    // The events due at the block's start are carried out, and the room they took is freed.
    const auto carryOutDue = [&] {
        while (next < (int) events.size() && events[(size_t) next].time <= 0)
            dispatchEvent (events[(size_t) next++]);
        activeQueue.compact();
    };

    // Events already in the active queue are older than the pending ones and go first, which also
    // makes room.
    carryOutDue();
    if (! pendingFlag.load (std::memory_order_acquire))
        return;

    // One pass over the pending events, however many came in while no block ran: the active
    // queue holds one block's worth, and what is due is carried out whenever it fills.
    engineLock.lock();
    auto& pending = pendingQueue.events;
    int i = pendingQueue.readIndex;
    while (i < (int) pending.size())
    {
        if (activeQueue.addNoAlloc (pending[(size_t) i]))
        {
            ++i;
            continue;
        }
        // The size shows whether anything was carried out: if it has not shrunk, no room was
        // gained and another attempt would loop forever.
        const auto queued = events.size();
        carryOutDue();
        if (events.size() == queued)
            break; // full of events due later in the block: the rest waits for the blocks
    }
    pendingQueue.readIndex = i;
    pendingQueue.compact();
    if (pendingQueue.empty())
        pendingFlag.store (false, std::memory_order_release);
    engineLock.unlock();

    // The events that went in last have not been through the loop's own call, so those due at 0
    // are carried out here.
    carryOutDue();
}

// Carries out the events due at s and returns the length to render from there. For n = 600 and one
// event at 100, the calls give 100, then 156 up to the grid line at 256, then 256 and 88.
int AudioStream::sizeSubBlock (int s, int n) noexcept
{
    auto& events = activeQueue.events;
    int& next = activeQueue.readIndex;
    const int count = (int) events.size();

    // sub-blocks keep to the 256-sample grid, so a cut only splits the grid cell it falls in
    int d = std::min (mox::kBlockSize - s % mox::kBlockSize, n - s);
    if (next < count && events[(size_t) next].time > s && events[(size_t) next].time < s + d)
        d = events[(size_t) next].time - s;

    // Late events, with a time before s, are carried out as well, so nothing stays stuck at the
    // head of the queue.
    while (next < count && events[(size_t) next].time <= s)
        dispatchEvent (events[(size_t) next++]);

    // The next event lies after s by now, so the cut leaves at least one sample and the loop in
    // process always advances.
    if (next < count && events[(size_t) next].time < s + d)
        d = events[(size_t) next].time - s;

    return d;
}

bool AudioStream::dispatchEvent (const EngineEvent& e) noexcept
{
    switch (e.type)
    {
        case EngineEventType::Connect:
            return connect (e.sourceChainId, e.sourceModuleId, e.sourceOutput, e.chainId, e.moduleId, e.destInput);

        case EngineEventType::RebuildOrder:
            forEachChain ([] (Chain& c) { c.orderDirty = true; });
            return true;

        case EngineEventType::SetVoicesPerNote:
            // The upper bound matters beyond the manager: handleVoiceOn asks for at most this many
            // pairs and stores them in an array of kMaxSlots.
            voicesPerNote = std::clamp (e.intValue, 1, VoiceManager::kMaxSlots);
            if (voiceManager != nullptr)
                voiceManager->setVoicesPerNote (voicesPerNote);
            return true;

        case EngineEventType::VoiceOn:
            handleVoiceOn (e);
            return true;

        case EngineEventType::SetVoiceLimit:
            if (voiceManager != nullptr)
                voiceManager->setLimit (e.intValue);
            return true;

        case EngineEventType::SelectTuner:
            return selectTuner (e.intValue);

        // Types not handled above are meant for modules and travel on by chain id.
        default:
            return dispatchToChains (e);
    }
}

bool AudioStream::dispatchToChains (const EngineEvent& e) noexcept
{
    switch (e.chainId)
    {
        // An event without a target counts as carried out.
        case kChainNone:
            return true;

        case kChainVoiceKey:
        {
            if (voiceManager == nullptr)
                return false;
            int chains[VoiceManager::kMaxSlots];
            const int found = voiceManager->findVoices (e.voiceKey, chains);
            for (int i = 0; i < found; ++i)
            {
                // Voice indices start at 0 for the first voice chain, and the end of the range is
                // exclusive: from 2 to 4 reaches voices 2 and 3.
                const int voiceIndex = chains[i] - kChainFirstVoice;
                if (voiceIndex < e.voiceFrom || voiceIndex >= e.voiceTo)
                    continue;
                Chain* c = getChain (chains[i]);
                if (c == nullptr || ! c->handleEvent (e))
                    return false;
            }
            return true;
        }

        case kChainAllVoices:
            // A missing voice chain counts as a failure here, whereas connect passes over it.
            for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
            {
                Chain* v = getChain (c);
                if (v == nullptr || ! v->handleEvent (e))
                    return false;
            }
            return true;

        default:
        {
            Chain* c = getChain (e.chainId);
            return c != nullptr && c->handleEvent (e);
        }
    }
}

void AudioStream::handleVoiceOn (const EngineEvent& e) noexcept
{
    if (voiceManager == nullptr)
        return;
    VoiceAllocation pairs[VoiceManager::kMaxSlots];
    const int count = std::min (voiceManager->getLimit(), voicesPerNote);
    // May give fewer pairs than asked for, so only the first made entries are read.
    const int made = voiceManager->allocate (e.intValue, e.voiceKey, count, pairs);
    for (int i = 0; i < made; ++i)
        if (Chain* c = getChain (pairs[i].chainId))
        {
            c->switchOn (true);
            c->voiceSubIndex = pairs[i].subIndex;
        }
}

void AudioStream::voiceFinished (int chainId) noexcept
{
    Chain* c = isVoiceChainId (chainId) ? getChain (chainId) : nullptr;
    // A call for a chain that is no voice, or whose voice still sounds, changes nothing, so
    // modules may report their end one by one.
    if (c == nullptr || c->isVoiceSounding())
        return;
    // The slot is freed and the chain switched off together, so the manager and the chains agree
    // on which voices are in use.
    if (voiceManager != nullptr)
        voiceManager->freeSlot (chainId);
    c->switchOn (false);
}

//==============================================================================
void AudioStream::applyActivity() noexcept
{
    activityDirty = false;
    // Works in three rounds over all chains: clear the marks, mark from the output routes and the
    // always-active modules, then apply. Sources may sit in other chains, so applying has to wait
    // until every mark is final.
    forEachChain ([] (Chain& c) { c.clearActiveAll(); });

    for (int r = 0; r < numOutputRoutes; ++r)
        if (Module* m = outputChain.getModule (outputRoutes[(size_t) r].moduleId))
            m->markActive();

    for (const auto& ref : alwaysActiveList)
        if (! ref.module->active)
            ref.module->markActive();

    forEachChain ([] (Chain& c) { c.applyActiveAll(); });
}

void AudioStream::feedHostInputs (const float* const* inputs, int start, int length) noexcept
{
    for (int r = 0; r < numInputRoutes; ++r)
    {
        const auto& route = inputRoutes[(size_t) r];
        Module* m = mainChain.getModule (route.moduleId);
        // Host samples go directly into the routed module's first output buffer, so a module
        // without outputs cannot serve as an input.
        if (m == nullptr || m->getNumOutputs() < 1)
            continue;
        float* dst = m->outputs[0].buffer;
        // What the host hands in is made safe before any unit keeps it: one NaN or infinity in a
        // delay line or a feedback path would otherwise stay there for good.
        if (route.active && inputs != nullptr && inputs[r] != nullptr)
            mox::copyFiniteInput (dst, inputs[r] + start, length);
        else
            mox::blockFill (dst, 0.0f, length);
    }
}

void AudioStream::writeHostOutputs (float* const* outputs, int start, int length, bool accumulate) noexcept
{
    for (int r = 0; r < numOutputRoutes; ++r)
    {
        const auto& route = outputRoutes[(size_t) r];
        // An inactive route leaves the host's channel as it is, even when not accumulating.
        if (! route.active || outputs == nullptr || outputs[r] == nullptr)
            continue;
        float* dst = outputs[r] + start;
        Module* m = outputChain.getModule (route.moduleId);
        const ModuleOutput* o = (m != nullptr && m->getNumOutputs() > 0) ? &m->outputs[0] : nullptr;

        // A missing module or an output marked zero counts as silence: there is nothing to add,
        // but a channel that is to be replaced must still be cleared.
        if (o == nullptr || o->zero)
        {
            if (! accumulate)
                mox::blockFill (dst, 0.0f, length);
        }
        else if (o->isStatic)
        {
            // For a static output the first sample stands for the whole sub-block, so the rest of
            // the buffer is not read.
            const float v = o->buffer[0];
            if (accumulate)
                for (int i = 0; i < length; ++i) dst[i] += v;
            else
                mox::blockFill (dst, v, length);
        }
        else if (accumulate)
        {
            for (int i = 0; i < length; ++i)
                dst[i] += o->buffer[i];
        }
        else
        {
            mox::blockCopy (dst, o->buffer, sizeof (float) * (size_t) length);
        }
    }
}

bool AudioStream::prepareChain (Chain& c, bool anyFeedback, bool isVoice) noexcept
{
    if (! c.isOn())
        return false;
    // One chain with feedback anywhere puts all chains on this form, since anyFeedback is gathered
    // over the whole engine.
    if (anyFeedback)
        c.prepareModules();
    else
        c.prepareModulesPlain();
    return ! isVoice || c.isOn(); // a voice may end while its modules prepare
}

void AudioStream::runChain (Chain& c, bool anyFeedback, bool isVoice) noexcept
{
    if (prepareChain (c, anyFeedback, isVoice))
        c.processBlock (subBlockLength);
}

void AudioStream::runVoiceChains (bool anyFeedback) noexcept
{
    // The voices are independent of one another, so a module kind that renders best grouped runs
    // for every voice at once: each voice's chain up to that module, the group, then the rest.
    // Voices share the buffers of a module id, so a grouped module keeps its inputs when its
    // chain reaches it and hands its outputs over just before the rest of its chain runs.
    constexpr int maxVoices = kChainLastVoice - kChainFirstVoice + 1;
    Chain* split[maxVoices];
    int at[maxVoices];
    Module* group[maxVoices];
    int numSplit = 0;
    for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
    {
        Chain* v = getChain (c);
        if (v == nullptr || ! prepareChain (*v, anyFeedback, true))
            continue;
        const int pos = v->groupPosition();
        // Without a module to group, the chain runs through in one go.
        if (pos < 0)
        {
            v->processBlock (subBlockLength);
            continue;
        }
        v->processRange (0, pos, subBlockLength);
        // Has to happen before the next voice runs, which overwrites the buffers these inputs read
        // from.
        v->getOrderModule (pos)->holdInputs (subBlockLength);
        split[numSplit] = v;
        at[numSplit] = pos;
        group[numSplit] = v->getOrderModule (pos);
        ++numSplit;
    }

    // Groups of one kind, in the order the voices come.
    bool done[maxVoices] {};
    for (int i = 0; i < numSplit; ++i)
    {
        if (done[i])
            continue;
        Module* members[maxVoices];
        int count = 0;
        // Starts at i itself, so a group has at least one member. Kinds 1, 2, 1 give one group of
        // the first and third voice and one of the second.
        for (int j = i; j < numSplit; ++j)
            if (! done[j] && group[j]->groupKind == group[i]->groupKind)
            {
                members[count++] = group[j];
                done[j] = true;
            }
        members[0]->processGroup (members, count, subBlockLength);
    }

    for (int i = 0; i < numSplit; ++i)
    {
        group[i]->deliverOutputs (subBlockLength);
        // Starts one past the grouped module, which has already been rendered.
        split[i]->processRange (at[i] + 1, split[i]->getOrderCount(), subBlockLength);
    }
}

void AudioStream::process (const float* const* inputs, float* const* outputs, int n, bool accumulate) noexcept
{
    // Kept for later steps too: the end of this block and takeMidiOutput both shift times by it. A
    // negative n counts as 0.
    hostBlockLength = std::max (n, 0);
    cpuMeter.start (sampleRate, n);

    // Kept events are older than the pending ones, so they get the free room first.
    takeKeptEvents();
    if (pendingFlag.load (std::memory_order_acquire))
        takePendingEvents (false);

    // While inactive, the outputs are not written, and the events gathered above wait with their
    // times unchanged.
    if (! active)
    {
        cpuMeter.stop();
        return;
    }

    takeRequests (true);

    for (int s = 0; s < n;)
    {
        // Comes first in the loop because the events it carries out may change connections, which
        // the activity pass and the sort below must see before rendering.
        subBlockLength = sizeSubBlock (s, n);

        if (activityDirty)
            applyActivity();

        feedHostInputs (inputs, s, subBlockLength);

        const bool anyFeedback = rebuildOrders();

        if (blockCallback != nullptr)
            blockCallback->subBlock (s, subBlockLength);

        runChain (mainChain, anyFeedback, false);
        runVoiceChains (anyFeedback);
        runChain (outputChain, anyFeedback, false);

        writeHostOutputs (outputs, s, subBlockLength, accumulate);
        s += subBlockLength;
        firstSubBlock = false;
    }

    // Read events are dropped before the times move. An event left at 700 after a block of 512 is
    // then due at 188 in the next.
    activeQueue.compact();
    activeQueue.rebaseTimes (hostBlockLength);
    // Kept events meant for this block are late now: they go first in the next one.
    for (auto& e : overflowQueue.events)
        e.time = std::max (0, e.time - hostBlockLength);
    cpuMeter.stop();
}

bool AudioStream::rebuildOrders() noexcept
{
    bool anyFeedback = false;
    forEachChainInRebuildOrder ([&anyFeedback] (Chain& c) {
        // Called before the flag is combined, so every chain is brought up to date even after one
        // with feedback has been found.
        c.rebuildOrder();
        anyFeedback = anyFeedback || c.hasFeedback;
    });
    return anyFeedback;
}

void AudioStream::takeRequests (bool beginModules) noexcept
{
    // A block's start and a load's hand-over (settle) both take the requests here, in this
    // order: the reset of every chain, the modules' start of block (a block only), the stop of
    // every voice.
    if (resetRequest.exchange (false))
        forEachChain ([] (Chain& c) { c.resetAll (false); });

    // settle passes false, because the block that follows makes these calls itself.
    if (beginModules)
        for (const auto& ref : beginBlockList)
            ref.module->beginBlock();

    // exchange takes a request exactly once; one raised after this point stays set for the next
    // call.
    if (killRequest.exchange (false))
        stopAllVoices();
}

void AudioStream::stopAllVoices() noexcept
{
    for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
    {
        Chain* v = getChain (c);
        // Chains already off are skipped. Unlike voiceFinished, this does not ask whether a voice
        // still sounds.
        if (v == nullptr || ! v->isOn())
            continue;
        if (voiceManager != nullptr)
            voiceManager->freeSlot (c);
        v->switchOn (false);
    }
}

void AudioStream::settle() noexcept
{
    // The same steps, in the same order, as the start of the next block, up to its first sample:
    // that block then renders as if it had done them itself.
    takeKeptEvents();
    // Mirrors what process does while inactive: events move up but are not carried out.
    if (! active)
    {
        if (pendingFlag.load (std::memory_order_acquire))
            takePendingEvents (true);
        return;
    }

    takeRequests (false);

    takeAllPendingEvents();

    if (activityDirty)
        applyActivity();
    const bool anyFeedback = rebuildOrders();
    // Chains that are off choose theirs when they come on, as in a block.
    forEachChain ([anyFeedback] (Chain& c) {
        if (c.isOn())
            c.bindInputs (anyFeedback);
    });
}

template <typename Fn>
void AudioStream::forEachChainInRebuildOrder (Fn&& fn)
{
    // Visits the output chain before the voices, whereas forEachChain visits it last.
    fn (mainChain);
    fn (outputChain);
    for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
        if (Chain* v = getChain (c))
            fn (*v);
}

const std::vector<OutgoingMidi>& AudioStream::takeMidiOutput() noexcept
{
    // insertion sort: stable and allocation-free
    for (size_t i = 1; i < midiOut.size(); ++i)
        for (size_t j = i; j > 0 && midiOut[j - 1].time > midiOut[j].time; --j)
            std::swap (midiOut[j - 1], midiOut[j]);

    // With a block of 512, a message at 100 is handed out and one at 600 stays with time 88. The
    // list returned is reused, so its contents hold only until the next call.
    midiHandedOut.clear();
    size_t keep = 0;
    for (auto& m : midiOut)
    {
        if (m.time < hostBlockLength)
            midiHandedOut.push_back (m);
        else
        {
            m.time -= hostBlockLength;
            // keep never passes the element being read, so moving the rest forward in place
            // overwrites nothing still needed.
            midiOut[keep++] = m;
        }
    }
    midiOut.resize (keep);
    return midiHandedOut;
}

//==============================================================================
bool AudioStreamHandle::create()
{
    // On a repeated call the new stream is built first and the former one is destroyed by the
    // assignment, so pointers to the former must not be used afterwards.
    stream = std::make_unique<AudioStream>();
    return stream != nullptr;
}
