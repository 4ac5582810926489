// The product editor's knobs and menus driven as a user drives them in a host: plain and
// shift-held drags, ctrl- and alt-presses that reset, the mouse wheel, the Tune knob's semitone
// detents, and items picked from the Options and MIDI menus. Every change is read back through
// the host's side of the plug-in, and undo through the top bar's button.

#include "product_editor_fixture.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo2::testhost;

namespace
{
namespace L = EditorLayout;
namespace O = EditorLayout::VoiceOffset;

/** A knob of voice 1's page: where to press on it and the parameter it edits. */
struct Knob
{
    const char* name;
    int widgetId;

    Area area() const { return areaOf (widgetId); }
    int parameter() const { return parameterOf (widgetId); }
    /** The middle of the knob's face (the frame is 48 x 48 above the caption). */
    int faceX() const { return area().x + 24; }
    int faceY() const { return area().y + 24; }
};

const Knob kFeedback { "Feedback", L::voicePanel (1) + O::feedback };
const Knob kFeedbackMod { "Feedback modulation amount", L::voicePanel (1) + O::feedbackMod };
const Knob kTune { "Tune", L::voicePanel (1) + O::tune };
const Knob kPan { "Pan", L::voicePanel (1) + O::pan };
const Knob kWetVolume { "Wet volume", L::voicePanel (1) + O::wetVolume };

/** Value change per pixel of a plain drag. */
constexpr float kCoarseRate = 0.0075f;

class KnobGesturesInHost : public ProductEditorInHost
{
protected:
    void setParameter (int index, float value) { effect->setParameter (effect, index, value); }

    /** Drags the knob's face straight up by pixels (down when negative), holding the modifiers. */
    static void dragUp (EditorWindow& window, const Knob& knob, int pixels, const std::string& modifiers = {})
    {
        window.drag (knob.faceX(), knob.faceY(), knob.faceX(), knob.faceY() - pixels, modifiers);
    }

    /** Runs the action (a drag, a press, turns of the wheel) and returns the parameter once the
        editor has ended the action's edit gestures: every event of it taken in. */
    template <class Action>
    float afterGestures (int index, Action&& action, int gestures = 1) const
    {
        const int endsBefore = gestureEnds();
        action();
        return parameterAfterGestures (index, endsBefore, gestures);
    }

    /** dragUp, and the parameter once the editor has taken in the release. */
    float draggedUp (EditorWindow& window, const Knob& knob, int pixels, const std::string& modifiers = {}) const
    {
        return afterGestures (knob.parameter(), [&] { dragUp (window, knob, pixels, modifiers); });
    }

    /** Opens the Options menu with a click and walks to "About..." with the keyboard: the menu
        reads "Visit Vesker Website...", a separator, "About...". Then presses lastKey. */
    static void walkTheOptionsMenuToAbout (EditorWindow& window, const std::string& lastKey)
    {
        EXPECT_TRUE (window.openMenu (Frame::optionsButtonX, Frame::menuButtonY)) << "no Options menu";
        window.key ("Down");
        window.key ("Down");
        window.key (lastKey);
    }

    /** No menu or dialog holds the pointer any more: a plain drag moves Feedback. */
    void expectADragReachesTheKnobs (EditorWindow& window) const
    {
        const int p = kFeedback.parameter();
        const float expected = parameter (p) + 20 * kCoarseRate;
        EXPECT_NEAR (draggedUp (window, kFeedback, 20), expected, kCoarseRate) << "the editor ignores the pointer";
    }

    /** The main panel's part of the screen, down to the status bar. */
    static Area onScreen()
    {
        const auto panel = areaOf (L::kMainPanel);
        return { panel.x, panel.y, L::kEditorWidth - panel.x, Frame::statusBarTop - panel.y };
    }

