// Graph machinery of the engine: events and sub-blocks, buffers, order and feedback, voices, tuners.

#include "engine/mox_eventqueue.h"
#include "engine/mox_tuner.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/probe_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr int kSrc = 1;  // main chain source
constexpr int kOut = 2;  // output chain gain feeding host output 0

/** main:1 (counter source) -> output:2 (gain) -> host output 0. */
struct Graph
{
    AudioStream e;

    // Wires the smallest graph that makes sound. The probe types are registered first because
    // creating a module of an unregistered type gives -1, and activation comes last because an
    // inactive engine leaves the host buffers as they are.
    Graph()
    {
        probe::registerAll (e);
        e.setSampleRate (44100.0f);
        EXPECT_EQ (e.createModule (probe::kSourceType, kChainMain, kSrc), kSrc);
        EXPECT_EQ (e.createModule (probe::kGainType, kChainOutput, kOut), kOut);
        EXPECT_TRUE (e.connect (kChainMain, kSrc, 0, kChainOutput, kOut, 0));
        e.setupInputRoutes();
        e.setupOutputRoutes();
        e.setOutputRoute (0, kOut);
        e.setOutputRouteActive (0, true);
        e.setActive (true);
    }

    // Posts one SetValue through a sender of its own. Nothing changes until the next run: the
    // event waits in the engine, and its time is counted in samples from the start of the block
    // that takes it in.
    void send (int chain, int module, int time, float value)
    {
        EventSender s;
        s.open (e);
        s.setTarget (chain, module);
        s.setTime (time);
        s.sendFloat (EngineEventType::SetValue, value);
        s.close();
    }

    std::vector<float> run (int n)
    {
        // Prefilled with -99, a value the counter source times a positive gain cannot give, so a
        // sample the engine failed to write stands out. The second host output is null because no
        // route feeds it.
        std::vector<float> out ((size_t) n, -99.0f);
        float* outs[2] = { out.data(), nullptr };
        e.process (nullptr, outs, n, false);
        return out;
    }

    // The casts in these two hold because the constructor made exactly these probe types under
    // these ids.
    probe::Gain& gain() { return *static_cast<probe::Gain*> (e.getModule (kChainOutput, kOut)); }
    probe::Source& source() { return *static_cast<probe::Source*> (e.getModule (kChainMain, kSrc)); }
};

/** Index of the first sample whose value is the counter times g. */
int firstScaled (const std::vector<float>& out, long counterBase, float g)
{
    // counterBase is the number of samples the source produced before this block. The source
    // counts from 1, so sample i carries counterBase + i + 1: with base 512 and g = 2, sample 100
    // must be 613 * 2 = 1226. These are whole numbers small enough for a float to hold exactly, so
    // plain equality will do.
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == (float) (counterBase + (long) i + 1) * g)
            return (int) i;
    // No sample matched. Callers use this to show that a change has not yet come into effect.
    return -1;
}
} // namespace

