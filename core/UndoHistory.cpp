/*
 * Keeps a linear list of parameter changes and replays their before or after values to step back
 * and forth. The cursor counts the steps in effect: those below it can be undone, those from it on
 * redone. New changes enter through record or appendStep, which cut off the redoable steps first,
 * while undo and redo write through the targets given to setTargets. The lock guards the list and
 * its positions, and refreshFlags publishes the result in two atomics after a change.
 */
#include "core/UndoHistory.h"
#include "core/ParameterManager.h"
#include "core/platform/PlatformClock.h"

#include <algorithm>

namespace
{
/** The system's millisecond counter (timeGetTime on Windows). */
uint32_t millisecondCounter() { return PlatformClock::milliseconds(); }
} // namespace

UndoHistory::UndoHistory() : clock (millisecondCounter)
{
    steps.reserve (kReserved);
}

UndoHistory::~UndoHistory() = default;

void UndoHistory::setTargets (IParameterChangeNotifier* w, IProgramModifiedFlag* m, ParameterManager* p) noexcept
{
    writer = w;
    modifiedFlag = m;
    parameters = p;
}

// Null selects the default counter, so record can call the clock unchecked.
void UndoHistory::setClock (Clock c) noexcept { clock = c != nullptr ? c : millisecondCounter; }

void UndoHistory::refreshFlags()
{
    undoable.store (cursor > 0, std::memory_order_release);
    redoable.store (cursor < (int) steps.size(), std::memory_order_release);
}

void UndoHistory::dropRedoSteps()
{
    // With three steps and the cursor at 1, steps 1 and 2 go; with the cursor at the end, nothing
    // does.
    steps.erase (steps.begin() + cursor, steps.end());
}

void UndoHistory::append (UndoStep&& step)
{
    dropRedoSteps();
    steps.push_back (std::move (step));
    cursor = (int) steps.size();
}

void UndoHistory::mergeIntoLast (UndoStep& step)
{
    // By parameter index: a change the last step lacks joins it with its own before value.
    auto& last = steps.back();
    for (auto& c : step.floatChanges)
    {
        // The binary search needs both lists sorted by parameter index, and inserting at the found
        // place keeps them so. A match keeps its old before value: 0.2 to 0.5, then 0.5 to 0.7,
        // becomes one change from 0.2 to 0.7.
        auto it = std::lower_bound (last.floatChanges.begin(), last.floatChanges.end(), c.parameterIndex,
                                    [] (const UndoFloatChange& e, int i) { return e.parameterIndex < i; });
        if (it != last.floatChanges.end() && it->parameterIndex == c.parameterIndex)
            it->after = c.after;
        else
            last.floatChanges.insert (it, c);
    }
    for (auto& c : step.stateChanges)
    {
        auto it = std::lower_bound (last.stateChanges.begin(), last.stateChanges.end(), c.parameterIndex,
                                    [] (const UndoStateChange& e, int i) { return e.parameterIndex < i; });
        if (it != last.stateChanges.end() && it->parameterIndex == c.parameterIndex)
            it->after = std::move (c.after);
        else
            last.stateChanges.insert (it, std::move (c));
    }
}

void UndoHistory::record (const ParameterChangeSet& changes, bool coalesce)
{
    const uint32_t t = clock();
    const juce::ScopedLock sl (lock);

    UndoStep step;
    changes.collectChanges (step);

    if (! step.empty())
    {
        const bool atEnd = cursor == (int) steps.size();
        // The window slides, since lastTime moves with each recorded change, so a long drag stays
        // one step. Source -1 never merges; the other methods set lastSource to it to end a run.
        const bool merge = atEnd && coalesce && t <= lastTime + kMergeWindowMs && ! steps.empty()
                           && changes.sourceId != -1 && changes.sourceId == lastSource;
        if (merge)
            mergeIntoLast (step);
        else
            append (std::move (step));
        lastSource = changes.sourceId;
        lastTime = t;
    }

    comparePosition = 0;
    refreshFlags();
}

void UndoHistory::appendStep (const UndoStep& step)
{
    const juce::ScopedLock sl (lock);
    append (UndoStep (step));
    lastSource = -1;
    comparePosition = 0;
    refreshFlags();
}

