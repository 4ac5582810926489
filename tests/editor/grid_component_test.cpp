// The XY grid: where the handles sit for the model's values, and what a user's drags and
// double-clicks write, in which host gestures and in how many undo steps. The mouse is moved
// with xdotool on a window under the test's X server.

#include "tests/editor/grid_fixture.h"
#include "tests/standalone/x_display.h"

namespace
{
namespace P = ParameterIndex;
namespace V = VoiceParameter;

// Positions are the top left corner of the 20-pixel handle in grid coordinates, so the centre is
// 10 further each way. In a grid of 250 the corner travels from 0 to 230.
juce::Point<int> tapPosition (GridComponent& grid, int voice) { return grid.getTap (voice)->getPosition(); }
juce::Point<int> tapCentre (GridComponent& grid, int voice) { return tapPosition (grid, voice) + juce::Point<int> (10, 10); }
} // namespace

//==============================================================================
TEST_F (GridTest, HandlesSitWhereTheirValuesPutThem)
{
    struct Case
    {
        const char* what;
        float vertical, horizontal, tempoSync, timeSnap; // normalised model values
        float feedback, delayTime, syncTime;
        int x, y;
    };
    // TimeSnap items over 8 steps: 2 is 1/48, 4 is 1/24, 5 is 1/16, 6 is 1/12.
    const auto item = [] (int i) { return ((float) i + 0.5f) / 8.0f; };
    // Expected places are 230 times the value, cut to whole pixels, with feedback counted from the
    // bottom. Time 0.25 gives 57.5 and so 57; feedback 0 gives 230 and feedback 1 gives 0. With
    // sync on, 0.3 snaps to 0.3125, which gives 71.875 and so 71, and 22/24 gives 210.83 and so
    // 210. The item helper aims at the middle of an item's range, so item 5 is 0.6875.
    const Case cases[] = {
        { "feedback 0.5, time 0.25", 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 57, 115 },
        { "sync 1/16 at 0.3 snaps to 0.3125", 0.0f, 0.0f, 1.0f, item (5), 0.0f, 0.9f, 0.3f, 71, 230 },
        // Truncated reciprocals (47, 23, 11 steps) would put these at 203, 196 and 191 (or 207,
        // 205 and 209 on their own grid): 0.9 snaps to 86/96, 43/48 and 22/24.
        { "sync 1/48 at 0.9", 0.0f, 0.0f, 1.0f, item (2), 1.0f, 0.0f, 0.9f, 206, 0 },
        { "sync 1/24 at 0.9", 0.0f, 0.0f, 1.0f, item (4), 1.0f, 0.0f, 0.9f, 206, 0 },
        { "sync 1/12 at 0.9", 0.0f, 0.0f, 1.0f, item (6), 1.0f, 0.0f, 0.9f, 210, 0 },
        { "sync off ignores the snap", 0.0f, 0.0f, 0.0f, item (6), 1.0f, 0.4f, 0.5f, 92, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Writing to the array directly tells no widget, so the values have to be in place before
        // makeGrid builds the grid that reads them.
        product.all[P::GridVertical] = c.vertical;
        product.all[P::GridHorizontal] = c.horizontal;
        product.all[P::TempoSync] = c.tempoSync;
        product.all[P::TimeSnap] = c.timeSnap;
        product.all[voiceParam (0, V::Feedback)] = c.feedback;
        product.all[voiceParam (0, V::DelayTime)] = c.delayTime;
        product.all[voiceParam (0, V::SyncTime)] = c.syncTime;
        auto& g = makeGrid();
        // makeGrid asks for 10 by 10, yet the grid ends up 250 by 250: it sets its own size.
        EXPECT_EQ (g.getBounds(), juce::Rectangle<int> (kLeft, kTop, 250, 250));
        EXPECT_EQ (tapPosition (g, 0), juce::Point<int> (c.x, c.y));
        EXPECT_TRUE (g.getTap (0)->isVisible());
        EXPECT_FALSE (g.getTap (1)->isVisible());
        // The next case creates a new grid under the same id, so the old one and its bindings must
        // both go first; otherwise a later change would be handed to a deleted widget.
        delete grid;
        bindings.removeWidget (kGridId);
    }
}

TEST_F (GridTest, AxesFollowTheirParametersAndTheShiftMode)
{
    auto& g = makeGrid();
    // Vertical "Tune" (item 1 of 4): Tune unless ShiftMode is at item 2, then DiatonicTune.
    product.setParameterNotifyingHost (P::GridVertical, 0.3f);
    // With four items, 0.3 lies in the second quarter, which is item 1.
    EXPECT_EQ (g.getVerticalParameter (0), voiceParam (0, V::Tune));
    product.setParameterNotifyingHost (voiceParam (0, V::ShiftMode), 1.0f);
    EXPECT_EQ (g.getVerticalParameter (0), voiceParam (0, V::DiatonicTune));
    // ShiftMode belongs to one voice: voice 1 keeps Tune while voice 0 has moved to DiatonicTune.
    EXPECT_EQ (g.getVerticalParameter (1), voiceParam (1, V::Tune));

    product.setParameterNotifyingHost (voiceParam (0, V::DiatonicTune), 0.75f);
    // The handle now follows DiatonicTune: a quarter of 230 down from the top is 57.5, cut to 57.
    EXPECT_EQ (tapPosition (g, 0).y, 57);

    // Horizontal "Pan" (item 2 of 3); "Time" follows TempoSync.
    product.setParameterNotifyingHost (P::GridHorizontal, 1.0f);
    EXPECT_EQ (g.getHorizontalParameter (4), voiceParam (4, V::Pan));
    product.setParameterNotifyingHost (P::GridHorizontal, 0.0f);
    product.setParameterNotifyingHost (P::TempoSync, 1.0f);
    EXPECT_EQ (g.getHorizontalParameter (2), voiceParam (2, V::SyncTime));

    // A voice switched on in the model shows its handle; switched off, hides it.
    product.setParameterNotifyingHost (voiceParam (3, V::On), 1.0f);
    // The change reaches the grid through its binding, so the handle appears without the grid
    // being rebuilt.
    EXPECT_TRUE (g.getTap (3)->isVisible());
    product.setParameterNotifyingHost (voiceParam (3, V::On), 0.0f);
    EXPECT_FALSE (g.getTap (3)->isVisible());
}

TEST_F (GridTest, ChangeSetHoldsTheFiftyOneParametersOfTheGrid)
{
    product.all[voiceParam (1, V::Feedback)] = 0.4f;
    auto& g = makeGrid();
    // The first store takes the values before the gesture and the second those after it.
    // collectChanges then yields just the parameters that differ, which is why the order of these
    // calls matters. FilterType changes as well but is not in the set, so one change remains.
    g.storeChangeSet();
    g.getChangeSet().beginGesture();
    product.setParameterNotifyingHost (voiceParam (1, V::Feedback), 0.9f);
    product.setParameterNotifyingHost (voiceParam (1, V::FilterType), 0.9f); // not the grid's
    g.storeChangeSet();
    UndoStep step;
    g.getChangeSet().collectChanges (step);
    ASSERT_EQ (step.floatChanges.size(), 1u);
    EXPECT_EQ (step.floatChanges[0].parameterIndex, voiceParam (1, V::Feedback));
    EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.4f);
    EXPECT_FLOAT_EQ (step.floatChanges[0].after, 0.9f);
    EXPECT_EQ (g.getChangeSet().sourceId, kGridId);
}

