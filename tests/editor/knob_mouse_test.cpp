// A knob on a window, handled as a user would with the X server's mouse and keyboard: a drag, a
// shift-drag and a ctrl-click read back on the core, and a screenshot of the knob's frame.

#include "editor/widgets/KUVRotary.h"
#include "tests/editor/controls_fixture.h"
#include "tests/editor/x_error_guard.h"
#include "tests/standalone/x_display.h"

#include <cstdlib>

namespace
{
constexpr int kParam = 6;
constexpr int kKnobId = 20010;
constexpr int kKnobX = 100, kKnobY = 100;

void settle (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

void xdotool (const std::string& args)
{
    const auto command = "xdotool " + args;
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}

std::vector<std::string> strings (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }
} // namespace

class KnobMouseTest : public ControlsTest
{
protected:
    KnobMouseTest()
    {
        ignoreHarmlessXErrors();
        core.values[kParam] = 0.5f;
        core.defaults[kParam] = 0.2f;
        knob = make<KUVRotary> (WidgetTypeId::rotary, kKnobId, kParam, kKnobX, kKnobY);
        root->setOpaque (true);
        root->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root->setTopLeftPosition (0, 0);
        settle (300);
        core.calls.clear();
    }
    ~KnobMouseTest() override { root->removeFromDesktop(); }

    /** Presses on the knob's middle, moves up by each offset in turn, releases. */
    void drag (std::initializer_list<int> upwards, const char* key = nullptr)
    {
        const int x = kKnobX + 24, y = kKnobY + 24;
        if (key != nullptr)
            xdotool (std::string ("keydown ") + key);
        xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (y));
        settle();
        xdotool ("mousedown 1");
        settle();
        for (const int up : upwards)
        {
            xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (y - up));
            settle();
        }
        xdotool ("mouseup 1");
        settle();
        if (key != nullptr)
            xdotool (std::string ("keyup ") + key);
        settle();
    }

    KUVRotary* knob = nullptr;
};

TEST_F (KnobMouseTest, DragUpMovesThreeQuartersOfAHundredthPerPixel)
{
    drag ({ 20, 40 });
    EXPECT_NEAR (core.values[kParam], 0.8f, 1.0e-5f);
    EXPECT_EQ (core.calls.front(), "begin 6");
    EXPECT_EQ (core.calls[1], "learn target 6");
    EXPECT_EQ (core.calls[core.calls.size() - 2], "end 6");
    EXPECT_EQ (core.calls.back(), "record 20010");
    ASSERT_EQ (core.history.getNumSteps(), 1);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].before, 0.5f);
    EXPECT_NEAR (core.history.getStep (0).floatChanges[0].after, 0.8f, 1.0e-5f);
}

TEST_F (KnobMouseTest, ShiftDragIsFine)
{
    drag ({ 50, 100 }, "shift");
    EXPECT_NEAR (core.values[kParam], 0.51f, 1.0e-5f);
    EXPECT_NEAR (knob->getValue(), 0.51f, 1.0e-5f);
}

TEST_F (KnobMouseTest, CtrlClickResetsToTheDefault)
{
    drag ({ 30 }, "ctrl");
    EXPECT_EQ (core.calls, strings ({ "begin 6", "default 6", "set 6 0.200000", "learn target 6", "end 6",
                                      "record 20010" }));
    EXPECT_FLOAT_EQ (core.values[kParam], 0.2f);
    EXPECT_EQ (core.history.getNumSteps(), 1);
}

TEST_F (KnobMouseTest, ScreenShowsTheFrameOfTheValue)
{
    // Frame 255 (value 1.0) of the strip, drawn over the dark panel, at a few pixels.
    const auto strip = images.getImage (KUVRotary::kStripImage);
    const juce::Colour panel (0xff202020);
    auto expectedAt = [&] (int frame, int x, int y) { return panel.overlaidWith (strip.getPixelAt (frame * 48 + x, y)); };

    knob->parameterValueChanged (kParam, 1.0f);
    settle (300);
    const auto shot = XDisplay::grab (kKnobX, kKnobY, 48, 48);
    ASSERT_EQ (shot.size(), 48u * 48u);

    // A few fixed pixels, and every pixel where this frame differs from frame 0 (the pointer).
    std::vector<juce::Point<int>> points { { 24, 24 }, { 24, 6 }, { 2, 2 }, { 40, 40 } };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (expectedAt (255, x, y) != expectedAt (0, x, y))
                points.push_back ({ x, y });
    ASSERT_GT (points.size(), 10u);

    int wrong = 0;
    for (const auto p : points)
    {
        const juce::Colour seen (shot[(size_t) (p.y * 48 + p.x)]);
        const auto expected = expectedAt (255, p.x, p.y);
        const bool near = std::abs (seen.getRed() - expected.getRed()) <= 2
                          && std::abs (seen.getGreen() - expected.getGreen()) <= 2
                          && std::abs (seen.getBlue() - expected.getBlue()) <= 2;
        if (! near && ++wrong <= 5)
            ADD_FAILURE() << "at " << p.toString() << " saw " << seen.toDisplayString (false) << ", expected "
                          << expected.toDisplayString (false);
    }
    EXPECT_EQ (wrong, 0);
}
