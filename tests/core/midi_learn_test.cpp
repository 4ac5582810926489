// MIDI learn and the controller map, driven through a spy processor.

#include <gtest/gtest.h>
#include "tests/support/time_scale.h"

#include "core/MidiCCMap.h"
#include "core/ParameterDelivery.h"
#include "core/UndoHistory.h"
#include "spy_process.h"
#include "tests/support/alloc_counter.h"

#include <chrono>
#include <future>
#include <thread>

namespace
{
/** Counts writes that would tell the host. */
struct HostWriter : IParameterChangeNotifier
{
    void setParameterNotifyingHost (int, float) override { ++notified; }
    void beginParameterChangeGesture (int) override { ++notified; }
    void endParameterChangeGesture (int) override { ++notified; }
    // These two overrides leave the count alone, so notified moves for host writes and gesture
    // calls and not for plain parameter or state writes.
    void setParameter (int, float) override {}
    void setClosedParameterState (int, const ClosedParameterInternal*, int) override {}
    int notified = 0;
};

// Wires a real model, delivery, undo history and controller map to a spy processor, with eight
// parameters named P0 to P7. The test thread plays the audio thread.
struct LearnFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (engine.create());
        ASSERT_TRUE (model.allocateRecords (8, 0));
        for (int i = 0; i < 8; ++i)
        {
            model.setName (i, "P" + juce::String (i));
            // A parameter's first write is delivered even when the value does not change. Spending
            // that write here, before the notifier is attached at the end of the set-up, keeps it
            // out of the spy's call counts.
            model.setNormalised (0, i, 0.0f);
        }
        model.setChangeNotifier (&delivery);
        process.declareHandlers (8, &engine);
        // The host writer is handed to the undo history alone, so its counter can move only
        // through undo.
        undo.setTargets (&host, &modified, &model);
        map.setTargets (&model, &process);
        // Marks the thread running the test. A controller call from another thread takes the
        // pending queue instead, which one test below relies on.
        process.markAudioThread();
    }

    /** One control change as the core's MIDI walk hands it over. */
    bool controller (int offset, int cc, int value) { return map.handleController (learn, offset, cc, value); }

    // Learn mode stays on after a tie is made, so a test that wants plain controller handling
    // afterwards must clear learn.active itself.
    void learnFor (int target)
    {
        learn.active = true;
        learn.target = target;
    }

    AudioStreamHandle engine;
    ParameterManager model;
    SpyProcess process;
    AtomicModifiedFlag modified;
    // Must stay below process, model and modified: members are initialised in declaration order
    // and this one is built from them.
    ParameterDelivery delivery { process, model, &modified };
    HostWriter host;
    UndoHistory undo;
    MidiCCMap map;
    MidiLearnState learn;
};
} // namespace

TEST_F (LearnFixture, LearningTiesTheControllerAndAppliesTheSameMessage)
{
    learnFor (5);
    // Returns true because a tie was made. The same message also sets the value: 64 / 127 =
    // 0.503937, at sample offset 32.
    EXPECT_TRUE (controller (32, 7, 64));
    ASSERT_EQ (map.getNumMappings(), 1);
    int cc = 0, index = 0;
    ASSERT_TRUE (map.getMapping (0, cc, index));
    EXPECT_EQ (cc, 7);
    EXPECT_EQ (index, 5);
    ASSERT_EQ (process.numMappingCalls, 1);
    EXPECT_EQ (process.mappingCalls[0].kind, 'a');
    EXPECT_EQ (process.mappingCalls[0].source, 0);

    EXPECT_NEAR (model.getNormalised (5), 0.503937f, 1.0e-6f);
    ASSERT_EQ (process.numCalls, 1);
    EXPECT_EQ (process.calls[0].offset, 32);
    EXPECT_EQ (process.calls[0].index, 5);
    EXPECT_EQ (process.calls[0].senderTime, 32);
    EXPECT_TRUE (process.calls[0].senderOpen);

    // the same controller again: no new tie, nobody told, the value still applies
    EXPECT_FALSE (controller (40, 7, 127));
    EXPECT_EQ (map.getNumMappings(), 1);
    EXPECT_EQ (process.numMappingCalls, 1);
    EXPECT_FLOAT_EQ (model.getNormalised (5), 1.0f);
    EXPECT_EQ (process.numCalls, 2);
}