//==============================================================================
TEST_F (GridTest, DraggingAHandleWritesItsTwoSettingsAsOneUndoStep)
{
    product.all[voiceParam (0, V::Feedback)] = 0.5f;
    product.all[voiceParam (0, V::DelayTime)] = 0.25f;
    auto& g = makeGrid();
    showWindow();
    ASSERT_EQ (tapPosition (g, 0), juce::Point<int> (57, 115));

    // The press is on the handle's centre, and the pointer moves by (58, -115). The corner goes
    // from (57, 115) to (115, 0), which reads back as time 115/230 = 0.5 and feedback 1.
    drag ({ 67, 125 }, { 125, 10 });

    // Every drag event is a host gesture of its own: begin, set, end on one parameter.
    const auto& calls = product.calls;
    ASSERT_GE (calls.size(), 4u);
    // Parameter 0 is VisibleVoice. The press writes it before the drag writes anything, as voice /
    // 4, so voice 0 gives 0.
    EXPECT_EQ (calls[0], "begin 0");
    EXPECT_EQ (calls[1], "set 0 0.000000");
    EXPECT_EQ (calls[2], "end 0");
    EXPECT_FLOAT_EQ (product.all[voiceParam (0, V::Feedback)], 1.0f);
    EXPECT_FLOAT_EQ (product.all[voiceParam (0, V::DelayTime)], 0.5f);
    EXPECT_EQ (tapPosition (g, 0), juce::Point<int> (115, 0));
    // However many host gestures the drag makes, the grid records once, under its own id.
    EXPECT_EQ (callsStartingWith ("record "), std::vector<std::string> { "record 500" });

    ASSERT_EQ (product.history.getNumSteps(), 1);
    const auto step = product.history.getStep (0);
    // VisibleVoice was already 0, so writing it again adds no change and only the two dragged
    // settings are left. Their before values are those from the press, not from some step along
    // the way.
    ASSERT_EQ (step.floatChanges.size(), 2u);
    EXPECT_EQ (step.floatChanges[0].parameterIndex, voiceParam (0, V::DelayTime));
    EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.25f);
    EXPECT_EQ (step.floatChanges[1].parameterIndex, voiceParam (0, V::Feedback));
    EXPECT_FLOAT_EQ (step.floatChanges[1].before, 0.5f);

    // The handle is drawn where it went: its picture at the new place on the screen.
    EXPECT_EQ (screenPixelOnceItIs ({ 120, 5 }, tapColour (0)).getARGB(), tapColour (0).getARGB());
}

