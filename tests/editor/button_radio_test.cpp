// Buttons, radio buttons and their sized and toggle variants: the quantisation laws, the gesture
// of a click, releases outside, reset presses, clicks in MIDI-learn mapping mode and the learn box.

#include "editor/widgets/KUVButton.h"
#include "editor/widgets/KUVRadioButton.h"
#include "editor/widgets/SizeableButton.h"
#include "editor/widgets/SizeableRadioButton.h"
#include "editor/widgets/ToggleRadio.h"
#include "tests/editor/controls_fixture.h"

namespace
{
// The two numbers differ so that the call log tells them apart: "begin 6" names the parameter,
// "record 9" the control.
constexpr int kParam = 6;
constexpr int kId = 9;
const juce::Point<int> kInside (10, 8);

// Turns literals into the element type of core.calls, so that a whole log can be compared, order
// included.
std::vector<std::string> strings (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }
} // namespace

class ButtonTest : public ControlsTest
{
protected:
    // The start value is stored before the control is made, because the tests expect its state to
    // match at once. The log is cleared last, so it holds only what the test itself causes. The
    // pointer must not be used after removeWidget.
    template <class W = KUVButton>
    W* button (float start, int type = WidgetTypeId::button, int width = 0, int height = 0)
    {
        core.values[kParam] = start;
        auto* b = make<W> (type, kId, kParam, 10, 10, width, height);
        core.calls.clear();
        return b;
    }

    // As for button, but the radio also needs its own index and the highest index of its group:
    // own 2 of last 3 stands for the value 2/3. The log is cleared after setRadioValue, so nothing
    // from the setup counts.
    template <class W = KUVRadioButton>
    W* radio (float start, int own, int last, int type = WidgetTypeId::radioButton, int width = 0, int height = 0)
    {
        core.values[kParam] = start;
        auto* r = make<W> (type, kId, kParam, 10, 10, width, height);
        r->setRadioValue (own, last);
        core.calls.clear();
        return r;
    }
};

// The threshold is 0.5 and belongs to the on side. Each case goes through the static law and
// through a real button, which must then follow a change to the other side.
TEST_F (ButtonTest, ButtonIsOnFromHalfUp)
{
    const struct
    {
        float v;
        bool on;
    } cases[] = { { 0.0f, false }, { 0.49f, false }, { 0.5f, true }, { 0.75f, true }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KUVButton::isOnFor (c.v), c.on) << c.v;
        auto* b = button (c.v);
        EXPECT_EQ (b->isOn(), c.on) << c.v;
        EXPECT_EQ (b->getChangeSet().sourceId, kId);
        b->parameterValueChanged (kParam, c.on ? 0.2f : 0.9f);
        EXPECT_EQ (b->isOn(), ! c.on) << c.v;
        // This value would flip the button back if the parameter number were ignored.
        b->parameterValueChanged (kParam + 1, c.on ? 1.0f : 0.0f); // not its parameter
        EXPECT_EQ (b->isOn(), ! c.on) << c.v;
        // Frees the id, since the next round makes a button with the same one.
        widgets.removeWidget (kId);
    }
}

TEST_F (ButtonTest, ButtonClickTogglesInOneGestureAndStep)
{
    auto* b = button (0.0f);
    EXPECT_EQ (b->getWidth(), 29);
    EXPECT_EQ (b->getHeight(), 19);

    b->mouseDown (mouseAt (*b, kInside, kInside));
    EXPECT_TRUE (b->isPressed());
    b->mouseUp (mouseAt (*b, { 29, 19 }, kInside)); // the far edges count as inside
    EXPECT_FALSE (b->isPressed());

    // The order matters: the value is sent while the host gesture is open, and "record" follows
    // once it has closed.
    EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "set 6 1.000000", "end 6", "record 9" }));
    EXPECT_TRUE (b->isOn());
    // The whole click makes a single undo step, from the value before the press to the value after
    // the release.
    ASSERT_EQ (core.history.getNumSteps(), 1);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].before, 0.0f);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].after, 1.0f);
}

