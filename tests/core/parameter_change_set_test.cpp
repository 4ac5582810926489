// The change set as the editor's controls use it: parameters registered once, values set during a
// gesture, the start taken when a gesture begins.

#include <gtest/gtest.h>

#include "core/ParameterChangeSet.h"
#include "core/ParameterManager.h"

namespace
{
/** A closed state that is only a label. */
struct LabelState : ClosedParameterInternal
{
    LabelState (int index, juce::String t) : ClosedParameterInternal (index), text (std::move (t)) {}
    void resetToDefault() override { text = {}; }
    void saveTo (juce::MemoryBlock& b) const override { b.append (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    void loadFrom (const juce::MemoryBlock& b) override { text = b.toString(); }
    ClosedParameterInternal* clone() const override { return new LabelState (getParameterIndex(), text); }
    void assign (const ClosedParameterInternal& o) override { text = static_cast<const LabelState&> (o).text; }
    bool equals (const ClosedParameterInternal& o) const override
    {
        return text == static_cast<const LabelState&> (o).text;
    }
    juce::String text;
};

UndoStep collect (const ParameterChangeSet& set)
{
    UndoStep step;
    set.collectChanges (step);
    return step;
}
} // namespace

TEST (ParameterChangeSet, OnlyRegisteredParametersTakeValues)
{
    ParameterChangeSet set (4);
    set.addParameter (2);
    set.setValue (2, 0.25f);
    set.setValue (3, 0.75f); // not registered: ignored
    set.addParameter (2);    // registered already: keeps its values

    const auto step = collect (set);
    ASSERT_EQ (step.floatChanges.size(), 1u);
    EXPECT_EQ (step.floatChanges[0].parameterIndex, 2);
    EXPECT_EQ (step.floatChanges[0].before, 0.0f);
    EXPECT_EQ (step.floatChanges[0].after, 0.25f);

    set.removeParameter (2);
    set.setValue (2, 0.5f);
    EXPECT_TRUE (collect (set).empty());
}

TEST (ParameterChangeSet, BeginGestureTakesTheCurrentValuesAsTheStart)
{
    ParameterChangeSet set (4);
    set.addParameter (1);
    set.addParameter (9);
    set.setValue (1, 0.3f);
    set.setValue (9, 0.6f);
    set.beginGesture();
    EXPECT_TRUE (collect (set).empty());

    set.setValue (9, 0.6f + 5.0e-7f); // under a millionth: no change
    EXPECT_TRUE (collect (set).empty());
    set.setValue (1, 0.4f);
    const auto step = collect (set);
    ASSERT_EQ (step.floatChanges.size(), 1u);
    EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.3f);
    EXPECT_FLOAT_EQ (step.floatChanges[0].after, 0.4f);
}

TEST (ParameterChangeSet, StatesNeedBothSidesAndCopyTheCurrentAtTheStart)
{
    ParameterChangeSet set (4);
    set.addState (200);
    const LabelState a (200, "a"), b (200, "b");

    set.setState (200, &a); // no start yet: nothing to record
    EXPECT_TRUE (collect (set).empty());

    set.beginGesture();
    set.setState (200, &b);
    auto step = collect (set);
    ASSERT_EQ (step.stateChanges.size(), 1u);
    EXPECT_EQ (static_cast<LabelState&> (*step.stateChanges[0].before).text, "a");
    EXPECT_EQ (static_cast<LabelState&> (*step.stateChanges[0].after).text, "b");

    set.setState (200, nullptr);
    EXPECT_TRUE (collect (set).empty());
    set.setState (201, &a); // not registered
    set.beginGesture();     // start becomes null too
    set.setState (200, &a);
    EXPECT_TRUE (collect (set).empty());
}
