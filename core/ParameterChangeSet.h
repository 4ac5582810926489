#pragma once
// What one gesture on an editor control changed, and the undo step made from it.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ClosedParameterInternal;

struct UndoFloatChange
{
    int32_t parameterIndex = 0;
    float before = 0.0f;
    float after = 0.0f;
};

/** A closed parameter's change; the step owns both states. */
struct UndoStateChange
{
    UndoStateChange (int32_t index, ClosedParameterInternal* before, ClosedParameterInternal* after);
    UndoStateChange (const UndoStateChange& other);
    UndoStateChange& operator= (const UndoStateChange& other);
    UndoStateChange (UndoStateChange&&) noexcept = default;
    UndoStateChange& operator= (UndoStateChange&&) noexcept = default;
    ~UndoStateChange();

    int32_t parameterIndex = 0;
    std::unique_ptr<ClosedParameterInternal> before, after;
};

/** The changes of one undoable edit, each kind in ascending parameter-index order. */
struct UndoStep
{
    std::vector<UndoFloatChange> floatChanges;
    std::vector<UndoStateChange> stateChanges;

    bool empty() const noexcept { return floatChanges.empty() && stateChanges.empty(); }
};

/** Start and current value of every parameter a gesture touched. Message thread. */
class ParameterChangeSet
{
public:
    /** Out of line: the entries need the complete state type, which includers may not have. */
    explicit ParameterChangeSet (int32_t source = -1);
    ParameterChangeSet (const ParameterChangeSet&) = delete;
    ParameterChangeSet& operator= (const ParameterChangeSet&) = delete;
    ~ParameterChangeSet();

    /** Records the value a parameter had when the gesture touched it first; later calls keep it. */
    void beginFloat (int32_t index, float start);
    /** The parameter's value now (begins the entry at this value when it has none). */
    void updateFloat (int32_t index, float current);
    /** Copies of the closed parameter's state at the start of the gesture (kept) and now. */
    void beginState (int32_t index, const ClosedParameterInternal& start);
    void updateState (int32_t index, const ClosedParameterInternal& current);

    // The editor's controls register their parameters once and then only update entries.

    /** Registers an exposed parameter with start and current 0; a registered index is kept. */
    void addParameter (int32_t index);
    /** Forgets an exposed parameter. */
    void removeParameter (int32_t index);
    /** Registers a closed parameter with neither state; a registered index is kept. */
    void addState (int32_t index);
    /** The current value of a registered parameter; an unregistered index changes nothing. */
    void setValue (int32_t index, float value);
    /** A copy of the current state of a registered closed parameter (null clears it); an
        unregistered index changes nothing. */
    void setState (int32_t index, const ClosedParameterInternal* state);
    /** Starts a gesture: every entry's start becomes its current value or a copy of its state. */
    void beginGesture();

    /** Appends {index, start, current} for every float entry that moved by 1e-6 or more and
        every state entry whose current state differs from its start. Changes nothing here. */
    void collectChanges (UndoStep& step) const;

    void clear();
    bool isEmpty() const noexcept { return floats.empty() && states.empty(); }

    int32_t sourceId;

private:
    struct FloatEntry
    {
        float start = 0.0f, current = 0.0f;
    };
    struct StateEntry
    {
        std::unique_ptr<ClosedParameterInternal> start, current;
    };

    std::map<int32_t, FloatEntry> floats;
    std::map<int32_t, StateEntry> states;
};
