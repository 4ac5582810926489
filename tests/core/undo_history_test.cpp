// The undo history: steps from gestures, merging, undo and redo through the write path,
// the compare position, snapshots and marks.

#include <gtest/gtest.h>

#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"
#include "core/UndoHistory.h"

#include <vector>

namespace
{
// Time in milliseconds that only the tests move, so the merge window is checked without waiting.
uint32_t fakeNow = 1000;
uint32_t fakeClock() { return fakeNow; }

/** The core's write path as undo uses it: values go into the model; the order is recorded. */
struct Writer : IParameterChangeNotifier
{
    explicit Writer (ParameterManager& m) : model (m) {}
    void setParameterNotifyingHost (int index, float value) override
    {
        // Only writes made through this method are logged. The fixture's gestures set the model
        // directly, so the list holds what undo and redo wrote, in their order.
        writes.push_back (index);
        model.setNormalised (0, index, value);
    }
    void beginParameterChangeGesture (int) override {}
    void endParameterChangeGesture (int) override {}
    void setParameter (int index, float value) override { model.setNormalised (0, index, value); }
    void setClosedParameterState (int index, const ClosedParameterInternal* state, int flags) override
    {
        // The state is reduced to its parameter index, with -1 for a null pointer, so no pointer
        // is kept after the call. The model is not touched.
        stateWrites.push_back ({ index, state != nullptr ? state->getParameterIndex() : -1, flags });
    }
    struct StateWrite
    {
        int index, stateIndex, flags;
    };
    ParameterManager& model;
    std::vector<int> writes;
    std::vector<StateWrite> stateWrites;
};

/** A closed state holding one number. */
struct NumberState : ClosedParameterInternal
{
    NumberState (int index, int v) : ClosedParameterInternal (index), value (v) {}
    void resetToDefault() override { value = 0; }
    void saveTo (juce::MemoryBlock& b) const override { b.append (&value, sizeof (value)); }
    void loadFrom (const juce::MemoryBlock& b) override
    {
        // A block shorter than an int leaves the value as it was.
        if (b.getSize() >= sizeof (value))
            std::memcpy (&value, b.getData(), sizeof (value));
    }
    ClosedParameterInternal* clone() const override { return new NumberState (getParameterIndex(), value); }
    // The cast is unchecked here and in equals, so both sides must be NumberState objects.
    void assign (const ClosedParameterInternal& o) override { value = static_cast<const NumberState&> (o).value; }
    bool equals (const ClosedParameterInternal& o) const override
    {
        return value == static_cast<const NumberState&> (o).value;
    }
    int value;
};

struct UndoFixture : ::testing::Test
{
    void SetUp() override
    {
        // The clock is a global shared by the tests, so each one sets it back to the same start.
        fakeNow = 1000;
        ASSERT_TRUE (model.allocateRecords (6, 0));
        for (int i = 0; i < 6; ++i)
            model.setNormalised (0, i, 0.0f);
        history.setTargets (&writer, &modified, &model);
        history.setClock (fakeClock);
    }

    /** One gesture of a control on a parameter, as the editor makes it. */
    void gesture (int source, int index, float to, bool coalesce = true)
    {
        ParameterChangeSet set (source);
        // The old value must be read before the model is changed. In the other order before and
        // after would be equal, and a set without a change records no step.
        set.beginFloat (index, model.getNormalised (index));
        model.setNormalised (0, index, to);
        set.updateFloat (index, to);
        history.record (set, coalesce);
    }

    // The order of these members matters: writer keeps a reference to model, and history is given
    // pointers to the three above it. Being declared last, history is destroyed first, while its
    // targets still exist.
    ParameterManager model;
    Writer writer { model };
    AtomicModifiedFlag modified;
    UndoHistory history;
};
} // namespace

TEST_F (UndoFixture, OneGestureIsOneStep)
{
    EXPECT_FALSE (history.canUndo());
    gesture (100, 0, 0.5f);
    EXPECT_EQ (history.getNumSteps(), 1);
    EXPECT_TRUE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    history.undo();
    EXPECT_FLOAT_EQ (model.getNormalised (0), 0.0f);
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (history.canRedo());
    history.redo();
    EXPECT_FLOAT_EQ (model.getNormalised (0), 0.5f);
    EXPECT_TRUE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
}

