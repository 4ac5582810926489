// The edit gesture of a value control against a recording core: the calls in order, one undo
// step per gesture, none when the value returns to its start. The control is dragged with the
// mouse on a window, as a user would, under the test's X server.

#include "tests/editor/test_window.h"
#include "tests/editor/toolkit_fixture.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace
{
/** A minimal value control: vertical drag, 0.01 per pixel upward; ctrl-click resets. */
class DragControl : public Widget
{
public:
    float value = 0.0f;

    void initialiseFromModel() override
    {
        // Registering the parameter here is what puts its value before and after the gesture into
        // the undo step.
        registerForUndo (getPrimaryParameter());
        if (auto* model = getContext().parameterValues)
            value = model->getParameterValue (getPrimaryParameter());
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    void mouseDown (const juce::MouseEvent& e) override { press (e.mods.isCtrlDown() || e.mods.isAltDown()); }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The value is worked out from the start of the drag, not from the previous event, so
        // skipped or merged mouse moves don't change the result. From 0.5, 30 pixels up give 0.5 +
        // 0.3 = 0.8; the limits keep it within 0 and 1.
        moveTo (juce::jlimit (0.0f, 1.0f, start - (float) e.getDistanceFromDragStartY() * 0.01f));
    }
    void mouseUp (const juce::MouseEvent&) override { release(); }

    void press (bool reset)
    {
        // The gesture opens before a reset, so that the change to the default falls between its
        // begin and end.
        beginEditGesture (value);
        start = value;
        if (reset)
            value = resetToDefault();
    }
    void moveTo (float v)
    {
        // An unchanged value isn't sent, so moves that stay at a limit make no further calls to
        // the core.
        if (v != value)
        {
            value = v;
            setEditValue (v);
        }
    }
    void release() { endEditGesture (value); }
    void gestureStarted (int index) override { log ("started " + std::to_string (index)); }
    void gestureEnded (int index) override { log ("ended " + std::to_string (index)); }

    // Not owned, and null until the fixture sets it. The control's own hooks then write into the
    // core's call list, which shows their place among the core's calls.
    std::vector<std::string>* calls = nullptr;

private:
    void log (const std::string& s)
    {
        if (calls != nullptr)
            calls->push_back (s);
    }
    float start = 0.0f;
};

constexpr int kDragType = 200;
} // namespace

class GestureTest : public ToolkitTest
{
protected:
    GestureTest()
    {
        factories[kDragType] = &createWidgetOfClass<DragControl>;
        // Set before the control is made, since it reads its starting value from the model while
        // initialising.
        core.values[6] = 0.5f;
        core.defaults[6] = 0.2f;
        control = make<DragControl> (42, { 6 }, kDragType);
        // Covers x 100 to 140 and y 100 to 300, so the press at (120, 200) hits its middle. With
        // the root shown at the origin, these are screen positions too.
        control->setBounds (100, 100, 40, 200);
        control->calls = &core.calls;

        TestWindow::showAtOrigin (*root);
        // Drops what was logged during the setup, so the first entry in a test belongs to its
        // gesture.
        core.calls.clear();
    }

    ~GestureTest() override { root->removeFromDesktop(); }

    /** Presses at the control's middle (screen y 200), moves through the given rows, releases. */
    void drag (std::initializer_list<int> rows, const char* modifiers = nullptr)
    {
        std::vector<juce::Point<int>> path;
        for (const int y : rows)
            path.push_back ({ 120, y });
        pointer.drag ({ 120, 200 }, path, modifiers);
    }

    DragControl* control = nullptr;
    TestWindow::Pointer pointer;
};

TEST_F (GestureTest, DragOpensTheHostGestureAndRecordsOneUndoStep)
{
    // The rows give 0.6 and then 0.8.
    drag ({ 190, 170 });

    // Six entries keep the first three and last three apart. The number of value changes between
    // them is left open.
    ASSERT_GE (core.calls.size(), 6u);
    EXPECT_EQ (core.calls.front(), "started 6");
    EXPECT_EQ (core.calls[1], "learn target 6");
    EXPECT_EQ (core.calls[2], "begin 6");
    EXPECT_EQ (core.calls[core.calls.size() - 3], "end 6");
    EXPECT_EQ (core.calls[core.calls.size() - 2], "ended 6");
    EXPECT_EQ (core.calls.back(), "record 42");
    EXPECT_NEAR (core.values[6], 0.8f, 1.0e-6f);

    ASSERT_EQ (core.history.getNumSteps(), 1);
    const auto step = core.history.getStep (0);
    ASSERT_EQ (step.floatChanges.size(), 1u);
    EXPECT_EQ (step.floatChanges[0].parameterIndex, 6);
    EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.5f);
    EXPECT_NEAR (step.floatChanges[0].after, 0.8f, 1.0e-6f);
}

TEST_F (GestureTest, DragBackToTheStartRecordsNoUndoStep)
{
    // The rows give 0.7, 0.2 and again 0.5.
    drag ({ 180, 230, 200 });

    // The control still hands its change set to the core at the end of the gesture; it just adds
    // no step to the history.
    EXPECT_EQ (core.recordedChangeSets, 1);
    EXPECT_EQ (core.history.getNumSteps(), 0);
    EXPECT_FALSE (core.canUndo());
    EXPECT_FLOAT_EQ (core.values[6], 0.5f);

    // Two gestures: the second starts where the first ended.
    drag ({ 150 });
    ASSERT_EQ (core.history.getNumSteps(), 1);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].before, 0.5f);
}

TEST_F (GestureTest, ValueWithinAMillionthOfItsStartRecordsNoUndoStep)
{
    // The same protocol without the mouse, for values no drag reaches.
    struct Case
    {
        float end;
        int steps;
    };
    // The ends lie about 4e-7 above, 9e-7 below and 2e-6 above the start. Only the last is more
    // than 1e-6 away and makes a step.
    for (const auto& c : { Case { 0.5f + 4.0e-7f, 0 }, Case { 0.5f - 9.0e-7f, 0 }, Case { 0.5f + 2.0e-6f, 1 } })
    {
        SCOPED_TRACE (c.end);
        core.history.clear();
        // The core and the control each hold the value, so both go back to 0.5 before every case.
        core.values[6] = 0.5f;
        control->value = 0.5f;
        control->press (false);
        // A large detour first: only the start and the end of the gesture decide whether there is
        // a step, not the way between.
        control->moveTo (0.9f);
        control->moveTo (c.end);
        control->release();
        EXPECT_EQ (core.history.getNumSteps(), c.steps);
    }
}

TEST_F (GestureTest, CtrlClickResetsToTheDefaultAsOneStep)
{
    // With no rows the mouse is pressed and released on the spot. No drag adds value changes, so
    // the whole call list can be compared.
    drag ({}, "ctrl");

    const std::vector<std::string> expected = { "started 6", "learn target 6", "begin 6", "default 6",
                                                "set 6 0.200000", "end 6", "ended 6", "record 42" };
    EXPECT_EQ (core.calls, expected);
    ASSERT_EQ (core.history.getNumSteps(), 1);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].after, 0.2f);
}