    /** Picks "Edit MIDI Program Change List...", the MIDI menu's third item, with a click, and
        returns the picture once the menu has gone and the panel has changed (or 10 s later). */
    static Screenshot openTheProgramChangeList (EditorWindow& window, const Screenshot& before)
    {
        EXPECT_TRUE (window.openMenu (Frame::midiButtonX, Frame::menuButtonY)) << "no MIDI menu";
        window.click (Frame::midiButtonX, Frame::firstMenuItemY + 2 * Frame::menuItemHeight);
        // Until the menu has gone it covers part of the panel, and takes the keys.
        EXPECT_TRUE (EditorWindow::popupsGone()) << "the MIDI menu stayed";
        return waitFor (
            window, [&] (const Screenshot& s) { return changesIn (s, before, onScreen()) > 5000; }, 10000);
    }

    /** One click on the top bar's undo, and the parameter once it reaches expected. */
    float undoTo (EditorWindow& window, int index, float expected) const
    {
        window.click (Frame::undoX, Frame::undoRedoY);
        return parameterNear (index, expected);
    }
};

constexpr const char* kAboutTitle = "About Tarvo2";

/** Whether a top-level window with this exact title is shown on the test's screen. */
bool windowShown (const std::string& title)
{
    return runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }) == 0;
}
} // namespace

TEST_F (KnobGesturesInHost, APlainDragMovesTheValueByItsPixelsAndTurnsTheKnob)
{
    const int p = kFeedback.parameter();
    ASSERT_GE (p, 0);
    setParameter (p, 0.2f);
    EditorWindow window (effect);
    const auto before = openAndCapture (window);

    // Up, down, and past either end, where the value stops at 1 or 0.
    for (const int pixels : { 40, -25, 100, -150 })
    {
        SCOPED_TRACE (pixels);
        const float from = parameter (p);
        const float expected = std::clamp (from + (float) pixels * kCoarseRate, 0.0f, 1.0f);
        // Within a pixel's worth.
        EXPECT_NEAR (draggedUp (window, kFeedback, pixels), expected, kCoarseRate);
    }

    const auto knob = kFeedback.area();
    const auto after = waitFor (window, [&] (const Screenshot& s) { return changesIn (s, before, knob) > 20; });
    EXPECT_GT (changesIn (after, before, knob), 20) << "the knob's picture did not turn";
}

TEST_F (KnobGesturesInHost, AShiftDragMovesByTheFineRateOfItsKnob)
{
    // Knobs that snap (steps, detents) move five times as fast under shift as continuous ones.
    struct Case
    {
        Knob knob;
        float start;
        float fineRate;
    };
    const Case cases[] = { { kFeedback, 0.2f, 0.0001f },
                           { kFeedbackMod, 0.3f, 0.0001f },
                           { kTune, 0.5f, 0.0005f },
                           { kPan, 0.2f, 0.0005f },
                           { kWetVolume, 0.3f, 0.0005f } };
    for (const auto& c : cases)
        setParameter (c.knob.parameter(), c.start);

    EditorWindow window (effect);
    openAndCapture (window);
    constexpr int pixels = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob.name);
        const int p = c.knob.parameter();
        ASSERT_GE (p, 0);
        ASSERT_FLOAT_EQ (parameter (p), c.start);
        const float expected = c.start + pixels * c.fineRate;
        // Under shift nothing snaps: the Tune knob stops between two semitones.
        EXPECT_NEAR (draggedUp (window, c.knob, pixels, "shift"), expected, c.fineRate + 1e-6f);
    }
}

