// The product editor inside the test host, as a user sees and plays it: its picture against a
// reference and at fixed pixels, the status lights over the main panel, and the voice pages,
// knobs, shift-mode toggles, grid handles, undo and redo and program arrows driven with the
// pointer, each change read back through the host. No audio runs, so the meters stay still.

#include "processor/ParameterTable.h"
#include "product_editor_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

using namespace tarvo2::testhost;

namespace
{
namespace L = EditorLayout;
namespace O = EditorLayout::VoiceOffset;

/** Parameter indices the tests read back. */
namespace Parameter
{
constexpr int visibleVoice = ParameterIndex::VisibleVoice, syncTime1 = ParameterIndex::SyncTime1,
              feedback1 = ParameterIndex::Feedback1, shiftMode1 = ParameterIndex::ShiftMode1,
              tune1 = ParameterIndex::Tune1, delayTime1 = ParameterIndex::DelayTime1;
}

const std::string kReferencePath = std::string (TARVO2_SOURCE_DIR) + "/tests/host/reference/editor_product.png";

} // namespace

TEST_F (ProductEditorInHost, LooksLikeItsReferencePictureAndHasItsFixedPixels)
{
    // A known value for voice 1's Feedback knob: its film strip shows the first frame.
    effect->setParameter (effect, Parameter::feedback1, 0.0f);
    EditorWindow window (effect);
    const auto shot = openAndCapture (window);
    ASSERT_EQ (shot.width, 780);
    ASSERT_EQ (shot.height, 515);
    shot.savePng (::testing::TempDir() + "editor_product.png");

    EXPECT_EQ (toString (shot.at (2, 200)), "#d8d8d8") << "background left of the main panel";
    EXPECT_EQ (toString (shot.at (Frame::topBarX, Frame::topBarY)), "#484848") << "top bar";
    EXPECT_EQ (toString (shot.at (2, 2)), "#6a6a6a") << "top bar's outline";
    EXPECT_EQ (toString (shot.at (Frame::nameBoxX, Frame::nameBoxY)), "#ffffff") << "program name box";
    EXPECT_EQ (toString (shot.at (390, Frame::statusBarTop + 1)), "#d8d8d8") << "status bar";

    // The Feedback knob at 0: the pointer stands at the lower left of the light face; the upper
    // and lower right of the face are clear.
    const auto knob = areaOf (L::voicePanel (1) + O::feedback);
    using Pixel = std::tuple<int, int, const char*>;
    for (const auto& [dx, dy, colour] : { Pixel { 16, 31, "#26262a" }, Pixel { 18, 29, "#26262a" },
                                          Pixel { 20, 27, "#26262a" }, Pixel { 31, 17, "#e1e1e3" },
                                          Pixel { 33, 31, "#ceced1" }, Pixel { 24, 14, "#f1f1f2" } })
        EXPECT_EQ (toString (shot.at (knob.x + dx, knob.y + dy)), colour) << "knob at (" << dx << ", " << dy << ")";

    // Strict: a widget moved by one pixel changes hundreds of pixels; only a few anti-aliased
    // edges may round differently.
    expectLikeReference (shot, kReferencePath, ::testing::TempDir() + "editor_product.png", 40);
}

TEST_F (ProductEditorInHost, TheStatusLightsShowBelowTheMainPanelsPicture)
{
    EditorWindow window (effect);
    const auto shot = openAndCapture (window);
    // The main panel's picture reaches below the editor; over the status bar nothing of it shows.
    for (int x = 1; x < 779; ++x)
        ASSERT_EQ (toString (shot.at (x, Frame::statusBarTop + 1)), "#d8d8d8") << "status bar at x " << x;

    // Each light draws its resting picture at its place: pixels clearly apart from the ground.
    for (const auto& [left, top] : { std::pair<int, int> { 749, 496 }, std::pair<int, int> { 763, 496 } })
    {
        int drawn = 0;
        for (int y = top; y < top + 15; ++y)
            for (int x = left; x < left + 12; ++x)
                drawn += shot.at (x, y).distance (kEditorBackground) > 24 ? 1 : 0;
        EXPECT_GT (drawn, 10) << "light at (" << left << ", " << top << ")";
    }
}

TEST_F (ProductEditorInHost, PickingVoiceTwoShowsItsPage)
{
    EditorWindow window (effect);
    const auto before = openAndCapture (window);
    const auto radio = areaOf (L::kFirstVoiceRadio + 1);
    window.click (radio.centreX(), radio.centreY());
    EXPECT_FLOAT_EQ (parameterNear (Parameter::visibleVoice, 0.25f), 0.25f);

    // The radio lights and the page shows voice 2's own settings.
    const auto page = areaOf (L::voicePanel (2));
    const auto after = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, radio) > 20 && changesIn (s, before, page) > 50; });
    EXPECT_GT (changesIn (after, before, radio), 20) << "the radio did not light";
    EXPECT_GT (changesIn (after, before, page), 50) << "the page still shows voice 1";

    window.click (areaOf (L::kFirstVoiceRadio).centreX(), radio.centreY());
    EXPECT_FLOAT_EQ (parameterNear (Parameter::visibleVoice, 0.0f), 0.0f);
    const auto back = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, page) == 0; });
    EXPECT_EQ (changesIn (back, before, page), 0) << "voice 1's page did not come back";
}