//==============================================================================
TEST (EngineEvents, SubBlocksAreCutAtEventTimes)
{
    struct Case { int blockLength; std::vector<int> eventTimes; std::vector<std::pair<int, int>> expected; };
    // Pairs of start and length. Cuts fall at every multiple of 256 and at each event time, and an
    // event does not shift the 256 grid: an event at 100 gives 100 samples, then 156 up to the
    // grid, then 256. Two events at 300 make one cut, and events at 0 or before the block make
    // none.
    const std::vector<Case> cases {
        { 512, {}, { { 0, 256 }, { 256, 256 } } },
        { 600, {}, { { 0, 256 }, { 256, 256 }, { 512, 88 } } },
        { 512, { 100 }, { { 0, 100 }, { 100, 156 }, { 256, 256 } } },
        { 512, { 0, 100 }, { { 0, 100 }, { 100, 156 }, { 256, 256 } } },
        { 100, { 40 }, { { 0, 40 }, { 40, 60 } } },
        { 512, { 300, 300 }, { { 0, 256 }, { 256, 44 }, { 300, 212 } } },
        { 512, { -5 }, { { 0, 256 }, { 256, 256 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockLength);
        Graph g;
        probe::SubBlockLog log;
        // The log must be attached before the run, since it records the sub-blocks while they are
        // processed.
        g.e.setBlockCallback (&log);
        for (int t : c.eventTimes)
            g.send (kChainOutput, kOut, t, 1.0f);
        g.run (c.blockLength);
        EXPECT_EQ (log.blocks, c.expected);
    }
}

TEST (EngineEvents, EventTakesEffectOnItsSample)
{
    // A late event, both ends of the block, and the samples on either side of the 256 cut, where
    // an error of one sample would be most likely to show.
    for (int t : { -3, 0, 1, 100, 255, 256, 257, 511 })
    {
        SCOPED_TRACE (t);
        Graph g;
        g.send (kChainOutput, kOut, t, 2.0f);
        const auto out = g.run (512);
        // An event whose time has already passed applies at sample 0. For t = 100 the output is
        // 100 at sample 99 and 101 * 2 = 202 at sample 100.
        EXPECT_EQ (firstScaled (out, 0, 2.0f), std::max (t, 0));
        if (t > 0)
            EXPECT_EQ (out[(size_t) t - 1], (float) t); // still gain 1 just before
    }
}

TEST (EngineEvents, EventAtOrBeyondBlockEndMovesToLaterBlocks)
{
    // Expected places in blocks of 512: time 522 is sample 522 - 512 = 10 of block 1, and time
    // 1100 is sample 1100 - 1024 = 76 of block 2. Time 512 is the first sample of block 1, not the
    // last of block 0.
    struct Case { int time; int block; int expectedSample; };
    for (const auto& c : { Case { 512, 1, 0 }, Case { 522, 1, 10 }, Case { 1100, 2, 76 } })
    {
        SCOPED_TRACE (c.time);
        Graph g;
        g.send (kChainOutput, kOut, c.time, 2.0f);
        long base = 0;
        std::vector<float> out;
        for (int b = 0; b <= c.block; ++b)
        {
            out = g.run (512);
            if (b < c.block)
            {
                // No sample of an earlier block may be doubled already. The base then moves on by
                // the 512 samples the source has counted, so that the last check compares with the
                // right counter.
                EXPECT_EQ (firstScaled (out, base, 2.0f), -1);
                base += 512;
            }
        }
        EXPECT_EQ (firstScaled (out, base, 2.0f), c.expectedSample);
    }
}

TEST (EngineEvents, EqualTimesApplyInArrivalOrder)
{
    Graph g;
    EventSender s;
    s.open (g.e);
    s.setTarget (kChainOutput, kOut);
    s.setTime (50);
    s.sendFloat (EngineEventType::SetValue, 1.0f);
    // Same target and same time as the event before it, so the later one has to win. Applied the
    // other way round, sample 50 would come out as 51 instead of 153.
    s.sendFloat (EngineEventType::SetValue, 3.0f);
    s.setTime (10);
    s.sendFloat (EngineEventType::SetValue, 5.0f); // earlier time, sent later: sorted in front
    s.close();
    const auto out = g.run (100);
    // Sample 9 still has gain 1. From sample 10 the event that was sent last but is due first
    // gives gain 5, which lasts through sample 49.
    EXPECT_EQ (out[9], 10.0f);
    EXPECT_EQ (out[10], 11.0f * 5.0f);
    EXPECT_EQ (out[49], 50.0f * 5.0f);
    EXPECT_EQ (out[50], 51.0f * 3.0f);
}

namespace
{
/** Fills the active queue with far-future events for a module that does not exist. */
void fillActiveQueueWithFarFutureEvents (Graph& g, int count)
{
    std::vector<EngineEvent> far ((size_t) count);
    for (auto& e : far)
    {
        e.type = EngineEventType::SetValue;
        e.chainId = kChainMain;
        e.moduleId = 99;
        // So far ahead that the blocks a test runs never reach it: the events keep their places in
        // the queue. Module 99 does not exist either, so they could not touch the sound.
        e.time = 1 << 30;
    }
    g.e.postEvents (far.data(), count);
    // This block also moves the source's counter on by 512, which is why the callers' checks start
    // from base 512 and not 0.
    g.run (512); // the active queue takes what fits, the rest waits
}

// Builds the event by hand, without a sender, for the tests that post in bulk or straight from the
// audio thread.
EngineEvent gainChange (int time, float value)
{
    EngineEvent e;
    e.type = EngineEventType::SetValue;
    e.chainId = kChainOutput;
    e.moduleId = kOut;
    e.time = time;
    e.floatValue = value;
    return e;
}
} // namespace

TEST (EngineEvents, AudioThreadEventsAreKeptWhenTheActiveQueueIsFull)
{
    Graph g;
    fillActiveQueueWithFarFutureEvents (g, 9000);

    // Between blocks, as a learnt controller or a processor handler posts.
    const EngineEvent change = gainChange (100, 2.0f);
    // True means the event was kept although the queue is full. Its time counts from the start of
    // the block that is run next.
    EXPECT_TRUE (g.e.postEventsFromAudioThread (&change, 1));
    const auto out = g.run (512);
    EXPECT_EQ (firstScaled (out, 512, 2.0f), 100); // on its own sample, in the block it was meant for

    // Nothing allocates on the way, also when the overflow store is in use.
    std::vector<float> block (512);
    // The output vector and the pointer array are set up before the scope opens, so that what the
    // scope counts comes from the engine alone.
    float* outs[2] = { block.data(), nullptr };
    const EngineEvent again = gainChange (0, 3.0f);
    AllocationScope scope;
    EXPECT_TRUE (g.e.postEventsFromAudioThread (&again, 1));
    g.e.process (nullptr, outs, 512, false);
    EXPECT_EQ (scope.count(), 0u);
    // The source has now counted two blocks, the filling one and the one above, hence base 1024:
    // the first sample must be 1025 * 3.
    EXPECT_EQ (firstScaled (block, 1024, 3.0f), 0);
}

TEST (EngineEvents, AFullOverflowStoreKeepsTheLatestChangeOfEachTarget)
{
    Graph g;
    fillActiveQueueWithFarFutureEvents (g, AudioStream::kActiveQueueCapacity);
    // Exactly as many changes as the overflow store holds, all for the gain and all far in the
    // future. The store is then full, and each thing in it has the same target as the change
    // posted next.
    std::vector<EngineEvent> farChanges ((size_t) AudioStream::kOverflowCapacity, gainChange (1 << 30, 5.0f));
    EXPECT_TRUE (g.e.postEventsFromAudioThread (farChanges.data(), (int) farChanges.size()));

    const EngineEvent change = gainChange (0, 2.0f);
    EXPECT_TRUE (g.e.postEventsFromAudioThread (&change, 1)); // replaces the last kept change of the gain
    const auto out = g.run (512);
    // The replacement carries its own time as well as its value: it plays at sample 0 of this
    // block, not at the far time of the change it replaced.
    EXPECT_EQ (firstScaled (out, 512, 2.0f), 0);

    // The change that took effect left room for one more event; after that, an event whose
    // target has nothing kept to replace is dropped, and said so.
    EngineEvent other = gainChange (0, 2.0f);
    other.moduleId = 98;
    // Accepted though no module 98 exists. Posting looks at room in the store and at the target of
    // what is kept there; whether the module exists does not matter until the event is dispatched.
    EXPECT_TRUE (g.e.postEventsFromAudioThread (&other, 1));
    other.moduleId = 97;
    EXPECT_FALSE (g.e.postEventsFromAudioThread (&other, 1));
}

// A thread that keeps the audio thread out (a program load) settles the engine. Changes that came
// from other threads while no block ran, many more than one block's queue holds, are all taken
// in, in their order: the first block after it plays the last of them from its first sample,
// and a change meant for a later sample of that block still comes on its sample. Nothing is
// left to pile up behind a queue that only blocks would empty.
TEST (EngineEvents, SettlingTakesInEveryPendingChangeHoweverMany)
{
    Graph g;
    // Moves the counter to 64 so that the block after settling starts at 65, which shows that
    // settling itself plays no samples.
    g.run (64);
    // Three full queues and a remainder, so one pass of filling the queue cannot be enough and the
    // last pass is a partial one.
    constexpr int kChanges = 3 * AudioStream::kActiveQueueCapacity + 17;
    std::vector<EngineEvent> changes;
    // The gains run 2, 3, 4, 5, 1 and start again, so neighbours differ and stopping one change
    // short would leave another gain. The last one posted at time 0 is kChanges % 5 + 1.
    for (int i = 1; i <= kChanges; ++i)
        changes.push_back (gainChange (0, (float) (i % 5 + 1)));
    changes.push_back (gainChange (100, 9.0f));
    g.e.postEvents (changes.data(), (int) changes.size());

    g.e.settle();
    // Read before any block has run: the changes at time 0 must have reached the module through
    // settling alone.
    EXPECT_EQ (g.gain().gain, (float) (kChanges % 5 + 1)) << "settling left changes behind";
    const auto out = g.run (512);
    EXPECT_EQ (out[0], 65.0f * (float) (kChanges % 5 + 1));
    // The change at 100 was not pulled forward with the rest. Sample 100 is the counter 64 + 101 =
    // 165 times 9.
    EXPECT_EQ (firstScaled (out, 64, 9.0f), 100);
}

// A queue full of changes due later in the block leaves the rest to the blocks, as a block does
// with events that do not fit: they follow in the next block, in order, and none is lost.
TEST (EngineEvents, SettlingLeavesWhatNoLongerFitsToTheBlocks)
{
    Graph g;
    // More changes than the queue holds, and none due at the block's start, so settling cannot
    // make room by applying them. The one for sample 300, posted last, is among those left
    // outside.
    constexpr int kLater = AudioStream::kActiveQueueCapacity + 40;
    std::vector<EngineEvent> changes;
    for (int i = 0; i < kLater; ++i)
        changes.push_back (gainChange (200, 2.0f));
    changes.push_back (gainChange (300, 4.0f));
    g.e.postEvents (changes.data(), (int) changes.size());

    g.e.settle();
    const auto first = g.run (512);
    EXPECT_EQ (firstScaled (first, 0, 2.0f), 200);
    // Sample 300 lies inside this block, but the change had no place in the queue when the block
    // took its events in.
    EXPECT_EQ (firstScaled (first, 0, 4.0f), -1);
    const auto second = g.run (512);
    // A change still waiting outside the queue keeps its time unshifted, so it lands on sample 300
    // of the block that takes it in: counter 512 + 301 = 813, times 4.
    EXPECT_EQ (firstScaled (second, 512, 4.0f), 300) << "a change that waited for the blocks was lost";
}

TEST (EngineEvents, TimeOrderedInsertKeepsArrivalOrderForTies)
{
    EventQueue q;
    // The tag goes into intValue and records the order of arrival, which the times alone could not
    // show for events that tie.
    auto ev = [] (int time, int tag) { EngineEvent e; e.time = time; e.intValue = tag; return e; };
    for (const auto& e : { ev (5, 0), ev (1, 1), ev (5, 2), ev (3, 3), ev (1, 4), ev (9, 5) })
        q.add (e);
    std::vector<int> tags;
    for (const auto& e : q.events)
        tags.push_back (e.intValue);
    // Times in this order are 1, 1, 3, 5, 5, 9. Tag 1 came before 4 and tag 0 before 2, so an
    // insert goes behind the events of equal time already there.
    EXPECT_EQ (tags, (std::vector<int> { 1, 4, 3, 0, 2, 5 }));

    // Marks the two events at time 1 as read. Compacting drops them and moves the rest to the
    // front, leaving times 3, 5, 5, 9; rebasing by 5 then gives 3, 0, 0, 4.
    q.readIndex = 2;
    q.compact();
    EXPECT_EQ (q.size(), 4);
    q.rebaseTimes (5);
    EXPECT_EQ (q.events[0].time, 3); // below 5: untouched
    EXPECT_EQ (q.events[1].time, 0);
    EXPECT_EQ (q.events[3].time, 4);
}

TEST (EngineEvents, SenderFormsWriteTheirFields)
{
    AudioStream e;
    EventSender s;
    s.open (e);
    s.setVoiceRangeTarget (7, 12, 1, 3);
    s.setTime (4);
    s.sendConnect (3, 20, 1, 2);
    // A copy, so the checks below see the connect event as it was sent, whatever later calls write
    // into the sender's scratch event.
    const auto c = s.scratchEvent();
    EXPECT_EQ (c.type, EngineEventType::Connect);
    EXPECT_EQ (c.chainId, 1);
    EXPECT_EQ (c.voiceKey, 7);
    EXPECT_EQ (c.moduleId, 12);
    EXPECT_EQ (c.voiceFrom, 1);
    EXPECT_EQ (c.voiceTo, 3);
    EXPECT_EQ (c.sourceModuleId, 20);
    EXPECT_EQ (c.destInput, 2);

    s.sendFloat (EngineEventType::SetValue, 0.25f);
    EXPECT_EQ (s.scratchEvent().sourceModuleId, 20); // other fields kept
    // Sending reuses one scratch event, so fields carry over from call to call. This form must
    // clear the connect fields, or source module 20 would travel along with a filter change.
    s.send (EngineEventType::SetFilterType, 2, 1.5f);
    EXPECT_EQ (s.scratchEvent().sourceModuleId, 0); // the three-value form clears connect fields
    EXPECT_EQ (s.scratchEvent().intValue, 2);
    s.setVoiceTarget (9, 3);
    // A target by voice key without a range takes in every sub-index: 0 to 1024 replaces the 1 to
    // 3 set earlier.
    EXPECT_EQ (s.scratchEvent().voiceFrom, 0);
    EXPECT_EQ (s.scratchEvent().voiceTo, 1024);
    s.close();
    // Closing is what hands the events over. They count as pending although this engine was never
    // made active and has run no block.
    EXPECT_TRUE (e.hasPendingEvents());
}

TEST (EngineEvents, ClosingAnEmptySenderReleasesItsQueueOnly)
{
    AudioStream e;
    EventSender s;
    s.open (e);
    int held = 0;
    // An open sender holds one queue of the pool to itself until it is closed, even when it has
    // sent nothing.
    for (auto& q : e.eventPool())
        held += q.isInUse() ? 1 : 0;
    EXPECT_EQ (held, 1);
    s.close();
    for (auto& q : e.eventPool())
        EXPECT_FALSE (q.isInUse());
    // The queue went back to the pool without being passed on as pending work.
    EXPECT_FALSE (e.hasPendingEvents());
}

TEST (EngineEvents, NinthSenderWaitsForAFreeQueue)
{
    AudioStream e;
    std::vector<std::unique_ptr<EventSender>> senders;
    // Takes all eight queues of the pool and keeps them, as each sender stays open in the vector.
    for (int i = 0; i < 8; ++i)
    {
        senders.push_back (std::make_unique<EventSender>());
        senders.back()->open (e);
    }
    // Atomic because the thread writes it while the test reads it. It is set after open returns,
    // so true means the ninth sender got its queue.
    std::atomic<bool> opened { false };
    std::thread t ([&] {
        EventSender s;
        s.open (e);
        opened = true;
        s.close();
    });
    // It spins for a place while all eight are taken; 30 ms in which it would have found one if
    // it could: a negative, time by design.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_FALSE (opened.load());
    // Any queue will do for the waiting sender, so one from the middle is freed. The join returns
    // only once the thread has opened and closed its sender, which makes the last check
    // independent of timing.
    senders[3]->close();
    t.join();
    EXPECT_TRUE (opened.load());
}

TEST (EngineEvents, EventsForMissingTargetsAreDropped)
{
    Graph g;
    // The chains listed leave out main (3), output (4) and the voices (5 to 9), so none of them
    // holds modules. The module ids straddle the slot limit, where 255 is the last valid id and
    // 256 the first invalid one.
    for (int chain : { -1, 0, 1, 2, 10, 77 })
        for (int module : { -1, 0, 200, 255, 256, 20001 })
        {
            EngineEvent ev;
            ev.chainId = chain;
            ev.moduleId = module;
            ev.type = EngineEventType::SetValue;
            ev.floatValue = 3.0f;
            // Dispatched directly and not queued, so each bad target meets the lookup at once.
            g.e.dispatchEvent (ev);
            ev.type = EngineEventType::ClearOutputs;
            g.e.dispatchEvent (ev);
            ev.type = EngineEventType::Connect;
            ev.sourceChainId = 3;
            ev.sourceModuleId = module;
            g.e.dispatchEvent (ev);
        }
    const auto out = g.run (8);
    // Counter 8 at gain 1: none of the dropped events changed the gain, cleared a buffer or broke
    // the connection of the real modules.
    EXPECT_EQ (out[7], 8.0f);
}

//==============================================================================
TEST (EngineBuffers, PoolSharesByModuleIdUnlessPrivate)
{
    AudioStream e;
    probe::registerAll (e);
    e.createVoiceManager();
    ASSERT_TRUE (e.createVoiceChains());

    ASSERT_EQ (e.createModule (probe::kGainType, kChainMain, 40), 40);
    ASSERT_EQ (e.createModule (probe::kGainType, kChainOutput, 40), 40);
    // Modules with the same id in different chains share one buffer, here main (3) and output (4).
    EXPECT_EQ (e.getModule (3, 40)->outputs[0].buffer, e.getModule (4, 40)->outputs[0].buffer);

    ASSERT_EQ (e.createModule (probe::kGainType, kChainAllVoices, 41), 41);
    // Asked for before the modules are made, since a module gets its buffer on creation. Each of
    // the five voice chains then has its own buffer for id 95, while id 41 shares one.
    e.addPrivateBuffer (95);
    ASSERT_EQ (e.createModule (probe::kGainType, kChainAllVoices, 95), 95);

    std::vector<const float*> shared, priv;
    for (int c = 5; c <= 9; ++c)
    {
        shared.push_back (e.getModule (c, 41)->outputs[0].buffer);
        priv.push_back (e.getModule (c, 95)->outputs[0].buffer);
    }
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (shared[(size_t) i], shared[0]);
    // Compares every pair, because two equal buffers need not be neighbours or involve the first
    // one.
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NE (priv[(size_t) i], priv[(size_t) j]);

    // Releasing one private instance keeps the others' buffers intact.
    float* keep = e.getModule (6, 95)->outputs[0].buffer;
    keep[3] = 42.0f;
    const int before = e.getPoolSize();
    EXPECT_TRUE (e.removeModule (5, 95));
    // One record fewer: the pool gives up the buffer of chain 5 alone. The marker written through
    // chain 6 shows that the others were neither moved nor cleared.
    EXPECT_EQ (e.getPoolSize(), before - 1);
    EXPECT_EQ (e.getModule (6, 95)->outputs[0].buffer, keep);
    EXPECT_EQ (keep[3], 42.0f);
}

TEST (EngineBuffers, UnconnectedAndSilentInputsReadSilence)
{
    Graph g;
    g.send (kChainMain, kSrc, 0, 0.0f); // source becomes silent
    const auto out = g.run (64);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[63], 0.0f);
    const auto& in = g.gain().inputs[0];
    // Silence travels as flags beside the samples: the reader's input is marked both zero and
    // unchanging, not merely filled with zeros.
    EXPECT_TRUE (in.zero);
    EXPECT_TRUE (in.isStatic);

    g.send (kChainOutput, kOut, 0, 1.0f);
    EngineEvent disconnect;
    disconnect.type = EngineEventType::Connect;
    disconnect.chainId = kChainOutput;
    disconnect.moduleId = kOut;
    // Source chain 0 stands for no connection, so a Connect event with it disconnects the input.
    disconnect.sourceChainId = 0;
    g.e.dispatchEvent (disconnect);
    g.run (16);
    EXPECT_TRUE (g.gain().inputs[0].zero);
    EXPECT_EQ (g.gain().inputs[0].sourceChainId, 0);
}

TEST (EngineBuffers, ConnectRules)
{
    AudioStream e;
    probe::registerAll (e);
    e.createVoiceManager();
    e.createVoiceChains();
    e.createModule (probe::kSourceType, kChainAllVoices, 10);
    e.createModule (probe::kGainType, kChainAllVoices, 11);

    // The destination comes first here, while connect takes the source first. A source in
    // kChainAllVoices means the destination's own chain, so module 11 in chain 7 reads module 10
    // in chain 7, and chain 6 stays unconnected.
    EXPECT_TRUE (e.connectInChain (7, 11, 0, kChainAllVoices, 10, 0));
    EXPECT_EQ (e.getModule (7, 11)->inputs[0].sourceChainId, 7);
    EXPECT_EQ (e.getModule (6, 11)->inputs[0].sourceChainId, 0);

    // One call connects all five voices, each to the source in its own chain and never across
    // voices.
    EXPECT_TRUE (e.connect (kChainAllVoices, 10, 0, kChainAllVoices, 11, 0));
    for (int c = 5; c <= 9; ++c)
        EXPECT_EQ (e.getModule (c, 11)->inputs[0].sourceChainId, c);

    EXPECT_TRUE (e.connectInChain (7, 11, 0, 7, 10, 0)); // already so: nothing changes
    EXPECT_FALSE (e.connectInChain (7, 11, 1, 7, 10, 0)); // no input 1
    EXPECT_FALSE (e.connectInChain (7, 11, 0, 3, 10, 0)); // no such source
    // The refused calls above left the earlier connection in place.
    EXPECT_EQ (e.getModule (7, 11)->inputs[0].sourceChainId, 7);
    EXPECT_FALSE (e.connectInChain (7, 12, 0, 7, 10, 0)); // no destination
}

//==============================================================================
namespace
{
struct OrderGraph
{
    AudioStream e;
    OrderGraph() { probe::registerAll (e); }

    // Call it last, once the main chain is built: it connects the chosen module to the output,
    // which makes that module and everything it reads active, and then runs one short block,
    // during which the order is built.
    void finish (int outputModule)
    {
        e.createModule (probe::kGainType, kChainOutput, 1);
        e.connect (kChainMain, outputModule, 0, kChainOutput, 1, 0);
        e.setupOutputRoutes();
        e.setOutputRoute (0, 1);
        e.setOutputRouteActive (0, true);
        e.setActive (true);
        float buf[16];
        float* outs[2] = { buf, nullptr };
        e.process (nullptr, outs, 16, false);
    }

    std::vector<int> order()
    {
        std::vector<int> ids;
        Chain* c = e.getChain (kChainMain);
        for (int i = 0; i < c->getOrderCount(); ++i)
            ids.push_back (c->getOrderModule (i)->getModuleId());
        return ids;
    }
};
} // namespace

TEST (EngineChains, OrderPutsSourcesFirst)
{
    {
        OrderGraph g; // A then B, B reads A
        g.e.createModule (probe::kSourceType, 3, 10);
        g.e.createModule (probe::kGainType, 3, 11);
        g.e.connect (3, 10, 0, 3, 11, 0);
        g.finish (11);
        // In list order, 10 is placed first and 11 goes just after it, being its reader.
        EXPECT_EQ (g.order(), (std::vector<int> { 10, 11 }));
    }
    {
        OrderGraph g; // B then A, B reads A
        g.e.createModule (probe::kGainType, 3, 11);
        g.e.createModule (probe::kSourceType, 3, 10);
        g.e.connect (3, 10, 0, 3, 11, 0);
        g.finish (11);
        // Here 11 is placed first. Nothing upstream of 10 is placed yet, so 10 goes to the front,
        // ahead of its reader.
        EXPECT_EQ (g.order(), (std::vector<int> { 10, 11 }));
    }
    {
        OrderGraph g; // independent A then B (both feed an adder created first)
        g.e.createModule (probe::kAddType, 3, 12);
        g.e.createModule (probe::kSourceType, 3, 10);
        g.e.createModule (probe::kSourceType, 3, 11);
        g.e.connect (3, 10, 0, 3, 12, 0);
        g.e.connect (3, 11, 0, 3, 12, 1);
        g.finish (12);
        // The adder 12 is placed first, then 10 goes to the front, then 11 goes in front of that,
        // since neither source has anything upstream. Independent sources thus come out in reverse
        // of their creation.
        EXPECT_EQ (g.order(), (std::vector<int> { 11, 10, 12 }));
    }
    {
        OrderGraph g; // an inactive module is not ordered
        g.e.createModule (probe::kSourceType, 3, 10);
        g.e.createModule (probe::kSourceType, 3, 13);
        g.finish (10);
        // Nothing on the way to the output reads 13, so it never becomes active.
        EXPECT_EQ (g.order(), (std::vector<int> { 10 }));
        EXPECT_FALSE (g.e.getModule (3, 13)->active);
    }
}

namespace
{
/** The order as a depth-first search from each module finds it, the plain way: in list order,
    every active module goes just after the last one placed that is upstream of it, and is in a
    feedback run when it is upstream of itself. Returns the ids, and the run flags by id. */
std::vector<int> orderBySearch (Chain& c, std::vector<bool>& inRun)
{
    const int chainId = c.getChainId();
    // Only inputs fed from the same chain count. A source in another chain has no bearing on the
    // order within this one.
    auto sourcesOf = [&] (Module* m)
    {
        std::vector<Module*> found;
        for (int i = 0; i < m->getNumInputs(); ++i)
            if (m->inputs[i].sourceChainId == chainId)
                if (Module* s = c.getModule (m->inputs[i].sourceModuleId))
                    found.push_back (s);
        return found;
    };
    auto upstreamOf = [&] (Module* m)
    {
        // The start module goes on the stack but not into the seen list, so it turns up there only
        // when a path leads back to it. That is how the caller recognises feedback, including a
        // module that reads itself. The seen list also ends the search on cycles.
        std::vector<Module*> seen, stack { m };
        while (! stack.empty())
        {
            Module* at = stack.back();
            stack.pop_back();
            for (Module* s : sourcesOf (at))
                if (std::find (seen.begin(), seen.end(), s) == seen.end())
                {
                    seen.push_back (s);
                    stack.push_back (s);
                }
        }
        return seen;
    };
    std::vector<Module*> placed;
    // One flag for each possible module id, 0 to 255.
    inRun.assign (256, false);
    for (int li = 0; li < c.getNumModules(); ++li)
    {
        Module* m = c.getListModule (li);
        if (! m->active)
            continue;
        const auto up = upstreamOf (m);
        inRun[(size_t) m->getModuleId()] = std::find (up.begin(), up.end(), m) != up.end();
        size_t at = 0;
        // Searches from the back for the last placed module that is upstream, and takes the place
        // just after it; with none found the place stays 0, the front. Testing before decreasing
        // lets the unsigned index reach 0 and stop without wrapping.
        for (size_t pos = placed.size(); pos-- > 0;)
            if (std::find (up.begin(), up.end(), placed[pos]) != up.end())
            {
                at = pos + 1;
                break;
            }
        placed.insert (placed.begin() + (std::ptrdiff_t) at, m);
    }
    std::vector<int> ids;
    for (Module* m : placed)
        ids.push_back (m->getModuleId());
    return ids;
}
} // namespace

TEST (EngineChains, OrderAgreesWithASearchFromEveryModule)
{
    // Random graphs of adders in one chain: sources listed before and after their readers,
    // cycles, modules that read themselves, inputs left open, modules nothing reads. Only the
    // ones the output needs are active.
    unsigned seed = 12345;
    // A small generator with a fixed seed, so a failing trial number means the same graph on the
    // next run of the same build. The shift drops the low bits, which repeat quickly in this kind
    // of generator. The bound must be above 0, as it is a divisor.
    auto random = [&seed] (int below)
    {
        seed = seed * 1103515245u + 12345u;
        return (int) ((seed >> 8) % (unsigned) below);
    };
    for (int trial = 0; trial < 300; ++trial)
    {
        OrderGraph g;
        // 2 to 71 modules with ids from 10 to 80, well inside the 256 slots.
        const int count = 2 + random (70);
        for (int k = 0; k < count; ++k)
            g.e.createModule (random (4) == 0 ? probe::kSourceType : probe::kAddType, kChainMain, 10 + k);
        const int edges = random (3 * count);
        for (int k = 0; k < edges; ++k)
        {
            // A source has no inputs, so the check below it also keeps a zero bound from reaching
            // the generator. An input drawn twice is simply connected anew, and the search reads
            // the final state.
            Module* dst = g.e.getModule (kChainMain, 10 + random (count));
            if (dst->getNumInputs() > 0)
                g.e.connect (kChainMain, 10 + random (count), 0, kChainMain, dst->getModuleId(),
                             random (dst->getNumInputs()));
        }
        g.finish (10 + random (count));

        Chain* c = g.e.getChain (kChainMain);
        std::vector<bool> inRun;
        const auto expected = orderBySearch (*c, inRun);
        // An assertion, not an expectation: the flags below are compared by id and mean little
        // once the order is wrong.
        ASSERT_EQ (g.order(), expected) << "trial " << trial << ", " << count << " modules";
        for (int id : expected)
            ASSERT_EQ (g.e.getModule (kChainMain, id)->inFeedbackRun, inRun[(size_t) id])
                << "trial " << trial << ", module " << id;
    }
}

TEST (EngineChains, TwoModuleLoopHasOneSampleOfDelay)
{
    // add (12) = source + gain (13); gain = 0.5 x add: y[k] = x[k] + 0.5 y[k-1]
    OrderGraph g;
    g.e.createModule (probe::kSourceType, 3, 10);
    g.e.createModule (probe::kAddType, 3, 12);
    g.e.createModule (probe::kGainType, 3, 13);
    g.e.connect (3, 10, 0, 3, 12, 0);
    g.e.connect (3, 13, 0, 3, 12, 1);
    g.e.connect (3, 12, 0, 3, 13, 0);
    // Set directly on the module before anything runs, so the loop has its factor from the very
    // first sample.
    static_cast<probe::Gain*> (g.e.getModule (3, 13))->gain = 0.5f;
    // Wired by hand and not with finish, which would run 16 samples and so start the loop before
    // the samples compared below.
    g.e.createModule (probe::kGainType, kChainOutput, 1);
    g.e.connect (kChainMain, 12, 0, kChainOutput, 1, 0);
    g.e.setupOutputRoutes();
    g.e.setOutputRoute (0, 1);
    g.e.setOutputRouteActive (0, true);
    g.e.setActive (true);

    EventSender s; // extra cuts inside blocks
    s.open (g.e);
    s.setTarget (kChainOutput, 1);
    // The output gain is 1 already, so these events change no value; they are there for the cuts.
    // Times 300 and 301 leave a sub-block of a single sample, and 700 falls in the third block, at
    // 700 - 334 = 366.
    for (int t : { 7, 300, 301, 700 })
    {
        s.setTime (t);
        s.sendFloat (EngineEventType::SetValue, 1.0f);
    }
    s.close();

    std::vector<float> all;
    // 1000 samples in uneven blocks, one of them a single sample long, so the delay in the loop
    // must carry over block edges as well as sub-block cuts.
    for (int n : { 333, 1, 512, 154 })
    {
        std::vector<float> out ((size_t) n);
        float* outs[2] = { out.data(), nullptr };
        g.e.process (nullptr, outs, n, false);
        all.insert (all.end(), out.begin(), out.end());
    }

    EXPECT_TRUE (g.e.getModule (3, 12)->inFeedbackRun);
    EXPECT_TRUE (g.e.getModule (3, 13)->inFeedbackRun);
    EXPECT_FALSE (g.e.getModule (3, 10)->inFeedbackRun);

    float y = 0.0f;
    for (size_t k = 0; k < all.size(); ++k)
    {
        // Gives 1, then 2 + 0.5 = 2.5, then 3 + 1.25 = 4.25. Halving is exact in a float here, so
        // the addition is the one step that rounds, and the results can be compared exactly.
        y = (float) (k + 1) + 0.5f * y;
        ASSERT_EQ (all[k], y) << "sample " << k;
    }
}

TEST (EngineChains, SwitchingOffResetsAndOutputChainReResolves)
{
    AudioStream e;
    probe::registerAll (e);
    e.createVoiceManager();
    e.createVoiceChains();
    e.addPrivateBuffer (20);
    e.createModule (probe::kSourceType, kChainAllVoices, 20);
    e.createModule (probe::kGainType, kChainOutput, 1);
    e.connect (7, 20, 0, kChainOutput, 1, 0);
    e.setupOutputRoutes();
    e.setOutputRoute (0, 1);
    e.setOutputRouteActive (0, true);
    e.setActive (true);

    std::vector<float> out (32);
    float* outs[2] = { out.data(), nullptr };
    auto send = [&] (int chain, bool on) {
        EventSender s;
        s.open (e);
        // Module 0, as the event is meant for the chain itself. No time is set, and the checks on
        // sample 0 show that the switch applies from the block's start.
        s.setTarget (chain, 0);
        s.sendBool (EngineEventType::SetChainOn, on);
        s.close();
    };

    e.process (nullptr, outs, 32, false);
    EXPECT_EQ (out[31], 0.0f); // voice chain 7 off: silence
    send (7, true);
    e.process (nullptr, outs, 32, false);
    // The output chain now reads the voice's samples where it read silence before, with no new
    // connection made.
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[31], 32.0f);

    auto* src = static_cast<probe::Source*> (e.getModule (7, 20));
    send (7, false);
    e.process (nullptr, outs, 32, false);
    // Switching off resets each module once, in two stages, and the silence starts in that same
    // block.
    EXPECT_EQ (src->resets, 1);
    EXPECT_EQ (src->postResets, 1);
    EXPECT_EQ (out[5], 0.0f);
    send (7, true);
    e.process (nullptr, outs, 32, false);
    EXPECT_EQ (src->resets, 1); // switching on does not reset
    EXPECT_EQ (out[0], 1.0f);    // counter restarted by the reset
}