TEST_F (KnobGesturesInHost, CtrlOrAltPressResetsTheKnobWithoutDraggingAsOneUndoStep)
{
    const int p = kFeedbackMod.parameter();
    ASSERT_GE (p, 0);
    constexpr float defaultValue = 0.5f;
    setParameter (p, 0.2f);
    EditorWindow window (effect);
    openAndCapture (window);

    struct Case
    {
        const char* modifier;
        int pixelsMoved; ///< while the modifier and the button are held
    };
    for (const auto& c : { Case { "ctrl", 0 }, Case { "ctrl", 30 }, Case { "alt", 0 }, Case { "alt", -30 } })
    {
        SCOPED_TRACE (std::string (c.modifier) + " moved " + std::to_string (c.pixelsMoved));
        const float start = parameter (p);
        const float dragged = draggedUp (window, kFeedbackMod, 20);
        ASSERT_GT (dragged, start);
        ASSERT_LT (dragged, defaultValue);

        // Read once the press has been released: reset, and not dragged on.
        const float reset = afterGestures (p, [&] {
            if (c.pixelsMoved == 0)
                window.click (kFeedbackMod.faceX(), kFeedbackMod.faceY(), 1, c.modifier);
            else
                dragUp (window, kFeedbackMod, c.pixelsMoved, c.modifier);
        });
        EXPECT_FLOAT_EQ (reset, defaultValue) << "not reset, or the reset press dragged the knob";

        // The reset is one step of its own: the first undo puts the dragged value back, the
        // second the value before the drag.
        EXPECT_FLOAT_EQ (undoTo (window, p, dragged), dragged);
        EXPECT_FLOAT_EQ (undoTo (window, p, start), start);
    }
}

TEST_F (KnobGesturesInHost, WheelStepsInQuickSuccessionMakeOneUndoStep)
{
    const int p = kFeedback.parameter();
    ASSERT_GE (p, 0);
    constexpr float start = 0.2f;
    setParameter (p, start);
    EditorWindow window (effect);
    openAndCapture (window);

    // Three steps 30 ms apart, up: one undo step. Each step is an edit gesture of its own.
    const float afterFirstTurn = afterGestures (p, [&] { window.scroll (kFeedback.faceX(), kFeedback.faceY(), 3); }, 3);
    EXPECT_GT (afterFirstTurn, start);

    // Two more after a pause longer than the merge window (500 ms): a step of their own. The
    // pause is time by design; it starts once the editor has taken in the first three steps.
    EditorWindow::settle (800);
    const float afterSecondTurn = afterGestures (p, [&] { window.scroll (kFeedback.faceX(), kFeedback.faceY(), -2); }, 2);
    EXPECT_LT (afterSecondTurn, afterFirstTurn);

    EXPECT_FLOAT_EQ (undoTo (window, p, afterFirstTurn), afterFirstTurn);
    EXPECT_FLOAT_EQ (undoTo (window, p, start), start);
}

TEST_F (KnobGesturesInHost, ADraggedTuneKnobComesToRestOnASemitone)
{
    const int p = kTune.parameter();
    ASSERT_GE (p, 0);
    const auto& detents = L::tuneDetents();
    ASSERT_EQ (detents.size(), 25u);
    setParameter (p, 0.5f);
    EditorWindow window (effect);
    openAndCapture (window);

    // Distances up and down, short and long, to both ends; none ends within a pixel of the
    // middle between two semitones, so the nearest one is certain.
    for (const int pixels : { 23, -35, 4, -70, 140, -11 })
    {
        SCOPED_TRACE (pixels);
        const float from = parameter (p);
        const float dragged = draggedUp (window, kTune, pixels);
        const float unsnapped = std::clamp (from + (float) pixels * kCoarseRate, 0.0f, 1.0f);
        const float nearest = *std::min_element (detents.begin(), detents.end(), [unsnapped] (float a, float b) {
            return std::abs (a - unsnapped) < std::abs (b - unsnapped);
        });
        EXPECT_FLOAT_EQ (dragged, nearest) << "from " << from << " towards " << unsnapped;
        EXPECT_TRUE (std::find (detents.begin(), detents.end(), dragged) != detents.end()) << dragged << " is no semitone";
    }
}