TEST_F (ButtonTest, ReleasingOutsideResendsTheUnchangedState)
{
    // One point beyond the right edge of the 29-pixel width, one above the button and one to its
    // left.
    for (const auto outside : { juce::Point<int> (30, 5), juce::Point<int> (5, -1), juce::Point<int> (-1, 5) })
    {
        auto* b = button (1.0f);
        click (*b, kInside, outside);
        EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "set 6 1.000000", "end 6", "record 9" }))
            << outside.toString();
        EXPECT_TRUE (b->isOn());
        // The value sent equals the one before the press, so there is nothing to undo.
        EXPECT_EQ (core.history.getNumSteps(), 0);
        widgets.removeWidget (kId);
    }
}

TEST_F (ButtonTest, ButtonResetPressSetsTheDefault)
{
    auto* b = button (0.0f);
    core.defaults[kParam] = 0.7f;
    click (*b, kInside, kInside, juce::ModifierKeys::ctrlModifier);

    // The default goes out as it is, 0.7, and then as the button's own state: 0.7 is at least 0.5,
    // so on, which is 1. Both sends lie in one gesture and make one undo step.
    EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "default 6", "set 6 0.700000", "set 6 1.000000",
                                      "end 6", "record 9" }));
    EXPECT_TRUE (b->isOn());
    EXPECT_EQ (core.history.getNumSteps(), 1);
}

TEST_F (ButtonTest, ClicksInMappingModeOnlyNameTheLearnTarget)
{
    // Nothing is sent: no host gesture is open in mapping mode.
    core.mapping = true;
    // Runs once with a plain click and once with Alt held; both must stay silent.
    for (const int modifiers : { 0, (int) juce::ModifierKeys::altModifier })
    {
        SCOPED_TRACE (modifiers);
        auto* b = button (1.0f);
        click (*b, kInside, kInside, modifiers);
        EXPECT_EQ (core.calls, strings ({ "learn target 6", "record 9" }));
        EXPECT_TRUE (b->isOn());
        widgets.removeWidget (kId);

        // Outside mapping mode this click would send 1/2 and move the index to 1.
        auto* r = radio (0.0f, 1, 2);
        click (*r, kInside, kInside, modifiers);
        EXPECT_EQ (core.calls, strings ({ "learn target 6", "record 9" }));
        EXPECT_EQ (r->getCurrentIndex(), 0);
        widgets.removeWidget (kId);

        // This toggle starts lit, so a click outside mapping mode would send 0.
        auto* t = radio<ToggleRadio> (1.0f, 2, 2, WidgetTypeId::toggleRadio);
        click (*t, kInside, kInside, modifiers);
        EXPECT_EQ (core.calls, strings ({ "learn target 6", "record 9" }));
        widgets.removeWidget (kId);
    }
    EXPECT_EQ (core.history.getNumSteps(), 0);
    // The toggle's start value was the last one stored; a 0 sent by its click would show here.
    EXPECT_FLOAT_EQ (core.values[kParam], 1.0f);
}