TEST (EngineChains, ClearOutputsOnMissingModuleIsUnhandled)
{
    Graph g;
    Chain* c = g.e.getChain (kChainMain);
    EngineEvent ev;
    ev.type = EngineEventType::ClearOutputs;
    ev.moduleId = 99;
    EXPECT_FALSE (c->handleEvent (ev));
    ev.moduleId = kSrc;
    // Fills the source's buffer with 1 to 16, so sample 3 holds 4 and the zero read below can only
    // come from the clearing event.
    g.run (16);
    EXPECT_TRUE (c->handleEvent (ev));
    EXPECT_EQ (g.source().outputs[0].buffer[3], 0.0f);
}

//==============================================================================
TEST (EngineObject, HostRoutes)
{
    AudioStream e;
    probe::registerAll (e);
    // a host-input buffer module in the main chain: a gain with no input stands in, its buffer is written by the engine
    struct HostIn final : Module
    {
        HostIn() { setIO (0, 1); }
        bool prepare() override { outputs[0].markStream(); return true; }
        // Adds nothing to the samples; it just moves its write position on, leaving in the buffer
        // what the engine copied there from the host.
        void process (int n) noexcept override { out[0] += n; }
    };
    e.registerModuleType (60100, [] { return new HostIn(); });
    e.createModule (60100, kChainMain, 5);
    e.createModule (probe::kGainType, kChainOutput, 6);
    e.createModule (probe::kGainType, kChainOutput, 7);
    e.connect (kChainMain, 5, 0, kChainOutput, 6, 0);
    e.setupInputRoutes();
    e.setupOutputRoutes();
    e.setInputRoute (0, 5);
    e.setInputRouteActive (0, true);
    e.setOutputRoute (0, 6);
    // Module 7 has no input connected, so this route is active but silent, which is a different
    // case from an inactive route.
    e.setOutputRoute (1, 7);
    e.setOutputRouteActive (0, true);
    e.setOutputRouteActive (1, true);
    e.setActive (true);

    // 300 samples take two sub-blocks, 256 and 44. Sample 299 lies in the second, so the checks on
    // it also cover the offsets into the host's input and output buffers.
    std::vector<float> in (300), o0 (300, 5.0f), o1 (300, 5.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) i * 0.25f;
    const float* ins[2] = { in.data(), nullptr };
    float* outs[2] = { o0.data(), o1.data() };

    e.process (ins, outs, 300, true);
    EXPECT_EQ (o0[299], 5.0f + 299 * 0.25f); // accumulated
    EXPECT_EQ (o1[10], 5.0f);                // zero route with accumulate: untouched
    e.process (ins, outs, 300, false);
    EXPECT_EQ (o0[299], 299 * 0.25f);
    EXPECT_EQ (o1[10], 0.0f);                // zero route: zeros

    e.setInputRouteActive (0, false);
    e.setOutputRouteActive (1, false);
    // A fresh marker, since the zeros from the run before could not be told from newly written
    // ones.
    std::fill (o1.begin(), o1.end(), 7.0f);
    e.process (ins, outs, 300, false);
    EXPECT_EQ (o0[100], 0.0f); // inactive input route feeds zeros
    EXPECT_EQ (o1[100], 7.0f); // inactive output route leaves the host buffer
}