TEST_F (UndoFixture, MergingBySourceAndTime)
{
    struct Case
    {
        const char* what;
        int secondSource;
        uint32_t gapMs;
        bool coalesce;
        int steps;
    };
    // A gap of 500 ms still merges and 600 ms no longer does, so the cases pin the limit between
    // the two. The last three stay well inside it and show that source and coalesce flag also
    // decide.
    const Case cases[] = {
        { "same control 300 ms apart", 100, 300, true, 1 },
        { "same control 500 ms apart", 100, 500, true, 1 },
        { "same control 600 ms apart", 100, 600, true, 2 },
        { "different controls 100 ms apart", 101, 100, true, 2 },
        { "without coalescing", 100, 100, false, 2 },
        { "no source", -1, 100, true, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty history, so the clock can simply run on from the case
        // before.
        history.clear();
        model.setNormalised (0, 0, 0.1f);
        // In the last case both gestures have source -1. Equal sources would merge after 100 ms,
        // so two steps show that -1 matches nothing, not even itself.
        gesture (c.secondSource == -1 ? -1 : 100, 0, 0.3f);
        fakeNow += c.gapMs;
        gesture (c.secondSource, 0, 0.6f, c.coalesce);
        EXPECT_EQ (history.getNumSteps(), c.steps);

        if (c.steps == 1)
        {
            const auto step = history.getStep (0);
            ASSERT_EQ (step.floatChanges.size(), 1u);
            // The changes 0.1 to 0.3 and 0.3 to 0.6 become one from 0.1 to 0.6; the value in
            // between is gone.
            EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.1f);
            EXPECT_FLOAT_EQ (step.floatChanges[0].after, 0.6f);
            history.undo(); // restores the value before the first change
            EXPECT_FLOAT_EQ (model.getNormalised (0), 0.1f);
        }
    }
}

TEST_F (UndoFixture, MergeByParameterIndexKeepsEveryChange)
{
    // a state-only step, then float gestures of the same source: nothing is lost
    ParameterChangeSet stateSet (7);
    NumberState a (5, 1), b (5, 2);
    // The values 1 and 2 differ, so this set counts as a change although it holds no float.
    stateSet.beginState (5, a);
    stateSet.updateState (5, b);
    history.record (stateSet, true);
    fakeNow += 100;
    gesture (7, 2, 0.4f);
    fakeNow += 100;
    gesture (7, 1, 0.8f);
    fakeNow += 100;
    gesture (7, 2, 0.9f);

    // Each record comes 100 ms after the one before from source 7, so all four join one step.
    // Parameter 2 was moved twice and has one entry, and the entries are ordered by index although
    // 2 was moved before 1.
    ASSERT_EQ (history.getNumSteps(), 1);
    const auto step = history.getStep (0);
    ASSERT_EQ (step.floatChanges.size(), 2u);
    EXPECT_EQ (step.floatChanges[0].parameterIndex, 1);
    EXPECT_EQ (step.floatChanges[1].parameterIndex, 2);
    // Parameter 2 went from 0 to 0.4 and then to 0.9; the entry keeps the first before and the
    // last after.
    EXPECT_FLOAT_EQ (step.floatChanges[1].before, 0.0f);
    EXPECT_FLOAT_EQ (step.floatChanges[1].after, 0.9f);
    ASSERT_EQ (step.stateChanges.size(), 1u);

    history.undo();
    EXPECT_FLOAT_EQ (model.getNormalised (1), 0.0f);
    EXPECT_FLOAT_EQ (model.getNormalised (2), 0.0f);
    ASSERT_EQ (writer.stateWrites.size(), 1u);
    EXPECT_EQ (writer.stateWrites[0].index, 5);
    EXPECT_EQ (writer.stateWrites[0].flags, 3);
}

TEST_F (UndoFixture, EmptyChangeSetsRecordNothing)
{
    ParameterChangeSet set (3);
    set.beginFloat (0, 0.5f);
    // The two floats do differ, by about eight of the smallest steps at 0.5, so an exact
    // comparison would record a step. The history has to treat so small a move as none.
    set.updateFloat (0, 0.5f + 5.0e-7f);
    history.record (set, true);
    EXPECT_EQ (history.getNumSteps(), 0);
    EXPECT_FALSE (history.canUndo());

    NumberState same (5, 4);
    ParameterChangeSet states (3);
    states.beginState (5, same);
    states.updateState (5, same);
    history.record (states, true);
    EXPECT_EQ (history.getNumSteps(), 0);
}

TEST_F (UndoFixture, RecordingAfterUndoDropsTheRedoBranch)
{
    gesture (1, 0, 0.2f);
    gesture (2, 1, 0.4f);
    history.undo();
    gesture (2, 1, 0.7f); // same source right away: never merges into a dropped branch
    // The undo left the cursor at 1, so the new gesture replaces the undone step: 0.2 stays at
    // position 0 and 0.7 takes position 1.
    EXPECT_EQ (history.getNumSteps(), 2);
    EXPECT_FALSE (history.canRedo());
    EXPECT_FLOAT_EQ (history.getStep (1).floatChanges[0].after, 0.7f);
}

