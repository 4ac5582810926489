#pragma once
// The user's edits as undo steps. A finished gesture becomes one step; quick repeats on one
// control merge into the last step. Undo and redo write the remembered values back through
// the core's write path, so the host and the processor hear them. Message thread only.

#include "core/CoreInterfaces.h"
#include "core/ParameterChangeSet.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

class ParameterManager;

class UndoHistory
{
public:
    static constexpr int kReserved = 1024;
    /** Gestures of one control within this many milliseconds merge. */
    static constexpr uint32_t kMergeWindowMs = 500;
    using Clock = uint32_t (*)();

    UndoHistory();
    ~UndoHistory();

    void setTargets (IParameterChangeNotifier* writer, IProgramModifiedFlag* modifiedFlag,
                     ParameterManager* parameters) noexcept;
    /** Replaces the millisecond counter (tests). */
    void setClock (Clock clock) noexcept;

    /** Makes a step of a finished gesture, or merges it into the last step. */
    void record (const ParameterChangeSet& changes, bool coalesce);
    /** Appends a step that never merges (partset loads); drops the redo steps. */
    void appendStep (const UndoStep& step);
    void undo();
    void redo();
    void clear();
    /** Exchanges the cursor with the compare position (A/B compare). Writes no value. */
    void swapMarkedPosition();
    void saveSnapshot();
    void restoreSnapshot();
    void setMark();
    void truncateToMark();

    /** Read without the lock by the editor's buttons. */
    bool canUndo() const noexcept { return undoable.load (std::memory_order_acquire); }
    bool canRedo() const noexcept { return redoable.load (std::memory_order_acquire); }

    int getNumSteps() const;
    int getCursor() const;
    int getComparePosition() const;
    /** A copy of step i (0 when out of range gives an empty step). */
    UndoStep getStep (int i) const;

private:
    void dropRedoSteps();
    void append (UndoStep&& step);
    void mergeIntoLast (UndoStep& step);
    void apply (const UndoStep& step, bool after);
    void refreshFlags();

    juce::CriticalSection lock;
    IParameterChangeNotifier* writer = nullptr;
    IProgramModifiedFlag* modifiedFlag = nullptr;
    ParameterManager* parameters = nullptr;
    Clock clock;

    std::atomic<bool> undoable { false }, redoable { false };
    std::vector<UndoStep> steps;
    int cursor = 0;
    int comparePosition = 0;
    std::vector<UndoStep> savedSteps;
    int savedCursor = 0;
    int savedComparePosition = 0;
    int mark = 0;
    int32_t lastSource = -1;
    uint32_t lastTime = 0;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};