TEST (EngineObject, SampleRateAndControlPeriod)
{
    struct RateProbe final : Module
    {
        // The flag asks for setSampleRate calls, which the probe then counts.
        RateProbe() { setIO (0, 1); wantsSampleRate = true; }
        bool prepare() override { outputs[0].markZero(); return true; }
        void process (int) noexcept override { outputs[0].skip(); }
        void setSampleRate (float) override { ++calls; }
        int calls = 0;
    };
    AudioStream e;
    e.registerModuleType (60101, [] { return new RateProbe(); });
    e.createModule (60101, kChainMain, 3);
    auto* m = static_cast<RateProbe*> (e.getModule (kChainMain, 3));
    EXPECT_EQ (m->calls, 0);
    e.setSampleRate (44100.0f);
    e.setSampleRate (44100.0f);
    e.setSampleRate (0.0f);
    e.setSampleRate (-48000.0f);
    e.setSampleRate (std::nanf (""));
    // One call for five attempts: the repeated rate changes nothing, and zero, a negative rate and
    // NaN are refused without reaching the modules.
    EXPECT_EQ (m->calls, 1);
    EXPECT_EQ (e.getControlPeriod(), 17);
    e.setSampleRate (48000.0f);
    EXPECT_EQ (e.getControlPeriod(), 19);
    e.setSampleRate (96000.0f);
    EXPECT_EQ (e.getControlPeriod(), 38);
    EXPECT_EQ (m->calls, 3);
    // above the highest rate the engine is made for: refused, nothing sized for it
    for (const float refused : { 384001.0f, 1.0e7f, std::numeric_limits<float>::infinity() })
        e.setSampleRate (refused);
    EXPECT_EQ (m->calls, 3);
    EXPECT_EQ (e.getSampleRate(), 96000.0f);
    // The limit itself is still accepted; it is the rates above it that are refused.
    e.setSampleRate ((float) mox::kMaxSampleRate);
    EXPECT_EQ (m->calls, 4);

    e.createModule (60101, kChainMain, 4); // created after the rate is known
    EXPECT_EQ (static_cast<RateProbe*> (e.getModule (kChainMain, 4))->calls, 1);
    e.setTempo (-3.0f);
    EXPECT_EQ (e.getTransport().tempo, 120.0f);
}

