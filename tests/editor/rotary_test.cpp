// The knob: film-strip frames, drag rates with and without shift, snapping, steps, the wheel's
// merged undo steps, ctrl- and alt-click reset, and the learnt controller shown in mapping mode.

#include "editor/toolkit/BitmapText.h"
#include "editor/widgets/ColouredRotary.h"
#include "editor/widgets/KUVRotary.h"
#include "editor/widgets/LearnBox.h"
#include "tests/editor/controls_fixture.h"

namespace
{
constexpr int kKnobId = 7;
constexpr int kParam = 6;

std::vector<std::string> strings (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }

/** The undo history's clock in the wheel test: time passes only when the test says so, so turns
    within the merge window stay within it however slow the machine is. */
uint32_t wheelNow = 0;
uint32_t wheelClock() { return wheelNow; }
} // namespace

class RotaryTest : public ControlsTest
{
protected:
    KUVRotary* knob (float start, int type = WidgetTypeId::rotary)
    {
        core.values[kParam] = start;
        auto* k = make<KUVRotary> (type, kKnobId, kParam);
        core.calls.clear();
        return k;
    }

    /** Presses at the knob's middle, drags by each offset in turn (negative is up), releases. */
    void drag (KUVRotary& k, std::initializer_list<int> offsets, int modifiers = 0)
    {
        const juce::Point<int> start (24, 30);
        k.mouseDown (mouseAt (k, start, start, withButton (modifiers)));
        for (const int dy : offsets)
            k.mouseDrag (mouseAt (k, start.translated (0, dy), start, withButton (modifiers)));
        k.mouseUp (mouseAt (k, start.translated (0, offsets.size() > 0 ? *(offsets.end() - 1) : 0), start,
                            withButton (modifiers)));
    }
};

TEST_F (RotaryTest, ShowsTheFrameOfItsValueFromTheStrip)
{
    const struct
    {
        float value;
        int frame;
    } cases[] = { { 1.0f, 255 }, { 0.004f, 1 }, { -0.2f, 0 }, { 0.0f, 0 }, { 0.5f, 127 }, { 1.5f, 255 } };
    for (const auto& c : cases)
        EXPECT_EQ (KUVRotary::frameForValue (c.value), c.frame) << c.value;

    auto* k = knob (0.5f);
    EXPECT_EQ (k->getWidth(), 48);
    EXPECT_EQ (k->getHeight(), 60);

    // What the knob paints at the top is exactly that frame of image 10000.
    const auto strip = images.getImage (KUVRotary::kStripImage);
    ASSERT_EQ (strip.getWidth(), 48 * 256);
    for (const float v : { 0.5f, 1.0f, 0.004f })
    {
        k->parameterValueChanged (kParam, v);
        const auto shown = render (*k).getClippedImage ({ 0, 0, 48, 48 });
        const auto frame = strip.getClippedImage ({ KUVRotary::frameForValue (v) * 48, 0, 48, 48 });
        juce::Image expected (juce::Image::ARGB, 48, 48, true);
        juce::Graphics (expected).drawImageAt (frame, 0, 0);
        EXPECT_TRUE (sameImages (shown, expected)) << v;
    }
}

TEST_F (RotaryTest, DragRatesPerPixelWithAndWithoutShift)
{
    const struct
    {
        const char* what;
        float start;
        int dy;
        bool shift;
        int snapMode;
        float expected;
    } cases[] = {
        { "up 100 from 0.5", 0.5f, -100, false, 0, 1.0f },
        { "up 20", 0.5f, -20, false, 0, 0.65f },
        { "down 20", 0.5f, 20, false, 0, 0.35f },
        { "shift up 100", 0.5f, -100, true, 0, 0.51f },
        { "shift, snapping knob", 0.5f, -100, true, 2, 0.55f },
        { "below 0", 0.1f, 50, false, 0, 0.0f },
        { "shift up 500", 0.9f, -500, true, 0, 0.95f },
    };
    for (const auto& c : cases)
    {
        auto* k = knob (c.start);
        k->setSnapMode (c.snapMode);
        drag (*k, { c.dy }, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR (k->getValue(), c.expected, 1.0e-5f) << c.what;
        EXPECT_NEAR (core.values[kParam], c.expected, 1.0e-5f) << c.what;
        widgets.removeWidget (kKnobId);
    }
}

TEST_F (RotaryTest, ADragIsBeginValuesEndAndOneUndoStep)
{
    auto* k = knob (0.5f);
    drag (*k, { -10, -20 });

    EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "set 6 0.575000", "set 6 0.650000", "end 6",
                                      "record 7" }));
    ASSERT_EQ (core.history.getNumSteps(), 1);
    const auto step = core.history.getStep (0);
    ASSERT_EQ (step.floatChanges.size(), 1u);
    EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.5f);
    EXPECT_NEAR (step.floatChanges[0].after, 0.65f, 1.0e-6f);
    EXPECT_FALSE (k->isDragging());
}