TEST_F (ProductEditorInHost, DraggingFeedbackUpRaisesItAndTheTopBarUndoesAndRedoesIt)
{
    EditorWindow window (effect);
    openAndCapture (window);
    const float start = parameter (Parameter::feedback1);
    const auto knob = areaOf (L::voicePanel (1) + O::feedback);

    // 30 pixels up at 0.0075 a pixel.
    window.drag (knob.x + 24, knob.y + 24, knob.x + 24, knob.y + 24 - 30);
    const float expected = start + 30 * 0.0075f;
    const float dragged = parameterNear (Parameter::feedback1, expected, 0.03f);
    EXPECT_NEAR (dragged, expected, 0.03f);

    window.click (Frame::undoX, Frame::undoRedoY);
    EXPECT_NEAR (parameterNear (Parameter::feedback1, start), start, 1e-6f) << "undo";
    window.click (Frame::redoX, Frame::undoRedoY);
    EXPECT_NEAR (parameterNear (Parameter::feedback1, dragged), dragged, 1e-6f) << "redo";
}

TEST_F (ProductEditorInHost, SwitchingToDiatonicPutsTheDiatonicKnobInTunesPlace)
{
    EditorWindow window (effect);
    const auto before = openAndCapture (window);
    const auto toggle = areaOf (L::voicePanel (1) + O::diatonic);
    const auto tuneKnob = areaOf (L::voicePanel (1) + O::tune);

    window.click (toggle.centreX(), toggle.centreY());
    EXPECT_FLOAT_EQ (parameterNear (Parameter::shiftMode1, 1.0f), 1.0f) << "ShiftMode1 is Diatonic, its last item";
    const auto diatonic = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, tuneKnob) > 10; });
    EXPECT_GT (changesIn (diatonic, before, tuneKnob), 10) << "the Tune knob still shows";

    // Clicking the lit toggle again goes back to item 0 and the Tune knob returns.
    window.click (toggle.centreX(), toggle.centreY());
    EXPECT_FLOAT_EQ (parameterNear (Parameter::shiftMode1, 0.0f), 0.0f);
    const auto back = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, tuneKnob) == 0; });
    EXPECT_EQ (changesIn (back, before, tuneKnob), 0);
}

TEST_F (ProductEditorInHost, DraggingAGridHandleMovesItsVoice)
{
    EditorWindow window (effect);
    const auto before = openAndCapture (window);
    const auto grid = areaOf (L::kGrid);

    // Voice 1's handle is the purple one: find its middle on the grid.
    long sumX = 0, sumY = 0, count = 0;
    for (int y = grid.y; y < grid.y + grid.height; ++y)
        for (int x = grid.x; x < grid.x + grid.width; ++x)
        {
            const auto c = before.at (x, y);
            if (c.b > c.g + 40 && c.r > c.g + 15)
            {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    ASSERT_GT (count, 20) << "no purple handle on the grid";
    const int hx = (int) (sumX / count), hy = (int) (sumY / count);

    const float tune = parameter (Parameter::tune1);
    const float time = parameter (Parameter::delayTime1), syncTime = parameter (Parameter::syncTime1);
    window.drag (hx, hy, hx + 60, hy + 80);
    EXPECT_LT (parameterWhen (Parameter::tune1, [tune] (float v) { return v < tune; }), tune) << "down the Tune axis";
    EXPECT_TRUE (parameter (Parameter::delayTime1) > time || parameter (Parameter::syncTime1) > syncTime)
        << "right along the Time axis";

    const Area newPlace { hx + 60 - 9, hy + 80 - 9, 18, 18 };
    const auto after = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, newPlace) > 20; });
    EXPECT_GT (changesIn (after, before, newPlace), 20) << "the handle is not drawn where it was dropped";
}

TEST_F (ProductEditorInHost, TheNextProgramArrowChangesTheNameAndThePanelFollows)
{
    EditorWindow window (effect);
    const auto before = openAndCapture (window);
    const auto programName = [this] {
        char name[kVstMaxProgNameLen + 1] = {};
        effect->dispatcher (effect, effGetProgramName, 0, 0, name, 0.0f);
        return std::string (name);
    };
    const auto first = programName();

    // The click reaches the editor through the X server and the editor's own thread: the
    // program changes when that thread has taken it in, not when xdotool returns.
    window.click (Frame::nextProgramX, Frame::programArrowY);
    EXPECT_TRUE (eventually ([&] { return programName() != first; })) << "the next program has its own name";

    const Area nameBox { 1 + 75, 1 + 4, 160, 20 };
    const auto panel = areaOf (L::kMainPanel);
    const Area onScreen { panel.x, panel.y, 780 - panel.x, Frame::statusBarTop - panel.y };
    const auto after = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, nameBox) > 20; });
    EXPECT_GT (changesIn (after, before, nameBox), 20) << "the name box still shows " << first;
    EXPECT_GT (changesIn (after, before, onScreen), 50) << "the panel still shows the first program";
}

TEST_F (ProductEditorInHost, TheTrackingTabSwapsTheBottomPanel)
{
    EditorWindow window (effect);
    const auto before = openAndCapture (window);
    constexpr int bottomPanel = 137;
    const auto panel = areaOf (L::kLfoPanel);
    const auto trackingTab = areaOf (20208), globalTab = areaOf (20207);

    window.click (trackingTab.centreX(), trackingTab.centreY());
    EXPECT_FLOAT_EQ (parameterNear (bottomPanel, 1.0f), 1.0f);
    const auto tracking = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, panel) > 200; });
    EXPECT_GT (changesIn (tracking, before, panel), 200) << "the LFO and grain panel still shows";

    window.click (globalTab.centreX(), globalTab.centreY());
    EXPECT_FLOAT_EQ (parameterNear (bottomPanel, 0.0f), 0.0f);
    const auto back = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, panel) == 0; });
    EXPECT_EQ (changesIn (back, before, panel), 0) << "the LFO and grain panel did not come back";
}