// Sizes are taken in 64 bits and refused when they do not fit, never wrapped to a small block.
TEST (EngineMemory, AlignedAllocationsRefuseSizesThatDoNotFit)
{
    // Rounding this size up for alignment would wrap: with 16 bytes added it becomes 12, a tiny
    // block for a huge request.
    EXPECT_EQ (mox::alignedAlloc (std::numeric_limits<std::size_t>::max() - 3), nullptr);
    EXPECT_EQ (mox::alignedAllocFloats (std::numeric_limits<std::uint64_t>::max() / 2), nullptr);
    // The first count whose bytes no longer fit. With a 64-bit size_t that is 2^62 floats of 4
    // bytes, or 2^64 bytes, which would wrap to 0.
    EXPECT_EQ (mox::alignedAllocFloats ((std::uint64_t) std::numeric_limits<std::size_t>::max() / 4 + 1), nullptr);
    // Not a multiple of four, so the last float lies past the last whole group of 16 bytes; the
    // write to it below must still be inside the block.
    float* fits = mox::alignedAllocFloats (1001);
    ASSERT_NE (fits, nullptr);
    EXPECT_EQ ((std::uintptr_t) fits % 16, 0u);
    fits[1000] = 1.0f;
    mox::alignedFree (fits);
}

TEST (EngineObject, ModuleCreationFailures)
{
    AudioStream e;
    probe::registerAll (e);
    EXPECT_EQ (e.createModule (59999, kChainMain, 3), -1);            // unregistered
    EXPECT_EQ (e.createModule (probe::kGainType, kChainMain, -1), -1); // counter draws 20001: no slot
    EXPECT_EQ (e.createModule (probe::kGainType, kChainMain, 256), -1);
    EXPECT_EQ (e.createModule (probe::kGainType, kChainMain, -7), -1);
    EXPECT_EQ (e.createModule (probe::kGainType, 12, 3), -1);          // no such chain
    // The id comes back although no instance exists, so this return value alone does not prove
    // that a module was made.
    EXPECT_EQ (e.createModule (probe::kGainType, kChainAllVoices, 3), 3); // no voice chains: nothing made
    EXPECT_EQ (e.getModule (5, 3), nullptr);
    EXPECT_EQ (e.createModule (probe::kGainType, kChainMain, 255), 255);
    EXPECT_EQ (e.createModule (probe::kGainType, kChainMain, 255), -1); // id taken
    EXPECT_EQ (e.getModule (kChainMain, 256), nullptr);
    EXPECT_EQ (e.queryModule (kChainMain, 255), nullptr);
    EXPECT_FALSE (e.removeModule (kChainMain, 17));
}