TEST_F (LearnFixture, ASecondControllerReplacesTheTie)
{
    // Learning is still on for parameter 5 when controller 11 arrives, so the tie to 7 gives way
    // and the parameter keeps a single controller.
    learnFor (5);
    controller (0, 7, 10);
    EXPECT_TRUE (controller (0, 11, 20));
    EXPECT_EQ (map.getControllerFor (5), 11);
    EXPECT_EQ (map.getNumMappings(), 1);
    // The three calls are: 7 added, the tie of parameter 5 removed, 11 added. The removal has to
    // be reported before the new tie.
    ASSERT_EQ (process.numMappingCalls, 3);
    EXPECT_EQ (process.mappingCalls[1].kind, 'r');
    EXPECT_EQ (process.mappingCalls[1].index, 5);
    EXPECT_EQ (process.mappingCalls[2].kind, 'a');
    EXPECT_EQ (process.mappingCalls[2].controller, 11);

    learn.active = false;
    // Learning is off and 7 is no longer tied, so its 127 must leave the 20 / 127 set by
    // controller 11 in place.
    const float before = model.getNormalised (5);
    controller (0, 7, 127);
    EXPECT_FLOAT_EQ (model.getNormalised (5), before);
}

TEST_F (LearnFixture, OneControllerDrivesSeveralParametersAtOneOffset)
{
    learnFor (2);
    // Value 0 ties the controller just as well as a larger value would; learning does not depend
    // on movement.
    controller (0, 1, 0);
    learnFor (3);
    controller (0, 1, 0);
    learn.active = false;
    // Discards what learning delivered, so that calls[0] below is the first event of the message
    // under test.
    process.numCalls = 0;

    controller (48, 1, 100);
    // One message gives one event per tied parameter, 2 before 3, and both carry the offset and
    // the value 100 / 127 of that message.
    ASSERT_EQ (process.numCalls, 2);
    EXPECT_EQ (process.calls[0].index, 2);
    EXPECT_EQ (process.calls[1].index, 3);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (process.calls[(size_t) i].offset, 48);
        EXPECT_EQ (process.calls[(size_t) i].senderTime, 48);
        EXPECT_FLOAT_EQ (process.calls[(size_t) i].value, 100.0f / 127.0f);
    }
}

TEST_F (LearnFixture, LearntControllersNeitherTellTheHostNorMakeUndoSteps)
{
    learnFor (4);
    controller (0, 20, 30);
    learn.active = false;
    // Fifteen messages, from 0 to 126 in steps of 9. The first already moves the value away from
    // the learnt 30 / 127.
    for (int v = 0; v < 128; v += 9)
        controller (v, 20, v);
    EXPECT_EQ (host.notified, 0);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (modified.isProgramModified()); // the program did change
}

TEST_F (LearnFixture, NoTieWithoutATargetOrWithLearnOff)
{
    // A target of -1 means that no parameter has been chosen, so the message is refused although
    // learning is on.
    learnFor (-1);
    EXPECT_FALSE (controller (0, 7, 64));
    learn.active = false;
    learn.target = 3;
    EXPECT_FALSE (controller (0, 7, 64));
    EXPECT_EQ (map.getNumMappings(), 0);

    // restarting learn mode keeps the old target
    learn.active = true;
    EXPECT_TRUE (controller (0, 9, 64));
    EXPECT_EQ (map.getControllerFor (3), 9);
}

TEST_F (LearnFixture, MapOperations)
{
    // The controller comes first and the parameter second. The result tells whether the map
    // changed, and the processor is told only when it did.
    EXPECT_TRUE (map.setMapping (7, 1));
    EXPECT_FALSE (map.setMapping (7, 1));
    EXPECT_EQ (process.numMappingCalls, 1);
    // Removal goes by parameter, not by controller. Parameter 2 has no tie, so nothing changes and
    // no call is made.
    EXPECT_FALSE (map.removeMapping (2));
    EXPECT_EQ (process.numMappingCalls, 1);
    EXPECT_TRUE (map.removeMapping (1));
    EXPECT_EQ (map.getControllerFor (1), -1);

    map.setMapping (1, 1);
    map.setMapping (2, 2);
    map.setMapping (3, 3);
    map.removeMapping (2);
    // The -5 values show whether getMapping wrote its outputs. After the failed read at position
    // 2, cc must still hold the 3 from the read before.
    int cc = -5, index = -5;
    ASSERT_TRUE (map.getMapping (1, cc, index));
    EXPECT_EQ (cc, 3); // order of the others kept
    EXPECT_FALSE (map.getMapping (2, cc, index));
    EXPECT_EQ (cc, 3);

    const int before = process.numMappingCalls;
    map.clear();
    EXPECT_EQ (map.getNumMappings(), 0);
    // Unlike removeMapping, clear drops the ties without telling the processor.
    EXPECT_EQ (process.numMappingCalls, before);
}