TEST_F (GridTest, GrabbingTheThirdVoiceShowsItsPanelBeforeAnyDrag)
{
    // The two voices get different values so that their handles lie apart and the press can hit
    // only the one for voice 2.
    for (int v : { 1, 2 })
    {
        product.all[voiceParam (v, V::On)] = 1.0f;
        product.all[voiceParam (v, V::Feedback)] = 0.2f * (float) v;
        product.all[voiceParam (v, V::DelayTime)] = 0.3f * (float) v;
    }
    auto& g = makeGrid();
    showWindow();
    const auto centre = tapCentre (g, 2);

    // Both ends are the same point, so this is a press and release without movement.
    drag (centre, centre);

    EXPECT_EQ (g.getSelectedVoice(), 2);
    ASSERT_GE (product.calls.size(), 3u);
    EXPECT_EQ (product.calls[0], "begin 0");
    // Voice 2 of 0 to 4 is 2/4 = 0.5. Here the value does change from 0, so it makes an undo step
    // of its own.
    EXPECT_EQ (product.calls[1], "set 0 0.500000");
    EXPECT_EQ (product.calls[2], "end 0");
    EXPECT_FLOAT_EQ (product.all[P::VisibleVoice], 0.5f);
    ASSERT_EQ (product.history.getNumSteps(), 1);
    EXPECT_EQ (product.history.getStep (0).floatChanges.size(), 1u);
}