TEST (EngineObject, ZeroLengthAndInactiveBlocksAreHarmless)
{
    Graph g;
    float* outs[2] = { nullptr, nullptr };
    g.e.process (nullptr, outs, 0, false);
    // A block of no samples may come with null buffers and must not touch them.
    EXPECT_EQ (g.e.getCpuLoad(), 0.0f); // nothing measured, no division by the length

    g.e.setActive (false);
    g.send (kChainOutput, kOut, 0, 4.0f);
    std::vector<float> out (16, 9.0f);
    outs[0] = out.data();
    g.e.process (nullptr, outs, 16, false);
    EXPECT_EQ (out[3], 9.0f); // untouched
    g.e.setActive (true);
    g.e.process (nullptr, outs, 16, false);
    // Counter 1 times gain 4. While inactive the engine neither applied the event nor ran the
    // source, so the counter starts here.
    EXPECT_EQ (out[0], 4.0f); // the waiting event applied
}

TEST (EngineObject, CpuMeterAveragesTheLastBlocks)
{
    Graph g;
    for (int i = 0; i < 30; ++i)
        g.run (256);
    const float load = g.e.getCpuLoad();
    EXPECT_TRUE (std::isfinite (load));
    EXPECT_GT (load, 0.0f); // every block takes some time
}

