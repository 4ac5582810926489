/*
 * Keeps a start and a current value for each parameter index, plain floats in one map and cloned
 * closed states in another, and turns the entries that moved into undo changes. Entries come about
 * in two ways: the begin and update calls create them on demand, while addParameter and addState
 * register them once, after which setValue and setState follow the control and beginGesture resets
 * the baseline. collectChanges only reads, so entries outlive it until clear or, for floats,
 * removeParameter.
 */
#include "core/ParameterChangeSet.h"
#include "core/ParameterManager.h"

#include <cmath>

namespace
{
ClosedParameterInternal* cloneOf (const std::unique_ptr<ClosedParameterInternal>& s)
{
    return s != nullptr ? s->clone() : nullptr;
}
} // namespace

// Adopts both raw pointers without cloning, so the caller hands over objects of its own, as
// collectChanges does with fresh clones, and must not delete them.
UndoStateChange::UndoStateChange (int32_t index, ClosedParameterInternal* b, ClosedParameterInternal* a)
    : parameterIndex (index), before (b), after (a)
{
}

UndoStateChange::UndoStateChange (const UndoStateChange& other)
    : parameterIndex (other.parameterIndex), before (cloneOf (other.before)), after (cloneOf (other.after))
{
}

UndoStateChange& UndoStateChange::operator= (const UndoStateChange& other)
{
    if (this != &other)
    {
        parameterIndex = other.parameterIndex;
        before.reset (cloneOf (other.before));
        after.reset (cloneOf (other.after));
    }
    return *this;
}

UndoStateChange::~UndoStateChange() = default;

//==============================================================================
ParameterChangeSet::ParameterChangeSet (int32_t source) : sourceId (source) {}
ParameterChangeSet::~ParameterChangeSet() = default;

void ParameterChangeSet::beginFloat (int32_t index, float start)
{
    if (floats.find (index) == floats.end())
        floats[index] = { start, start };
}

void ParameterChangeSet::updateFloat (int32_t index, float current)
{
    auto it = floats.find (index);
    if (it == floats.end())
        floats[index] = { current, current };
    else
        it->second.current = current;
}

void ParameterChangeSet::beginState (int32_t index, const ClosedParameterInternal& start)
{
    auto& e = states[index];
    if (e.start == nullptr)
        e.start.reset (start.clone());
}

void ParameterChangeSet::updateState (int32_t index, const ClosedParameterInternal& current)
{
    auto& e = states[index];
    e.current.reset (current.clone());
    // Without an earlier beginState the entry starts at this same state, so it counts as unchanged
    // until a different state arrives.
    if (e.start == nullptr)
        e.start.reset (current.clone());
}

void ParameterChangeSet::addParameter (int32_t index)
{
    floats.emplace (index, FloatEntry {});
}

void ParameterChangeSet::removeParameter (int32_t index)
{
    floats.erase (index);
}

void ParameterChangeSet::addState (int32_t index)
{
    states.try_emplace (index);
}

void ParameterChangeSet::setValue (int32_t index, float value)
{
    auto it = floats.find (index);
    if (it != floats.end())
        it->second.current = value;
}

void ParameterChangeSet::setState (int32_t index, const ClosedParameterInternal* state)
{
    auto it = states.find (index);
    if (it != states.end())
        it->second.current.reset (state != nullptr ? state->clone() : nullptr);
}

void ParameterChangeSet::beginGesture()
{
    for (auto& [index, e] : floats)
        e.start = e.current;
    for (auto& [index, e] : states)
        e.start.reset (cloneOf (e.current));
}

void ParameterChangeSet::collectChanges (UndoStep& step) const
{
    // A move from 0.5 to 0.5000001 is dropped as noise, one from 0.5 to 0.6 is recorded. Walking
    // the map yields the ascending index order that UndoStep promises.
    for (const auto& [index, e] : floats)
        if (std::abs (e.current - e.start) >= 1.0e-6f)
            step.floatChanges.push_back ({ index, e.start, e.current });

    // An entry from addState may still lack either state, and equals needs both, so the null
    // checks come first.
    for (const auto& [index, e] : states)
        if (e.start != nullptr && e.current != nullptr && ! e.current->equals (*e.start))
            step.stateChanges.emplace_back (index, e.start->clone(), e.current->clone());
}

void ParameterChangeSet::clear()
{
    floats.clear();
    states.clear();
}
