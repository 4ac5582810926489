// The layout table on its own: ids unique, parents created before their children, and the knob
// detents at the values the knobs must come to rest on.

#include "editor/layout/EditorLayout.h"

#include <gtest/gtest.h>

#include <set>

// Creating widgets in table order needs each parent to exist already, so the set holds the ids met
// so far and starts with the root, which has no row. A repeated id shows up as insert returning
// false.
TEST (EditorLayoutTable, EveryWidgetOnceAndEveryParentFirst)
{
    std::set<int> seen { EditorLayout::kRoot };
    for (const auto& row : EditorLayout::rows())
    {
        EXPECT_TRUE (seen.count (row.parent) == 1) << "widget " << row.id << " comes before its parent " << row.parent;
        EXPECT_TRUE (seen.insert (row.id).second) << "widget " << row.id << " twice";
    }
    EXPECT_EQ (seen.size(), 234u); // the root and the 233 rows

    for (int v = 1; v <= 5; ++v)
    {
        // Voices count from 1 here, so partsetKind runs from 2 for voice 1 to 6 for voice 5.
        const int b = EditorLayout::voicePanel (v);
        EXPECT_EQ (EditorLayout::find (b + 5), nullptr);
        EXPECT_EQ (EditorLayout::find (b + 7), nullptr);
        EXPECT_EQ (EditorLayout::find (b + EditorLayout::VoiceOffset::partsetOpen)->partsetKind, v + 1);
    }
}

TEST (EditorLayoutTable, PositionsAddUpThroughParents)
{
    int x = 0, y = 0;
    // The sums are the offsets along the chain of parents, giving 96 across and 393 down.
    EditorLayout::positionInEditor (EditorLayout::lfoSyncRate (3), x, y);
    EXPECT_EQ (x, 6 + 22 + 8 + 60);
    EXPECT_EQ (y, 30 + 322 + 26 + 15);

    int w = 0, h = 0;
    EditorLayout::sizeOnScreen (*EditorLayout::find (EditorLayout::kInputMeterLeft), w, h);
    EXPECT_EQ (w, 7);
    EXPECT_EQ (h, 73);
}

TEST (EditorLayoutTable, DetentsLieOnTheSemitonesAndScaleSteps)
{
    // The ends and the middle are compared exactly. The steps are not quite even: 1/24 would be
    // 0.0416667, outside the tolerance around tune[1].
    const auto& tune = EditorLayout::tuneDetents();
    ASSERT_EQ (tune.size(), 25u);
    EXPECT_EQ (tune.front(), 0.0f);
    EXPECT_EQ (tune[12], 0.5f);
    EXPECT_EQ (tune.back(), 1.0f);
    EXPECT_FLOAT_EQ (tune[1], 0.04164931f);
    EXPECT_FLOAT_EQ (tune[11], 0.45814243f);
    EXPECT_FLOAT_EQ (tune[13], 0.54185754f);
    EXPECT_FLOAT_EQ (tune[23], 0.95835066f);

    const auto& diatonic = EditorLayout::diatonicDetents();
    ASSERT_EQ (diatonic.size(), 15u);
    EXPECT_EQ (diatonic.front(), 0.0f);
    EXPECT_EQ (diatonic.back(), 1.0f);
    EXPECT_FLOAT_EQ (diatonic[7], 0.49964312f);
    EXPECT_FLOAT_EQ (diatonic[8], 0.57173449f);
    // An even spread of 15 would put number 7 at 0.5, but it lies just below.
    for (float d : diatonic)
        EXPECT_NE (d, 0.5f);
    for (size_t i = 1; i < diatonic.size(); ++i)
        EXPECT_LT (diatonic[i - 1], diatonic[i]);
}
