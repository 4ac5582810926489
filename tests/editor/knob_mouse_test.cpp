// A knob on a window, handled as a user would with the X server's mouse and keyboard: a drag, a
// shift-drag and a ctrl-click read back on the core, and a screenshot of the knob's frame.

#include "editor/widgets/KUVRotary.h"
#include "tests/editor/controls_fixture.h"
#include "tests/editor/test_window.h"
#include "tests/standalone/x_display.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kParam = 6;
constexpr int kKnobId = 20010;
constexpr int kKnobX = 100, kKnobY = 100;

std::vector<std::string> strings (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }
} // namespace

class KnobMouseTest : public ControlsTest
{
protected:
    KnobMouseTest()
    {
        core.values[kParam] = 0.5f;
        core.defaults[kParam] = 0.2f;
        knob = make<KUVRotary> (WidgetTypeId::rotary, kKnobId, kParam, kKnobX, kKnobY);
        TestWindow::showAtOrigin (*root);
        core.calls.clear();
    }
    ~KnobMouseTest() override { root->removeFromDesktop(); }

    /** Presses on the knob's middle, moves up by each offset in turn, releases. */
    void drag (std::initializer_list<int> upwards, const char* key = nullptr)
    {
        const juce::Point<int> middle (kKnobX + 24, kKnobY + 24);
        std::vector<juce::Point<int>> path;
        for (const int up : upwards)
            path.push_back (middle.translated (0, -up));
        pointer.drag (middle, path, key);
    }

    KUVRotary* knob = nullptr;
    TestWindow::Pointer pointer;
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

    // A few fixed pixels, and every pixel where this frame differs from frame 0 (the pointer).
    std::vector<juce::Point<int>> points { { 24, 24 }, { 24, 6 }, { 2, 2 }, { 40, 40 } };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (expectedAt (255, x, y) != expectedAt (0, x, y))
                points.push_back ({ x, y });
    ASSERT_GT (points.size(), 10u);
    auto shows = [] (const juce::Colour seen, juce::Colour expected) {
        return std::abs (seen.getRed() - expected.getRed()) <= 2 && std::abs (seen.getGreen() - expected.getGreen()) <= 2
               && std::abs (seen.getBlue() - expected.getBlue()) <= 2;
    };

    auto showsFrame = [&] (int frame) {
        return [&, frame] (const std::vector<uint32_t>& pixels) {
            return pixels.size() == 48u * 48u && std::all_of (points.begin(), points.end(), [&] (auto p) {
                       return shows (juce::Colour (pixels[(size_t) (p.y * 48 + p.x)]), expectedAt (frame, p.x, p.y));
                   });
        };
    };
    // The screen shows the start value's frame first: the window has painted the knob, and shows
    // the next frame only once the knob repaints. It is read once the repaint has reached it (or
    // the bound ran out).
    const juce::Rectangle<int> area (kKnobX, kKnobY, 48, 48);
    const auto startFrame = showsFrame (KUVRotary::frameForValue (0.5f));
    ASSERT_TRUE (startFrame (TestWindow::grabWhen (area, startFrame))) << "the knob's start frame is not on the screen";
    knob->parameterValueChanged (kParam, 1.0f);
    const auto shot = TestWindow::grabWhen (area, showsFrame (255));
    ASSERT_EQ (shot.size(), 48u * 48u);

    int wrong = 0;
    for (const auto p : points)
    {
        const juce::Colour seen (shot[(size_t) (p.y * 48 + p.x)]);
        if (! shows (seen, expectedAt (255, p.x, p.y)) && ++wrong <= 5)
            ADD_FAILURE() << "at " << p.toString() << " saw " << seen.toDisplayString (false) << ", expected "
                          << expectedAt (255, p.x, p.y).toDisplayString (false);
    }
    EXPECT_EQ (wrong, 0);
}