TEST_F (UndoFixture, AppendedStepsNeverMerge)
{
    gesture (1, 0, 0.2f);
    gesture (2, 1, 0.4f);
    history.undo();
    UndoStep partset;
    partset.floatChanges.push_back ({ 3, 0.0f, 1.0f });
    // Appending at cursor 1 drops the undone step, so the new one lands at position 1 and the
    // count stays at 2.
    history.appendStep (partset);
    EXPECT_EQ (history.getNumSteps(), 2);
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.getStep (1).floatChanges[0].parameterIndex, 3);

    // Source 1 made the first step and the clock has not moved, yet the gesture becomes a third
    // step, because an appended step lies between them.
    gesture (1, 0, 0.9f);
    EXPECT_EQ (history.getNumSteps(), 3);
}

TEST_F (UndoFixture, UndoToTheStartClearsTheModifiedMark)
{
    gesture (1, 0, 0.2f);
    gesture (2, 1, 0.4f);
    // The flag is set by hand after the gestures, so the test starts from a known mark. The first
    // undo leaves one step applied and the mark stays; the second reaches cursor 0 and clears it.
    modified.setProgramModified (true);
    history.undo();
    EXPECT_TRUE (modified.isProgramModified());
    history.undo();
    EXPECT_FALSE (modified.isProgramModified());
}

TEST_F (UndoFixture, MetaParametersAreWrittenLast)
{
    // Parameter 0 has the lowest index, so plain index order would write it first. Both directions
    // must give 1, 2, 0.
    model.setMeta (0);
    ParameterChangeSet set (9);
    for (int i : { 0, 1, 2 })
    {
        set.beginFloat (i, 0.0f);
        set.updateFloat (i, 0.5f);
    }
    history.record (set, false);
    history.undo();
    EXPECT_EQ (writer.writes, (std::vector<int> { 1, 2, 0 }));
    writer.writes.clear();
    history.redo();
    EXPECT_EQ (writer.writes, (std::vector<int> { 1, 2, 0 }));
}

TEST_F (UndoFixture, ComparePositionSwapsWithTheCursor)
{
    gesture (1, 0, 0.2f);
    gesture (2, 1, 0.4f);
    gesture (3, 2, 0.6f);
    // The compare position starts at 0 and the cursor stands at 3. The swap exchanges the two
    // numbers, and a second swap brings them back.
    history.swapMarkedPosition();
    EXPECT_EQ (history.getCursor(), 0);
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (history.canRedo());
    EXPECT_FLOAT_EQ (model.getNormalised (2), 0.6f); // no value written
    history.swapMarkedPosition();
    EXPECT_EQ (history.getCursor(), 3);
    EXPECT_TRUE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    history.swapMarkedPosition();
    // The swap left the cursor at 0 and the compare position at 3. Recording there drops the three
    // steps ahead and leaves one, so a position of 3 would lie past the end.
    gesture (4, 3, 0.1f); // a recording resets the compare position
    EXPECT_EQ (history.getComparePosition(), 0);
}

TEST_F (UndoFixture, SnapshotAndMark)
{
    gesture (1, 0, 0.2f);
    gesture (2, 1, 0.4f);
    // The snapshot has to outlive clear() and bring back the cursor as well as the steps.
    history.saveSnapshot();
    history.clear();
    EXPECT_EQ (history.getNumSteps(), 0);
    history.restoreSnapshot();
    EXPECT_EQ (history.getNumSteps(), 2);
    EXPECT_EQ (history.getCursor(), 2);
    EXPECT_TRUE (history.canUndo());

    history.setMark();
    gesture (3, 2, 0.6f);
    gesture (4, 3, 0.8f);
    // The mark was set at two steps, so the two later gestures are cut off and cannot be redone.
    history.truncateToMark();
    EXPECT_EQ (history.getNumSteps(), 2);
    EXPECT_FALSE (history.canRedo());
    EXPECT_FLOAT_EQ (model.getNormalised (3), 0.8f); // no value written
}

TEST_F (UndoFixture, UndoAtTheStartAndRedoAtTheEndDoNothing)
{
    history.undo();
    history.redo();
    EXPECT_TRUE (writer.writes.empty());
    // The gesture leaves the cursor at the end, so the redo has nothing ahead of it. The gesture
    // itself bypasses the writer, which is why the list must still be empty.
    gesture (1, 0, 0.2f);
    history.redo();
    EXPECT_TRUE (writer.writes.empty());
}