void UndoHistory::apply (const UndoStep& step, bool after)
{
    if (writer == nullptr)
        return;
    // Meta parameters are written last, after all ordinary ones; without a ParameterManager
    // everything goes in the first pass.
    for (const bool metaPass : { false, true })
    {
        for (const auto& c : step.floatChanges)
            if ((parameters != nullptr && parameters->isMeta (c.parameterIndex)) == metaPass)
                writer->setParameterNotifyingHost (c.parameterIndex, after ? c.after : c.before);
        for (const auto& c : step.stateChanges)
            if ((parameters != nullptr && parameters->isMeta (c.parameterIndex)) == metaPass)
                writer->setClosedParameterState (c.parameterIndex, after ? c.after.get() : c.before.get(), 3);
    }
}

void UndoHistory::undo()
{
    const juce::ScopedLock sl (lock);
    if (cursor <= 0)
        return;
    // The cursor drops first because the step to revert lies just below it: from 2, step 1 is
    // reverted. redo applies before advancing for the same reason.
    --cursor;
    lastSource = -1;
    comparePosition = 0;
    apply (steps[(size_t) cursor], false);
    // Cleared after the writes, so that a flag they may raise does not stay up at the start of the
    // history.
    if (cursor == 0 && modifiedFlag != nullptr)
        modifiedFlag->setProgramModified (false);
    refreshFlags();
}

void UndoHistory::redo()
{
    const juce::ScopedLock sl (lock);
    if (cursor >= (int) steps.size())
        return;
    lastSource = -1;
    comparePosition = 0;
    apply (steps[(size_t) cursor], true);
    ++cursor;
    refreshFlags();
}

void UndoHistory::clear()
{
    const juce::ScopedLock sl (lock);
    steps.clear();
    cursor = 0;
    comparePosition = 0;
    lastSource = -1;
    refreshFlags();
}

void UndoHistory::swapMarkedPosition()
{
    const juce::ScopedLock sl (lock);
    lastSource = -1;
    const int old = cursor;
    // Only positions move here; no parameter is written. From cursor 5 and compare position 0, one
    // swap gives 0 and 5, the next swaps back. The clamp covers a list truncateToMark has
    // shortened meanwhile.
    cursor = juce::jlimit (0, (int) steps.size(), comparePosition);
    comparePosition = old;
    refreshFlags();
}

void UndoHistory::saveSnapshot()
{
    const juce::ScopedLock sl (lock);
    lastSource = -1;
    savedSteps = steps;
    savedCursor = cursor;
    savedComparePosition = comparePosition;
}

void UndoHistory::restoreSnapshot()
{
    const juce::ScopedLock sl (lock);
    lastSource = -1;
    steps = std::move (savedSteps);
    // A moved-from vector has no specified contents. Emptying it means a second restore without a
    // new save gives an empty history.
    savedSteps.clear();
    cursor = juce::jlimit (0, (int) steps.size(), savedCursor);
    comparePosition = savedComparePosition;
    refreshFlags();
}

void UndoHistory::setMark()
{
    const juce::ScopedLock sl (lock);
    mark = cursor;
}

void UndoHistory::truncateToMark()
{
    const juce::ScopedLock sl (lock);
    // The mark is a plain count and may exceed a list cleared since, hence the clamp.
    cursor = juce::jlimit (0, (int) steps.size(), mark);
    dropRedoSteps();
    refreshFlags();
}

int UndoHistory::getNumSteps() const
{
    const juce::ScopedLock sl (lock);
    return (int) steps.size();
}

int UndoHistory::getCursor() const
{
    const juce::ScopedLock sl (lock);
    return cursor;
}

int UndoHistory::getComparePosition() const
{
    const juce::ScopedLock sl (lock);
    return comparePosition;
}

UndoStep UndoHistory::getStep (int i) const
{
    const juce::ScopedLock sl (lock);
    // Returned as a copy, usable after the lock is released; an index out of range gives a default
    // step.
    return i >= 0 && i < (int) steps.size() ? steps[(size_t) i] : UndoStep();
}