TEST_F (GridTest, LocksResetsAndFineDrags)
{
    struct Case
    {
        const char* what;
        bool verticalLock, horizontalLock;
        const char* keys;
        juce::Point<int> move;
        float feedback, delayTime; // expected afterwards
    };
    // The handle starts at (115, 115) (both values 0.5); the press is at its centre.
    const Case cases[] = {
        { "both locks: nothing but the press's VisibleVoice", true, true, nullptr, { 40, -40 }, 0.5f, 0.5f },
        { "vertical lock: time only", true, false, nullptr, { 46, -40 }, 0.5f, 161.0f / 230.0f },
        { "shift: a tenth of the mouse's speed", false, false, "shift", { 50, -60 }, 121.0f / 230.0f, 120.0f / 230.0f },
        { "ctrl with the vertical lock resets time, then drags", true, false, "ctrl", { 23, 0 }, 0.5f, 138.0f / 230.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        product.all[voiceParam (0, V::Feedback)] = 0.5f;
        product.all[voiceParam (0, V::DelayTime)] = 0.5f;
        product.all[P::GridVertLock] = c.verticalLock ? 1.0f : 0.0f;
        product.all[P::GridHorizLock] = c.horizontalLock ? 1.0f : 0.0f;
        // The default differs from the starting 0.5, so that a reset is a real change of the
        // value.
        product.defaults[voiceParam (0, V::DelayTime)] = 0.0f;
        auto& g = makeGrid();
        // The window stays up between cases while the grid is replaced. showWindow clears the
        // calls only the first time, so they are cleared again below for each case.
        if (! root->isOnDesktop())
            showWindow();
        product.calls.clear();

        drag ({ 125, 125 }, juce::Point<int> (125, 125) + c.move, c.keys);

        EXPECT_NEAR (product.all[voiceParam (0, V::Feedback)], c.feedback, 1.0e-6f);
        EXPECT_NEAR (product.all[voiceParam (0, V::DelayTime)], c.delayTime, 1.0e-6f);
        // Even with both axes locked the press selects the voice, so VisibleVoice is the one
        // parameter written.
        if (c.verticalLock && c.horizontalLock)
            EXPECT_EQ (callsStartingWith ("set "), std::vector<std::string> { "set 0 0.000000" });
        delete grid;
        bindings.removeWidget (kGridId);
    }
}

TEST_F (GridTest, PressOutsideEveryHandleChangesNothing)
{
    product.all[voiceParam (2, V::DelayTime)] = 1.0f; // voice 3 is off: its place is no handle
    makeGrid();
    showWindow();

    // Voice 2 has time 1 and feedback 0, so its hidden handle would cover 230 to 250 both ways,
    // right under this press. The second press is on ground with no handle at all.
    drag ({ 240, 240 }, { 200, 200 });
    drag ({ 5, 5 }, { 40, 40 });

    EXPECT_TRUE (callsStartingWith ("set ").empty());
    EXPECT_TRUE (callsStartingWith ("record ").empty());
    EXPECT_EQ (product.history.getNumSteps(), 0);
}

//==============================================================================
TEST_F (GridTest, DoubleClickOnEmptyGroundSwitchesTheFirstSilentVoiceOnThere)
{
    // Voices 0 and 1 are on, which makes voice 2 the first silent one. Voice 1 sits in the bottom
    // right corner, clear of the click.
    product.all[voiceParam (1, V::On)] = 1.0f;
    product.all[voiceParam (1, V::DelayTime)] = 1.0f;
    auto& g = makeGrid();
    showWindow();

    doubleClick ({ 125, 125 });

    // Voice 2's parameters start at 1 + 26 * 2 = 53, its On switch. The click becomes the handle's
    // centre, so the corner is at 115 and both axes read 0.5. VisibleVoice comes first, as 2/4.
    EXPECT_EQ (callsStartingWith ("set "), (std::vector<std::string> { "set 0 0.500000", "set 53 1.000000",
                                                                       "set 54 0.500000", "set 56 0.500000" }));
    EXPECT_EQ (g.getSelectedVoice(), 2);
    EXPECT_TRUE (g.getTap (2)->isVisible());
    EXPECT_EQ (tapPosition (g, 2), juce::Point<int> (115, 115));
    ASSERT_EQ (product.history.getNumSteps(), 1);
    // Selecting the voice, switching it on and placing it on two axes are undone together.
    EXPECT_EQ (product.history.getStep (0).floatChanges.size(), 4u);

    // Its picture is on the screen where the user clicked.
    EXPECT_EQ (screenPixelOnceItIs ({ 125, 125 }, tapColour (2)).getARGB(), tapColour (2).getARGB());

    // With all five on, a double-click on empty ground does nothing.
    for (int v = 0; v < 5; ++v)
        product.setParameterNotifyingHost (voiceParam (v, V::On), 1.0f);
    // Switching the voices on directly bypasses the grid and records nothing, so the history must
    // still hold the single step from the first double-click.
    product.calls.clear();
    doubleClick ({ 240, 10 });
    EXPECT_TRUE (callsStartingWith ("set ").empty());
    EXPECT_EQ (product.history.getNumSteps(), 1);
}

TEST_F (GridTest, DoubleClickOnAHandleSwitchesItsVoiceOffInOneUndoStep)
{
    product.all[voiceParam (0, V::Feedback)] = 0.5f;
    product.all[voiceParam (0, V::DelayTime)] = 0.5f;
    auto& g = makeGrid();
    showWindow();

    doubleClick ({ 125, 125 });

    EXPECT_FLOAT_EQ (product.all[voiceParam (0, V::On)], 0.0f);
    EXPECT_FALSE (g.getTap (0)->isVisible());
    ASSERT_EQ (product.history.getNumSteps(), 1);
    const auto step = product.history.getStep (0);
    // The presses also write VisibleVoice, but it is already 0, so the switch is the only change.
    // Neither click leaves a step of its own.
    ASSERT_EQ (step.floatChanges.size(), 1u);
    EXPECT_EQ (step.floatChanges[0].parameterIndex, voiceParam (0, V::On));
    EXPECT_FALSE (g.isDragging());
}

TEST_F (GridTest, DoubleClickDeliveredBeforeTheReleaseStillMakesOneStep)
{
    // Some hosts' windowing delivers down, double-click, up: the release of the second click
    // must not record the switch a second time.
    product.all[voiceParam (0, V::Feedback)] = 0.5f;
    product.all[voiceParam (0, V::DelayTime)] = 0.5f;
    auto& g = makeGrid();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The events are built by hand and passed straight to the grid, so no window is needed and the
    // order is under the test's control. The point is in grid coordinates, inside the handle at
    // (115, 115).
    const auto event = [&] (int clicks) {
        const juce::Point<float> at (125.0f, 125.0f);
        return juce::MouseEvent (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &g, &g, juce::Time::getCurrentTime(),
                                 at, juce::Time::getCurrentTime(), clicks, false);
    };
    g.mouseDown (event (1));
    g.mouseUp (event (1));
    // The second press starts a drag that is still open when the double-click arrives. The
    // double-click has to finish it and record the switch, leaving the last release nothing to do.
    g.mouseDown (event (2));
    g.mouseDoubleClick (event (2));
    g.mouseUp (event (2));

    EXPECT_FLOAT_EQ (product.all[voiceParam (0, V::On)], 0.0f);
    ASSERT_EQ (product.history.getNumSteps(), 1);
    EXPECT_EQ (product.history.getStep (0).floatChanges.size(), 1u);
    EXPECT_FALSE (g.isDragging());
}