TEST_F (ButtonTest, RadioIndexLaw)
{
    const struct
    {
        float v;
        int last;
        int index;
    } cases[] = { { 0.0f, 2, 0 }, { 0.33f, 2, 0 }, { 0.34f, 2, 1 }, { 0.5f, 2, 1 }, { 0.67f, 2, 2 },
                  { 1.0f, 2, 2 }, { 1.0f, 1, 1 },  { 0.49f, 1, 0 }, { 0.6f, 4, 3 },  { -0.5f, 2, 0 } };
    // The cases fit last + 1 equally wide bands, clamped at both ends. With last 2, 0.33 * 3 =
    // 0.99 gives 0 and 0.34 * 3 = 1.02 gives 1, while 1.0 * 3 = 3 is held at 2. Rounding v * last
    // instead would turn 0.33 into 1.
    for (const auto& c : cases)
        EXPECT_EQ (KUVRadioButton::indexForValue (c.v, c.last), c.index) << c.v << " of " << c.last;

    // The way back is index / last, not the start of a band: 1 of 2 is 0.5, which lies inside the
    // middle band and so maps to index 1 again.
    EXPECT_FLOAT_EQ (KUVRadioButton::valueForIndex (1, 2), 0.5f);
    EXPECT_FLOAT_EQ (KUVRadioButton::valueForIndex (3, 3), 1.0f);
    // A radio set up without a second value sends 0, never NaN.
    EXPECT_FLOAT_EQ (KUVRadioButton::valueForIndex (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (KUVRadioButton::valueForIndex (1, 0), 0.0f);
}

TEST_F (ButtonTest, RadioClickSelectsItsValue)
{
    auto* r = radio (0.0f, 2, 3);
    EXPECT_EQ (r->getCurrentIndex(), 0);
    EXPECT_EQ (r->getChangeSet().sourceId, kId);
    EXPECT_FALSE (r->isSelected());

    click (*r, kInside, kInside);
    // Own index 2 of 3 is sent as 2/3.
    EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "set 6 0.666667", "end 6", "record 9" }));
    EXPECT_TRUE (r->isSelected());
    ASSERT_EQ (core.history.getNumSteps(), 1);

    // Released outside: the current index is sent again and nothing changes.
    r->parameterValueChanged (kParam, 0.3f);
    // Four bands here: 0.3 * 4 = 1.2, so index 1.
    EXPECT_EQ (r->getCurrentIndex(), 1);
    core.calls.clear();
    click (*r, kInside, { 40, 5 });
    // The index is sent, not the value received: 0.3 goes back as 1/3.
    EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "set 6 0.333333", "end 6", "record 9" }));
    EXPECT_EQ (core.history.getNumSteps(), 1);

    // A reset press takes the default's index.
    core.defaults[kParam] = 1.0f;
    core.calls.clear();
    click (*r, kInside, kInside, juce::ModifierKeys::ctrlModifier);
    // The first 1 is the raw default, the second the value of index 3 of 3. They happen to be
    // equal here.
    EXPECT_EQ (core.calls, strings ({ "begin 6", "learn target 6", "default 6", "set 6 1.000000", "set 6 1.000000",
                                      "end 6", "record 9" }));
    EXPECT_EQ (r->getCurrentIndex(), 3);
}

TEST_F (ButtonTest, ToggleRadioSwitchesBackToZero)
{
    // The toggle's own index is 2 of 2. At 1.0 it is lit, so a click sends 0. At 0.0 and at 0.5,
    // which is index 1, it is not lit, so a click sends its own value 2/2 = 1.
    const struct
    {
        float start;
        const char* sent;
    } cases[] = { { 1.0f, "set 6 0.000000" }, { 0.0f, "set 6 1.000000" }, { 0.5f, "set 6 1.000000" } };
    for (const auto& c : cases)
    {
        auto* t = radio<ToggleRadio> (c.start, 2, 2, WidgetTypeId::toggleRadio);
        EXPECT_EQ (t->getWidth(), 29);
        EXPECT_EQ (t->getHeight(), 19);
        click (*t, kInside, kInside);
        EXPECT_EQ (core.callsStartingWith ("set"), strings ({ c.sent })) << c.start;
        EXPECT_EQ (core.calls.back(), "record 9");
        widgets.removeWidget (kId);
    }
}

// The plain button and the toggle keep a fixed box of 22 x 14 inside their picture, while the
// sized variants follow the width and height passed in. The sized radio's box also reaches one
// pixel above and one below the control: y -1 and height 17 + 2. In each case the caption band is
// as wide as the box.
TEST_F (ButtonTest, LearnBoxGeometry)
{
    const struct
    {
        const char* what;
        LearnBox box;
        int width, height;
        juce::Rectangle<int> area;
        int captionTop, band;
    } cases[] = {
        { "plain", KUVButton().learnBox, 29, 19, { 1, 1, 22, 14 }, 2, 22 },
        { "sized button", SizeableButton().learnBox, 40, 17, { 0, 0, 40, 17 }, 1, 40 },
        { "sized radio", SizeableRadioButton().learnBox, 40, 17, { 0, -1, 40, 19 }, 1, 40 },
        { "toggle", ToggleRadio().learnBox, 29, 19, { 1, 1, 22, 14 }, 2, 22 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.box.boxArea (c.width, c.height), c.area) << c.what;
        EXPECT_EQ (c.box.captionTop (c.height), c.captionTop) << c.what;
        EXPECT_EQ (c.box.captionBand (c.width), c.band) << c.what;
    }
}