TEST_F (RotaryTest, CtrlOrAltClickResetsWithoutDragging)
{
    for (const int modifier : { (int) juce::ModifierKeys::ctrlModifier, (int) juce::ModifierKeys::altModifier })
    {
        auto* k = knob (0.9f);
        core.defaults[kParam] = 0.25f;
        core.history.clear();
        drag (*k, { -40 }, modifier); // the move after a reset press changes nothing

        EXPECT_EQ (core.calls, strings ({ "begin 6", "default 6", "set 6 0.250000", "learn target 6", "end 6",
                                          "record 7" }));
        EXPECT_FLOAT_EQ (k->getValue(), 0.25f);
        ASSERT_EQ (core.history.getNumSteps(), 1);
        EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].after, 0.25f);
        widgets.removeWidget (kKnobId);
    }
}

TEST_F (RotaryTest, SnapToTheNearestPoint)
{
    auto* k = knob (0.0f);
    k->setSnapMode (KUVRotary::snapToNearest);
    for (const float p : { 0.0f, 0.5f, 1.0f })
        k->addSnapPoint (p);

    const struct
    {
        float v;
        bool fine;
        float expected;
    } cases[] = { { 0.25f, false, 0.0f }, // a tie goes to the lower point
                  { 0.26f, false, 0.5f },  { 0.74f, false, 0.5f }, { 0.76f, false, 1.0f },
                  { 0.0f, false, 0.0f },   { 0.26f, true, 0.26f }, { 0.25f, true, 0.25f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (k->snapValue (c.v, c.fine), c.expected) << c.v << (c.fine ? " fine" : "");

    // Above the last point gives the last one, below the first the first; no points, no snap.
    auto* other = make<KUVRotary> (WidgetTypeId::rotary, 8, kParam);
    other->setSnapMode (KUVRotary::snapToNearest);
    EXPECT_FLOAT_EQ (other->snapValue (0.3f, false), 0.3f);
    other->addSnapPoint (0.2f);
    other->addSnapPoint (0.4f);
    EXPECT_FLOAT_EQ (other->snapValue (0.9f, false), 0.4f);
    EXPECT_FLOAT_EQ (other->snapValue (0.1f, false), 0.2f);

    // A drag accumulates the unsnapped value: 30 pixels (0.225) still show 0, 40 (0.3) show 0.5.
    drag (*k, { -30, -40 });
    EXPECT_EQ (core.callsStartingWith ("set"), strings ({ "set 6 0.000000", "set 6 0.500000" }));
    EXPECT_NEAR (k->getDragValue(), 0.3f, 1.0e-6f);
}

TEST_F (RotaryTest, MagneticPointsCatchWithinTheirWidth)
{
    auto* k = knob (0.0f);
    k->setSnapMode (KUVRotary::magneticPoints);
    k->addSnapPoint (0.5f);

    const struct
    {
        float v;
        bool fine;
        float expected;
    } cases[] = { { 0.48f, false, 0.5f }, { 0.52f, false, 0.5f }, { 0.53f, false, 0.53f }, { 0.48f, true, 0.48f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (k->snapValue (c.v, c.fine), c.expected) << c.v << (c.fine ? " fine" : "");

    // Overlapping points: the first in list order wins.
    k->addSnapPoint (0.51f);
    EXPECT_FLOAT_EQ (k->snapValue (0.505f, false), 0.5f);
    EXPECT_FLOAT_EQ (k->snapValue (0.53f, false), 0.51f);
}

TEST_F (RotaryTest, StepsQuantiseShownAndSentValues)
{
    auto* k = knob (0.5f);
    k->setSteps (4);
    EXPECT_FLOAT_EQ (k->getValue(), 2.0f / 3.0f); // quantised at once

    const struct
    {
        float v;
        float expected;
    } cases[] = { { 0.0f, 0.0f }, { 0.24f, 0.0f }, { 0.25f, 1.0f / 3.0f }, { 0.74f, 2.0f / 3.0f }, { 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (k->snapValue (c.v, true), c.expected) << c.v; // shift does not bypass steps
        k->parameterValueChanged (kParam, c.v);
        EXPECT_FLOAT_EQ (k->getValue(), c.expected) << c.v;
    }

    // Shift on a stepped knob moves 0.0005 per pixel through the unsnapped drag value.
    k->parameterValueChanged (kParam, 0.0f);
    drag (*k, { -300, -600 }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (core.callsStartingWith ("set"), strings ({ "set 6 0.000000", "set 6 0.333333" }));

    // A knob told to take fewer than two steps stays continuous instead of dividing by zero.
    auto* other = make<KUVRotary> (WidgetTypeId::rotary, 8, kParam);
    other->setSteps (1);
    EXPECT_FALSE (other->isStepped());
    other->parameterValueChanged (kParam, 0.3f);
    EXPECT_FLOAT_EQ (other->getValue(), 0.3f);
}

TEST_F (RotaryTest, WheelStepsWithinHalfASecondMakeOneUndoStep)
{
    wheelNow = 1000;
    core.history.setClock (wheelClock);
    auto* k = knob (0.2f);
    wheel (*k, 0.0f, 0.1f);
    EXPECT_EQ (core.calls, strings ({ "begin 6", "set 6 0.230000", "end 6", "record 7 coalesce", "learn target 6" }));
    wheelNow += 200;
    wheel (*k, 0.0f, 0.1f);
    wheelNow += 200;
    wheel (*k, 0.0f, 0.5f, juce::ModifierKeys::shiftModifier); // fine: 0.02 per unit

    EXPECT_NEAR (core.values[kParam], 0.27f, 1.0e-6f);
    ASSERT_EQ (core.history.getNumSteps(), 1);
    const auto step = core.history.getStep (0);
    EXPECT_FLOAT_EQ (step.floatChanges[0].before, 0.2f);
    EXPECT_NEAR (step.floatChanges[0].after, 0.27f, 1.0e-6f);

    // After a pause longer than the merge window the next turn is a step of its own.
    wheelNow += UndoHistory::kMergeWindowMs + 100;
    wheel (*k, 0.0f, -0.1f);
    EXPECT_EQ (core.history.getNumSteps(), 2);
    EXPECT_NEAR (core.values[kParam], 0.24f, 1.0e-6f);
}

TEST_F (RotaryTest, InitialisesFromTheModelAndFollowsItsOwnParameterOnly)
{
    auto* k = knob (0.3f);
    EXPECT_FLOAT_EQ (k->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (k->getDragValue(), 0.3f);
    EXPECT_EQ (k->getChangeSet().sourceId, kKnobId);

    k->parameterValueChanged (kParam + 1, 0.9f);
    EXPECT_FLOAT_EQ (k->getValue(), 0.3f);
    k->parameterValueChanged (kParam, 0.8f);
    EXPECT_FLOAT_EQ (k->getValue(), 0.8f);
}

TEST_F (RotaryTest, MappingModeShowsTheLearntController)
{
    auto* k = knob (0.5f);
    const struct
    {
        int controller;
        const char* withPrefix;
        const char* bare;
    } cases[] = { { 7, "CC 7", "7" }, { 0, "CC 0", "0" }, { -1, "-", "-" } };
    for (const auto& c : cases)
    {
        if (c.controller >= 0)
            core.controllers[kParam] = c.controller;
        else
            core.controllers.erase (kParam);
        EXPECT_EQ (learntControllerCaption (*k, true), c.withPrefix);
        EXPECT_EQ (learntControllerCaption (*k, false), c.bare);
    }

    // The caption band shows "CC 74" in the caption font in mapping mode, the value text otherwise.
    auto expectedWithText = [&] (const juce::String& text, bool caption) {
        juce::Image expected (juce::Image::ARGB, 48, 60, true);
        juce::Graphics g (expected);
        g.drawImage (images.getImage (KUVRotary::kStripImage), 0, 0, 48, 48, 127 * 48, 0, 48, 48);
        drawBitmapTextAligned (g, text, 0, 48, 48, caption, images);
        return expected;
    };
    core.controllers[kParam] = 74;
    core.mapping = true;
    const auto learnt = render (*k);
    EXPECT_TRUE (sameImages (learnt, expectedWithText ("CC 74", true)));
    EXPECT_FALSE (sameImages (learnt, expectedWithText ("-", true)));
    core.controllers.erase (kParam);
    EXPECT_TRUE (sameImages (render (*k), expectedWithText ("-", true)));
    core.mapping = false;
    EXPECT_TRUE (sameImages (render (*k), expectedWithText ("0.5", false)));
}

TEST_F (RotaryTest, ColouredKnobDrawsFromStripTwelveAndSnapsAlike)
{
    // A stand-in strip: frame f filled with grey level f.
    juce::Image strip (juce::Image::ARGB, 48 * 256, 48, true);
    {
        juce::Graphics g (strip);
        for (int f = 0; f < 256; ++f)
        {
            g.setColour (juce::Colour ((juce::uint8) f, (juce::uint8) f, (juce::uint8) f));
            g.fillRect (f * 48, 0, 48, 48);
        }
    }
    images.addImage (strip, ColouredRotary::kColouredStripImage);

    auto* k = knob (1.0f, WidgetTypeId::colouredRotary);
    ASSERT_NE (dynamic_cast<ColouredRotary*> (k), nullptr);
    EXPECT_EQ (k->getWidth(), 48);
    EXPECT_EQ (k->getHeight(), 60);
    EXPECT_EQ (render (*k).getPixelAt (20, 20), juce::Colour (255, 255, 255));
    k->parameterValueChanged (kParam, 0.4f);
    EXPECT_EQ (render (*k).getPixelAt (20, 20), juce::Colour (102, 102, 102));

    k->setSnapMode (KUVRotary::snapToNearest);
    k->addSnapPoint (0.0f);
    k->addSnapPoint (0.5f);
    drag (*k, { -20 }); // 0.4 + 0.15 snaps to 0.5
    EXPECT_FLOAT_EQ (core.values[kParam], 0.5f);
}