TEST (EngineObject, RenderingAllocatesNothing)
{
    Graph g;
    g.run (512); // first block builds the order
    std::vector<float> out (1024);
    float* outs[2] = { out.data(), nullptr };
    // Times 0, 23, up to 39 * 23 = 897, so all forty events fall in the first block of 1024 and
    // cut it many times.
    for (int t = 0; t < 40; ++t)
        g.send (kChainOutput, kOut, t * 23, 1.0f + (float) t);
    g.send (kChainMain, 99, 5, 1.0f); // dropped
    EngineEvent rebuild;
    // Makes the engine build the order again inside the measured blocks, so that this work is held
    // to the same rule.
    rebuild.type = EngineEventType::RebuildOrder;
    g.e.postEvents (&rebuild, 1);

    // Opened after the events are posted, because the rule covers rendering and not the sending
    // side.
    AllocationScope scope;
    for (int b = 0; b < 8; ++b)
        g.e.process (nullptr, outs, 1024, false);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (EngineObject, DestroysChainsBeforeThePool)
{
    // A module destroyed with the engine must still find its buffer's record in the pool.
    struct PoolWatcher final : Module
    {
        PoolWatcher (std::vector<int>& seen) : poolSizes (seen) { setIO (0, 1); }
        // Runs while the engine is being torn down and asks it for the pool, so both the back
        // pointer and the pool must still be valid here.
        ~PoolWatcher() override { poolSizes.push_back (engine->getPoolSize()); }
        bool prepare() override { outputs[0].markZero(); return true; }
        void process (int) noexcept override { outputs[0].skip(); }
        std::vector<int>& poolSizes;
    };

    // Declared before the engine because the modules write to it from their destructors.
    std::vector<int> seen;
    auto e = std::make_unique<AudioStream>();
    e->registerModuleType (60102, [&seen] { return new PoolWatcher (seen); });
    e->createVoiceManager();
    e->createVoiceChains();
    e->addPrivateBuffer (8);
    e->createModule (60102, kChainAllVoices, 8);
    e->createModule (60102, kChainMain, 8);
    e->createModule (60102, kChainOutput, 9);
    EXPECT_EQ (e->getPoolSize(), 7); // five private, one shared by main 8, one for output 9
    e.reset();
    ASSERT_EQ (seen.size(), 7u);
    for (int size : seen)
        EXPECT_GE (size, 1);
}

//==============================================================================
TEST (EngineVoices, VoicesPerNoteAndPolyphonicAllocation)
{
    AudioStream e;
    ASSERT_TRUE (e.createVoiceManagerOfType (0));
    e.createVoiceChains();
    e.setActive (true);
    auto dispatch = [&] (int type, int intValue, int key = 0) {
        EngineEvent ev;
        ev.type = type;
        ev.intValue = intValue;
        ev.voiceKey = key;
        e.dispatchEvent (ev);
    };

    dispatch (EngineEventType::SetVoicesPerNote, 0);
    // The setting is clamped to 1 to 5, the number of voice chains, and not refused: 0 becomes 1
    // and 9 becomes 5.
    EXPECT_EQ (e.getVoicesPerNote(), 1);
    dispatch (EngineEventType::SetVoicesPerNote, 9);
    EXPECT_EQ (e.getVoicesPerNote(), 5);
    dispatch (EngineEventType::SetVoicesPerNote, 2);

    dispatch (EngineEventType::VoiceOn, 100, 60);
    EXPECT_TRUE (e.getChain (5)->isOn());
    EXPECT_TRUE (e.getChain (6)->isOn());
    EXPECT_FALSE (e.getChain (7)->isOn());
    EXPECT_EQ (e.getChain (5)->voiceSubIndex, 0);
    EXPECT_EQ (e.getChain (6)->voiceSubIndex, 1);
    // The upper 16 bits hold the number of slots and the lower 16 the voices in use: 5 * 65536 + 2
    // = 327682.
    EXPECT_EQ (e.getVoiceStats(), (5 << 16) | 2);

    e.releaseVoice (6);
    EXPECT_EQ (e.getVoiceStats(), (5 << 16) | 2); // released still counts
    e.voiceFinished (6);                        // nothing ends the voice: freed
    EXPECT_FALSE (e.getChain (6)->isOn());
    EXPECT_EQ (e.getVoiceStats(), (5 << 16) | 1);

    e.releaseVoice (-3); // outside the voice chains: ignored
    e.voiceFinished (3);
    // Chain 3 is the main chain. Had the number been taken as a voice, finishing it would have
    // switched the whole main chain off.
    EXPECT_TRUE (e.getChain (kChainMain)->isOn());
}

TEST (EngineVoices, SlotChoice)
{
    VoiceManager_PolyphonicID vm;
    vm.initSlots();
    // fill all five
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (vm.allocateOne (k, 10 + k, 0), 5 + k);
    // all active: the oldest start
    EXPECT_EQ (vm.allocateOne (7, 20, 0), 5);
    // some released: the earliest release
    vm.releaseSlot (8);
    // Chain 8 was released before 7, so it is taken next, although 7 has the lower number and the
    // earlier start (2 against 3). The order of release decides.
    vm.releaseSlot (7);
    EXPECT_EQ (vm.allocateOne (8, 21, 0), 8);
    // the same key and sub-index reuses its slot
    EXPECT_EQ (vm.allocateOne (9, 11, 0), 6);
    // Chain 7 is released and not taken again, yet it still counts as in use.
    EXPECT_EQ (vm.stats(), (5 << 16) | 5);

    int chains[5];
    EXPECT_EQ (vm.findVoices (11, chains), 1);
    EXPECT_EQ (chains[0], 6);
    VoiceManager_PolyphonicID fresh;
    fresh.initSlots();
    // Otherwise an event with key 0 would reach slots that no note has ever used.
    EXPECT_EQ (fresh.findVoices (0, chains), 0); // no slot has key 0 after init

    vm.setLimit (-2);
    EXPECT_EQ (vm.allocateOne (1, 99, 0), 5); // no usable slot: slot 0
    vm.setLimit (50);
    VoiceAllocation pairs[5];
    // Asks for 99 voices. The count must be clamped to five, as the array has room for no more.
    EXPECT_EQ (vm.allocate (1, 98, 99, pairs), 5); // clamped to the slots
}

TEST (EngineVoices, KeyedEventsReachTheirVoicesOnly)
{
    AudioStream e;
    probe::registerAll (e);
    e.createVoiceManagerOfType (0);
    e.createVoiceChains();
    e.createModule (probe::kGainType, kChainAllVoices, 4);
    EngineEvent on;
    on.type = EngineEventType::VoiceOn;
    on.voiceKey = 61;
    e.dispatchEvent (on);

    EngineEvent v;
    v.type = EngineEventType::SetValue;
    v.chainId = kChainVoiceKey;
    v.voiceKey = 61;
    v.moduleId = 4;
    // An event made by hand must carry the wide upper bound that setVoiceTarget would have
    // written, so that it takes in every sub-index of the key.
    v.voiceTo = 1024;
    v.floatValue = 3.0f;
    EXPECT_TRUE (e.dispatchEvent (v));
    EXPECT_EQ (static_cast<probe::Gain*> (e.getModule (5, 4))->gain, 3.0f);
    EXPECT_EQ (static_cast<probe::Gain*> (e.getModule (6, 4))->gain, 1.0f);

    v.voiceKey = 0; // nobody
    v.floatValue = 5.0f;
    e.dispatchEvent (v);
    v.chainId = kChainAllVoices;
    v.floatValue = 6.0f;
    e.dispatchEvent (v);
    // An event for all voices reaches each chain whether or not it is sounding; only chain 5 was
    // started here.
    for (int c = 5; c <= 9; ++c)
        EXPECT_EQ (static_cast<probe::Gain*> (e.getModule (c, 4))->gain, 6.0f);
}

TEST (EngineVoices, UnmanagedAllocatesNothing)
{
    AudioStream e;
    e.createVoiceManager();
    e.createVoiceChains();
    EngineEvent on;
    on.type = EngineEventType::VoiceOn;
    on.voiceKey = 1;
    e.dispatchEvent (on);
    for (int c = 5; c <= 9; ++c)
        EXPECT_FALSE (e.getChain (c)->isOn());
    EXPECT_EQ (e.getVoiceStats(), 5 << 16);
}

TEST (EngineVoices, KillRequestFreesEveryVoice)
{
    Graph g;
    g.e.createVoiceManagerOfType (0);
    g.e.createVoiceChains();
    EngineEvent ev;
    ev.type = EngineEventType::SetVoicesPerNote;
    ev.intValue = 3;
    g.e.dispatchEvent (ev);
    ev.type = EngineEventType::VoiceOn;
    g.e.dispatchEvent (ev);
    // The mask keeps the count of voices in use and drops the number of slots above it.
    EXPECT_EQ (g.e.getVoiceStats() & 0xffff, 3);
    g.e.killAllVoices();
    g.run (16);
    EXPECT_EQ (g.e.getVoiceStats() & 0xffff, 0);
    for (int c = 5; c <= 9; ++c)
        EXPECT_FALSE (g.e.getChain (c)->isOn());
}

//==============================================================================
TEST (EngineTuners, ExactValues)
{
    Tuner_Standard standard;
    Tuner_Standard_C5 c5;
    // Pitch is in 64ths with one 64th to a semitone and 0 at MIDI note 64, so 5/64 is note 69, or
    // 440 Hz. The values compared with EXPECT_EQ fix the exact float result, rounding included.
    EXPECT_EQ (standard.pitchToFrequency (5.0f / 64.0f), 440.0f);
    EXPECT_EQ (standard.pitchToFrequency (17.0f / 64.0f), 880.000122f);
    EXPECT_EQ (c5.pitchToFrequency (17.0f / 64.0f), 1760.0f);
    EXPECT_NEAR (c5.pitchToFrequency (5.0f / 64.0f), 880.0001f, 1e-3f);
    EXPECT_NEAR (standard.pitchToFrequency (0.0f), 329.6034f, 2e-3f);
    EXPECT_NEAR (standard.pitchToFrequency (-1.0f), 8.17636f, 1e-4f);
    EXPECT_NEAR (standard.pitchToFrequency (63.0f / 64.0f), 12544.76f, 0.05f);

    for (const Tuner* t : { (const Tuner*) &standard, (const Tuner*) &c5 })
    {
        // The two tuners differ by an octave in absolute pitch but not in intervals, so the ratios
        // must agree. Twelve 64ths are an octave, a factor of about 2.
        EXPECT_EQ (t->transposeToRatio (0.0f), 1.0f);
        EXPECT_EQ (t->transposeToRatio (12.0f / 64.0f), 2.00000024f);
        EXPECT_NEAR (t->transposeToRatio (-12.0f / 64.0f), 0.50000006f, 1e-7f);
        EXPECT_NEAR (t->transposeToRatio (1.0f / 64.0f), 1.05961f, 1e-5f);
    }
    EXPECT_TRUE (std::isfinite (standard.pitchToFrequency (std::nanf (""))));
    EXPECT_TRUE (std::isfinite (standard.pitchToFrequency (1.0e9f)));
}

TEST (EngineTuners, RunGivesTheSingleValuesBitForBit)
{
    // A sweep over the whole pitch range and beyond, with the clamps' edges, NaN and infinities,
    // in a length that leaves a tail after the groups of four.
    std::vector<float> pitch;
    for (int i = 0; i <= 4000; ++i)
        pitch.push_back (-30.0f + 0.015f * (float) i);
    for (float x : { -1.0e9f, -22.578125f, -22.5f, 18.828125f, 18.9f, 1.0e9f, 0.0f, -0.0f, 5.0f / 64.0f,
                     std::nanf (""), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() })
        pitch.push_back (x);
    // Brings the length to 4001 + 12 + 1 = 4014, which is 1003 groups of four and a tail of two.
    pitch.push_back (0.25f);

    Tuner_Standard standard;
    Tuner_Standard_C5 c5;
    for (const Tuner* t : { (const Tuner*) &standard, (const Tuner*) &c5 })
    {
        std::vector<float> run (pitch.size());
        t->pitchesToFrequencies (pitch.data(), run.data(), (int) run.size());
        for (size_t i = 0; i < pitch.size(); ++i)
        {
            // Compared by bytes, because == would call 0 and -0 equal and a NaN unequal to itself.
            const float single = t->pitchToFrequency (pitch[i]);
            ASSERT_EQ (std::memcmp (&run[i], &single, sizeof single), 0) << "pitch " << pitch[i];
        }
    }
}

TEST (EngineTuners, SelectorKeepsTheTunerOnBadValues)
{
    AudioStream e;
    const Tuner* first = e.getTuner();
    EXPECT_EQ (first->pitchToFrequency (5.0f / 64.0f), 440.0f);
    EngineEvent sel;
    sel.type = EngineEventType::SelectTuner;
    sel.intValue = 1;
    EXPECT_TRUE (e.dispatchEvent (sel));
    EXPECT_EQ (e.getTuner()->pitchToFrequency (17.0f / 64.0f), 1760.0f);
    sel.intValue = 7;
    // An unknown number is reported as unhandled, and the tuner chosen before stays in use; the
    // 1760 below could not come from the standard one.
    EXPECT_FALSE (e.dispatchEvent (sel));
    ASSERT_NE (e.getTuner(), nullptr);
    EXPECT_EQ (e.getTuner()->pitchToFrequency (17.0f / 64.0f), 1760.0f);

    // Covers switching back to the standard tuner: selecting one must not allocate.
    AllocationScope scope;
    sel.intValue = 0;
    e.dispatchEvent (sel);
    EXPECT_EQ (scope.count(), 0u);
}