TEST_F (KnobGesturesInHost, APanDragCatchesOnTheCentreAndLeavesItPastTheCatchWidth)
{
    // Pan's centre is a magnetic point: values within 0.025 of it show as the centre.
    const int p = kPan.parameter();
    ASSERT_GE (p, 0);
    setParameter (p, 0.2f);
    EditorWindow window (effect);
    openAndCapture (window);

    struct Case
    {
        int pixels;
        float shown;
    };
    const Case cases[] = {
        { 39, 0.5f },                    // 0.4925: caught
        { 3, 0.5f },                     // 0.5225: still caught
        { 8, 0.5f + 8 * kCoarseRate },   // 0.56: free
        { -9, 0.5f },                    // 0.4925 again: caught from above
        { -5, 0.5f - 5 * kCoarseRate },  // 0.4625: free below
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixels);
        // Read once the release is taken in: where the drag left it.
        EXPECT_NEAR (draggedUp (window, kPan, c.pixels), c.shown, 1e-6f);
    }
}

TEST_F (KnobGesturesInHost, TheOptionsMenuOpensTheAboutBoxAndAClickClosesIt)
{
    EditorWindow window (effect);
    openAndCapture (window);
    ASSERT_FALSE (windowShown (kAboutTitle));

    walkTheOptionsMenuToAbout (window, "Return");
    ASSERT_TRUE (eventually ([] { return windowShown (kAboutTitle); })) << "no About box";

    // A click anywhere on the box closes it.
    runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^" + std::string (kAboutTitle) + "$", "mousemove",
                  "--window", "%1", "200", "140", "click", "1" });
    EXPECT_TRUE (eventually ([] { return ! windowShown (kAboutTitle); })) << "the About box stayed";
    expectADragReachesTheKnobs (window);
}

TEST_F (KnobGesturesInHost, TheOptionsMenuDismissedWithEscapeOpensNothing)
{
    EditorWindow window (effect);
    openAndCapture (window);
    walkTheOptionsMenuToAbout (window, "Escape");
    ASSERT_TRUE (EditorWindow::popupsGone()) << "the Options menu stayed";
    // A picked item runs on the editor's message thread once its menu has gone; the drag is
    // taken in after it there (an About box would hold the pointer, and the drag fail).
    expectADragReachesTheKnobs (window);
    EXPECT_FALSE (windowShown (kAboutTitle));
}

TEST_F (KnobGesturesInHost, TheMidiMenusProgramChangeItemDocksTheListOverThePanel)
{
    EditorWindow window (effect);
    const auto before = openAndCapture (window);

    const auto docked = openTheProgramChangeList (window, before);
    EXPECT_GT (changesIn (docked, before, onScreen()), 5000) << "the main panel still shows";
    docked.savePng (::testing::TempDir() + "program_change_list.png");

    // Escape closes the list and the main panel comes back.
    window.key ("Escape");
    const auto back = waitFor (
        window, [&] (const Screenshot& s) { return changesIn (s, before, onScreen()) < 50; }, 10000);
    EXPECT_LT (changesIn (back, before, onScreen()), 50) << "the main panel did not come back";
}

// A host may close the editor on another thread than the one that calls effEditIdle (this host
// idles on a thread of its own). With the list docked, the editor takes the list down as it
// closes; that once waited for JUCE's message thread, the idling thread, which had stopped.
TEST_F (KnobGesturesInHost, ClosingTheEditorWithTheProgramChangeListDockedReturnsAndReopensOnThePanel)
{
    auto window = std::make_unique<EditorWindow> (effect);
    const auto before = openAndCapture (*window);
    ASSERT_GT (changesIn (openTheProgramChangeList (*window, before), before, onScreen()), 5000)
        << "the list did not dock";

    // A hang here would be the host's hang: it fails the test in bounded time instead.
    auto closing = std::async (std::launch::async, [&window] { window->close(); });
    if (closing.wait_for (tarvo2::test::scaled (std::chrono::seconds (60))) != std::future_status::ready)
    {
        ADD_FAILURE() << "effEditClose did not return";
        std::fflush (stdout);
        std::_Exit (1);
    }
    window = std::make_unique<EditorWindow> (effect);
    const auto reopened = openAndCapture (*window);
    EXPECT_LT (changesIn (reopened, before, onScreen()), 50) << "the editor reopened without its main panel";
}