TEST_F (ButtonTest, SizedButtonKeepsItsSizeAndIsCoveredInMappingMode)
{
    auto* b = button<SizeableButton> (0.0f, WidgetTypeId::sizeableButton, 40, 17);
    // The size passed in wins over the 29 x 19 of the plain button.
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (10, 10, 40, 17));

    // (39, 16) lies beyond the 29 x 19 picture: empty until the box covers the whole button.
    EXPECT_EQ (render (*b).getPixelAt (39, 16).getAlpha(), 0);
    core.mapping = true;
    const auto covered = render (*b).getPixelAt (39, 16);
    // The box is 80% opaque: 0.8 * 255 = 204. The tolerance of 1 allows for rounding when the
    // colour is stored multiplied by its alpha and read back.
    EXPECT_NEAR (covered.getAlpha(), 204, 1);
    EXPECT_NEAR (covered.getRed(), 0x20, 1);
    EXPECT_NEAR (covered.getGreen(), 0x20, 1);
    EXPECT_NEAR (covered.getBlue(), 0x20, 1);

    // The plain button's box leaves its right-hand column alone.
    auto* plain = make<KUVButton> (WidgetTypeId::button, 10, kParam);
    core.mapping = false;
    // The plain box covers x 1 to 22 and y 1 to 14, so (26, 16) lies outside it and must look the
    // same in both modes.
    const auto before = render (*plain).getPixelAt (26, 16);
    core.mapping = true;
    EXPECT_EQ (render (*plain).getPixelAt (26, 16), before);
    EXPECT_NE (render (*plain).getPixelAt (5, 5), before);
}

TEST_F (ButtonTest, RadioShowsPressedOffOrOnImage)
{
    // Samples the middle of the 29 x 19 picture. Comparing one pixel is enough to tell the images
    // apart only if they differ there, so the lit image is first checked against the other two.
    auto pixelOf = [&] (int imageId) { return images.getImage (imageId).getPixelAt (14, 9); };
    ASSERT_NE (pixelOf (10005), pixelOf (10006));
    ASSERT_NE (pixelOf (10007), pixelOf (10005));

    // With own and last both 1, the start value 0 leaves the radio off and a click sends 1.
    auto* r = radio (0.0f, 1, 1);
    EXPECT_EQ (render (*r).getPixelAt (14, 9), pixelOf (10006));
    r->mouseDown (mouseAt (*r, kInside, kInside));
    EXPECT_EQ (render (*r).getPixelAt (14, 9), pixelOf (10007));
    r->mouseUp (mouseAt (*r, kInside, kInside));
    // The click has selected the radio, so the lit image 10005 replaces the off image 10006.
    EXPECT_EQ (render (*r).getPixelAt (14, 9), pixelOf (10005));
    // Pressing the lit radio shows it lit; a lit toggle shows the press.
    r->mouseDown (mouseAt (*r, kInside, kInside));
    EXPECT_EQ (render (*r).getPixelAt (14, 9), pixelOf (10005));
    r->mouseUp (mouseAt (*r, kInside, kInside));

    // Made directly, not through radio(), which would store a new start value. The parameter still
    // holds the 1 sent by the radio's click, so this toggle is lit from the start. Its id is 11
    // because the radio still uses 9.
    auto* t = make<ToggleRadio> (WidgetTypeId::toggleRadio, 11, kParam);
    t->setRadioValue (1, 1);
    t->mouseDown (mouseAt (*t, kInside, kInside));
    EXPECT_EQ (render (*t).getPixelAt (14, 9), pixelOf (10007));
}