TEST_F (LearnFixture, TheLearnPathNeitherAllocatesNorLocksTheEngine)
{
    // warm up: the first claim of each pool queue may touch nothing new, but be safe
    learnFor (6);
    controller (0, 30, 1);
    learn.active = false;
    EXPECT_FALSE (engine->hasPendingEvents());

    learnFor (1);
    {
        // Counts allocations for this block alone; the warm-up above and the checks below stay
        // outside.
        AllocationScope scope;
        controller (16, 31, 90);   // learns and applies
        controller (32, 31, 100);  // applies
        controller (48, 30, 127);  // learn is on: 30 now moves 6 and 1
        controller (64, 32, 5);    // learns again: replaces 31
        EXPECT_EQ (scope.count(), 0u);
    }
    EXPECT_EQ (map.getControllerFor (1), 32);
    // the events went straight into the engine's active queue, not the locked pending queue
    EXPECT_FALSE (engine->hasPendingEvents());
    // One call from the warm-up, one each for the two messages of controller 31, two for
    // controller 30, which by then drives 6 and 1, and one for controller 32.
    EXPECT_EQ (process.numCalls, 6);
}

TEST_F (LearnFixture, OffTheAudioThreadEventsGoThroughThePendingQueue)
{
    map.setMapping (7, 2);
    // This thread was never marked as the audio thread, so its event has to wait in the pending
    // queue. The join makes the checks below safe to read.
    std::thread other ([this] { controller (0, 7, 64); });
    other.join();
    EXPECT_TRUE (engine->hasPendingEvents());
    EXPECT_EQ (process.numCalls, 1);
}

//==============================================================================
TEST (MidiMappingText, OnlyWholeNumbersUpTo127)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // The whole trimmed text must be a number from 0 to 127. Leading zeros are fine; a sign,
    // fraction, exponent or trailing letter gives -1, and so does a number too large for an int.
    const Case cases[] = {
        { "7", 7 },     { "0", 0 },     { "127", 127 }, { " 12 ", 12 }, { "007", 7 },
        { "128", -1 },  { "None", -1 }, { "none", -1 }, { "", -1 },      { "-1", -1 },
        { "7.5", -1 },  { "12x", -1 },  { "x12", -1 },  { "1e2", -1 },   { "99999999999", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiCCMap::parseController (c.text), c.expected) << '"' << c.text << '"';
}

TEST_F (LearnFixture, PreferencesKeysRoundTrip)
{
    map.setMapping (7, 0);
    map.setMapping (127, 3);
    juce::PropertySet saved;
    map.writeTo (saved);
    EXPECT_EQ (saved.getValue ("P0_CC"), "7");
    EXPECT_EQ (saved.getValue ("P1_CC"), "None");
    EXPECT_EQ (saved.getValue ("P3_CC"), "127");
    // Each of the eight parameters gets a key made of its name and _CC. Untied ones are written as
    // None rather than left out.
    EXPECT_EQ (saved.getAllProperties().size(), 8);

    saved.setValue ("P1_CC", "128");
    saved.setValue ("P2_CC", "4.5");
    saved.setValue ("P4_CC", "none");
    saved.setValue ("P5_CC", "12");
    MidiCCMap other;
    // A map without a processor still loads and answers questions.
    other.setTargets (&model, nullptr);
    other.setMapping (1, 6); // replaced by the load
    other.readFrom (saved);
    // P0, P3 and P5 hold usable numbers. 128, 4.5 and none count as untied, and the earlier tie of
    // parameter 6 goes because its saved text is None.
    EXPECT_EQ (other.getNumMappings(), 3);
    EXPECT_EQ (other.getControllerFor (0), 7);
    EXPECT_EQ (other.getControllerFor (1), -1);
    EXPECT_EQ (other.getControllerFor (2), -1);
    EXPECT_EQ (other.getControllerFor (3), 127);
    EXPECT_EQ (other.getControllerFor (5), 12);
    EXPECT_EQ (other.getControllerFor (6), -1);
}

namespace
{
/** Checks from another thread, on every write, that the map's lock is free. */
struct WatchingProperties : juce::PropertySet
{
    explicit WatchingProperties (MidiCCMap& m) : map (m) {}

    void propertyChanged() override
    {
        // The question comes from another thread because a re-entrant lock would let the writing
        // thread in even while it was held.
        auto f = std::async (std::launch::async, [this] { return map.getNumMappings(); });
        if (f.wait_for (tarvo2::test::scaled (std::chrono::seconds (2))) != std::future_status::ready)
            ++blocked;
        // The destructor of a future from std::async waits for its task. Letting it go here would
        // hang if the map's lock were held, so the futures are kept until the write is over.
        pending.push_back (std::move (f));
    }

    MidiCCMap& map;
    int blocked = 0;
    std::vector<std::future<int>> pending;
};
} // namespace

TEST_F (LearnFixture, TheMapLockIsNotHeldWhileThePreferencesAreWritten)
{
    map.setMapping (7, 0);
    WatchingProperties file (map);
    map.writeTo (file);
    EXPECT_EQ (file.blocked, 0);
    // Eight questions were asked, one per key, so the zero above is not just the result of a
    // callback that never ran.
    EXPECT_EQ (file.pending.size(), 8u);
}
