// The plug-in's editor inside the test host, opened, driven and closed as a Linux VST host
// and a user do.

#include "editor_host.h"
#include "tests/support/time_scale.h"
#include "picture_checks.h"
#include "tools/hostkit/HostKit.h"

#include "editor/layout/EditorLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::testhost;

namespace
{
/** The plug-in open and processing a tone on an audio thread of the host's. */
class EditorInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (XConnection::available()) << "no X display";
        std::string error;
        effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 44100.0f, 512, error);
        ASSERT_NE (effect, nullptr) << error;
        audio = std::thread ([this] { playTone(); });
    }

    void TearDown() override
    {
        playing = false;
        if (audio.joinable())
            audio.join();
        tarvo2::hostkit::closePlugin (effect);
    }

    void playTone()
    {
        std::array<float, 512> inL {}, inR {}, outL {}, outR {};
        float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        double phase = 0.0;
        while (playing)
        {
            for (size_t i = 0; i < inL.size(); ++i, phase += 2.0 * M_PI * 440.0 / 44100.0)
                inL[i] = inR[i] = (float) (0.3 * std::sin (phase));
            if (notesToSend.exchange (0) > 0)
                sendMidi (0x90, 60, 100);
            if (const int value = controllerValueToSend.exchange (-1); value >= 0)
                sendMidi (0xb0, kLearnController, value);
            effect->processReplacing (effect, ins, outs, (VstInt32) inL.size());
            for (float s : outL)
                if (! std::isfinite (s))
                    nonFinite = true;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (11)); // a device's period of 512 frames: time by design
        }
    }

    /** One MIDI message before the next block, on the audio thread as a host sends MIDI. */
    void sendMidi (int status, int data1, int data2)
    {
        struct
        {
            VstInt32 numEvents = 1;
            VstIntPtr reserved = 0;
            VstEvent* events[1] = {};
        } list;
        VstMidiEvent note {};
        note.type = kVstMidiType;
        note.byteSize = sizeof (VstMidiEvent);
        note.midiData[0] = (char) status;
        note.midiData[1] = (char) data1;
        note.midiData[2] = (char) data2;
        list.events[0] = reinterpret_cast<VstEvent*> (&note);
        effect->dispatcher (effect, effProcessEvents, 0, 0, &list, 0.0f);
    }

    AEffect* effect = nullptr;
    std::atomic<int> notesToSend { 0 };
    /** The controller the MIDI learn test moves, and its next value (-1: none to send). */
    static constexpr int kLearnController = 20;
    std::atomic<int> controllerValueToSend { -1 };
    std::thread audio;
    std::atomic<bool> playing { true };
    std::atomic<bool> nonFinite { false };
    std::atomic<int> blocks { 0 };
};
} // namespace

TEST_F (EditorInHost, OpensAt780By515AndReopensWhileAudioRuns)
{
    ASSERT_NE (effect->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    effect->dispatcher (effect, effEditGetRect, 0, 0, &rect, 0.0f);
    ASSERT_NE (rect, nullptr);
    EXPECT_EQ (rect->right - rect->left, 780);
    EXPECT_EQ (rect->bottom - rect->top, 515);

    for (int round = 0; round < 5; ++round)
    {
        EditorWindow window (effect);
        ASSERT_TRUE (window.open()) << "round " << round;
        const auto shot = window.capture();
        ASSERT_EQ (shot.width, 780);
        ASSERT_EQ (shot.height, 515);
        if (round == 0)
            shot.savePng (::testing::TempDir() + "editor_open.png");
        // Something was painted: the picture is not one flat colour.
        int differing = 0;
        for (int y = 0; y < shot.height; y += 7)
            for (int x = 0; x < shot.width; x += 7)
                differing += shot.at (x, y) != shot.at (0, 0) ? 1 : 0;
        EXPECT_GT (differing, 100) << "round " << round;
        window.close();
    }
    // The audio thread still runs: another block comes.
    const int before = blocks;
    EXPECT_TRUE (eventually ([&] { return blocks > before; })) << "audio stopped";
    EXPECT_FALSE (nonFinite);
}

//==============================================================================
// The editor's frame in the host: its picture, its MIDI light and its menus.
namespace
{
/** Where the frame's parts are on the editor (top bar at (1, 1), status bar at (1, 493)). */
namespace FramePoint
{
constexpr int backgroundX = 390;
constexpr int topBarX = 600, topBarY = 15;
constexpr int midiLightLeft = 1 + 762 + 1, midiLightTop = 493 + 3, midiLightWidth = 12, midiLightHeight = 15;
constexpr int midiButtonX = 1 + 413 + 26, midiButtonY = 1 + 4 + 10;
/** The menu opens below the button: items 16 pixels high after a 2-pixel border. */
constexpr int firstMenuItemY = 1 + 4 + 20 + 2 + 8, menuItemHeight = 16;
/** The program arrows and the name box beside them; the undo and redo buttons. */
constexpr int previousProgramX = 1 + 62 + 5, nextProgramX = 1 + 237 + 5, programArrowY = 1 + 6 + 8;
constexpr int programNameLeft = 1 + 75, programNameTop = 1 + 4, programNameWidth = 160, programNameHeight = 20;
constexpr int undoX = 1 + 254 + 10, redoX = 1 + 278 + 10, undoRedoY = 1 + 5 + 10;
/** The status label's text area. */
constexpr int statusLeft = 6, statusTop = 497, statusRight = 300, statusBottom = 511;
/** Where the product's main panel begins and the status bar begins. */
constexpr int mainPanelTop = 30, statusBarTop = 493;
} // namespace FramePoint

const std::string kReferencePath = std::string (TARVO2_SOURCE_DIR) + "/tests/host/reference/editor_frame.png";

/** How many pixels of the status label's text area are not the background. */
int statusTextPixels (const Screenshot& shot)
{
    const Rgb background { 0xd8, 0xd8, 0xd8 };
    int n = 0;
    for (int y = FramePoint::statusTop; y < FramePoint::statusBottom; ++y)
        for (int x = FramePoint::statusLeft; x < FramePoint::statusRight; ++x)
            n += shot.at (x, y).distance (background) > 24 ? 1 : 0;
    return n;
}

/** How many pixels of the MIDI light differ clearly between two pictures. */
int midiLightChanges (const Screenshot& a, const Screenshot& b)
{
    return changedPixels (a, b, FramePoint::midiLightLeft, FramePoint::midiLightTop, FramePoint::midiLightWidth,
                          FramePoint::midiLightHeight);
}

/** Grabs until the condition holds on the picture, at most timeoutMs. */
template <class Condition>
bool waitForPicture (EditorWindow& window, Condition condition, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (timeoutMs));
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition (window.grab()))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
    }
    return condition (window.grab());
}

/** Sends a note from the host's audio thread, again before each look, until the MIDI light is
    seen lit. One note lights it for a few of the editor's ticks, and under the emulator a look
    at the window takes longer than that: a single flash can fall between two looks. */
bool waitForMidiLight (EditorWindow& window, const Screenshot& rest, std::atomic<int>& notesToSend)
{
    return waitForPicture (window, [&] (const Screenshot& s) {
        if (midiLightChanges (s, rest) >= 5)
            return true;
        notesToSend = 1;
        return false;
    });
}

/** Waits until the editor has painted its frame: the top bar's fill and the status bar's ground
    (the product's main panel covers the background between them). */
bool waitForFrame (EditorWindow& window)
{
    return waitForPicture (window, [] (const Screenshot& s) {
        return s.at (FramePoint::topBarX, FramePoint::topBarY) == Rgb { 0x48, 0x48, 0x48 }
               && s.at (FramePoint::backgroundX, FramePoint::statusBarTop + 1) == Rgb { 0xd8, 0xd8, 0xd8 };
    });
}

/** The frame's own rows: the top bar above the main panel and the status bar below it. */
bool inFrameStrip (int y) { return y < FramePoint::mainPanelTop || y >= FramePoint::statusBarTop; }

/** How many pixels of the frame's rows differ by more than tolerance in a channel. */
int frameDifferences (const Screenshot& a, const Screenshot& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        if (inFrameStrip (y))
            for (int x = 0; x < a.width; ++x)
                n += a.at (x, y).distance (b.at (x, y)) > tolerance ? 1 : 0;
    return n;
}
} // namespace

TEST_F (EditorInHost, TheFrameLooksLikeItsReferencePicture)
{
    EditorWindow window (effect);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (waitForFrame (window)) << "the editor never painted";
    const auto shot = window.capture();
    shot.savePng (::testing::TempDir() + "editor_frame.png");

    EXPECT_EQ (toString (shot.at (FramePoint::topBarX, FramePoint::topBarY)), "#484848") << "top bar";
    EXPECT_EQ (toString (shot.at (2, 2)), "#6a6a6a") << "top bar's outline";
    EXPECT_EQ (toString (shot.at (FramePoint::backgroundX, 505)), "#d8d8d8") << "status bar";
    EXPECT_EQ (statusTextPixels (shot), 0) << "the status label starts empty";

    // A few pixels of anti-aliased text may round differently; the frame must not move. The
    // product's panel between the bars has a reference picture of its own.
    expectLikeReference (shot, kReferencePath, ::testing::TempDir() + "editor_frame.png", 200, inFrameStrip);
}

TEST_F (EditorInHost, MidiFromTheHostLightsTheMidiLightForAMoment)
{
    EditorWindow window (effect);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (waitForFrame (window));
    const auto rest = window.capture();

    EXPECT_TRUE (waitForMidiLight (window, rest, notesToSend)) << "the light did not come on";
    EXPECT_TRUE (waitForPicture (window, [&rest] (const Screenshot& s) { return midiLightChanges (s, rest) == 0; }))
        << "the light stayed on";
    window.close();
}

TEST_F (EditorInHost, StartAndStopMidiLearnFromTheMidiMenu)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EditorWindow window (effect);
        ASSERT_TRUE (window.open());
        ASSERT_TRUE (waitForFrame (window));
        // The learn state outlives the editor: the reopened one shows it from the start.
        EXPECT_EQ (statusTextPixels (window.capture()) > 0, round == 1);

        // Open the menu, then pick "Start MIDI Learn" (item 1) or "Stop MIDI Learn" (item 2).
        ASSERT_TRUE (window.openMenu (FramePoint::midiButtonX, FramePoint::midiButtonY)) << "no MIDI menu";
        window.click (FramePoint::midiButtonX, FramePoint::firstMenuItemY + round * FramePoint::menuItemHeight);
        if (round == 0)
            EXPECT_TRUE (waitForPicture (window, [] (const Screenshot& s) { return statusTextPixels (s) > 20; }))
                << "no learn text in the status bar";
        else
            EXPECT_TRUE (waitForPicture (window, [] (const Screenshot& s) { return statusTextPixels (s) == 0; }))
                << "the learn text stayed";
        window.close();
    }
}

TEST_F (EditorInHost, ClickingADisabledMenuItemDoesNothing)
{
    EditorWindow window (effect);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (waitForFrame (window));
    const auto rest = window.capture();
    // "Stop MIDI Learn" while not learning: the click is ignored; Escape closes the menu.
    ASSERT_TRUE (window.openMenu (FramePoint::midiButtonX, FramePoint::midiButtonY)) << "no MIDI menu";
    window.click (FramePoint::midiButtonX, FramePoint::firstMenuItemY + FramePoint::menuItemHeight);
    window.key ("Escape");
    ASSERT_TRUE (EditorWindow::popupsGone()) << "the MIDI menu stayed";
    // A picked item runs once its menu has gone, on the editor's message thread. A note sent now
    // lights the MIDI light from that thread after it: once it shows, anything the click started
    // has run and painted.
    ASSERT_TRUE (waitForMidiLight (window, rest, notesToSend)) << "the editor took in nothing after the menu";
    EXPECT_EQ (statusTextPixels (window.capture()), 0) << "the disabled item started MIDI learn";
    window.close();
}

namespace
{
std::string programNameOf (AEffect* effect)
{
    char name[kVstMaxProgNameLen + 1] = {};
    effect->dispatcher (effect, effGetProgramName, 0, 0, name, 0.0f);
    return name;
}

std::vector<float> parametersOf (AEffect* effect)
{
    std::vector<float> values;
    for (int i = 0; i < effect->numParams; ++i)
        values.push_back (effect->getParameter (effect, i));
    return values;
}

/** How many pixels of the program-name box differ clearly between two pictures. */
int programNameChanges (const Screenshot& a, const Screenshot& b)
{
    return changedPixels (a, b, FramePoint::programNameLeft, FramePoint::programNameTop, FramePoint::programNameWidth,
                          FramePoint::programNameHeight);
}
} // namespace

TEST_F (EditorInHost, ProgramArrowsStepToTheNextAndBackAndTheNameBoxFollows)
{
    EditorWindow window (effect);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (waitForFrame (window));
    const auto firstName = programNameOf (effect);
    const auto firstShot = window.capture();

    // The click reaches the editor through the X server and the editor's own thread: the
    // program changes when that thread has taken it in, not when xdotool returns.
    window.click (FramePoint::nextProgramX, FramePoint::programArrowY);
    EXPECT_TRUE (eventually ([&] { return programNameOf (effect) != firstName; }))
        << "the next program has its own name";
    EXPECT_TRUE (waitForPicture (window, [&] (const Screenshot& s) { return programNameChanges (s, firstShot) > 20; }))
        << "the name box still shows " << firstName;

    window.click (FramePoint::previousProgramX, FramePoint::programArrowY);
    EXPECT_TRUE (eventually ([&] { return programNameOf (effect) == firstName; }))
        << "the previous program is " << programNameOf (effect) << ", not " << firstName;
    EXPECT_TRUE (waitForPicture (window, [&] (const Screenshot& s) { return programNameChanges (s, firstShot) == 0; }))
        << "the name box does not show " << firstName << " again";
    window.close();
}

TEST_F (EditorInHost, UndoAndRedoWithNothingToUndoChangeNoParameter)
{
    EditorWindow window (effect);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (waitForFrame (window));
    // A fresh program has no history: both buttons are greyed and clicking them changes nothing.
    const auto before = parametersOf (effect);
    const auto shot = window.capture();
    window.click (FramePoint::undoX, FramePoint::undoRedoY);
    window.click (FramePoint::redoX, FramePoint::undoRedoY);
    EXPECT_EQ (parametersOf (effect), before);
    EXPECT_EQ (frameDifferences (window.capture(), shot, 16), 0) << "the greyed buttons do not light on hover";
    window.close();
}

//==============================================================================
namespace
{
/** A knob of the product's main panel: voice 1's feedback. */
constexpr int kLearnKnob = EditorLayout::voicePanel (1) + EditorLayout::VoiceOffset::feedback;

struct KnobArea
{
    int x = 0, y = 0, width = 0, height = 0, parameter = -1;
};

KnobArea knobArea (int widgetId)
{
    KnobArea k;
    if (const auto* row = EditorLayout::find (widgetId))
    {
        EditorLayout::positionInEditor (widgetId, k.x, k.y);
        EditorLayout::sizeOnScreen (*row, k.width, k.height);
        k.parameter = row->parameters[0];
    }
    return k;
}

/** How many pixels of the knob differ clearly between two pictures. */
int areaChanges (const Screenshot& a, const Screenshot& b, const KnobArea& k)
{
    return changedPixels (a, b, k.x, k.y, k.width, k.height);
}
} // namespace

// Needs the product's editor with its knobs (widget kLearnKnob of the layout table); with the
// frame alone there is no knob to move and the test fails at the drag.
TEST_F (EditorInHost, AKnobLearntFromTheMidiMenuFollowsItsController)
{
    const auto knob = knobArea (kLearnKnob);
    ASSERT_GE (knob.parameter, 0) << "no knob " << kLearnKnob << " in the layout table";
    const auto readParameter = [&] { return effect->getParameter (effect, knob.parameter); };

    EditorWindow window (effect);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (waitForFrame (window));

    // MIDI, then "Start MIDI Learn": the status bar says so.
    ASSERT_TRUE (window.openMenu (FramePoint::midiButtonX, FramePoint::midiButtonY)) << "no MIDI menu";
    window.click (FramePoint::midiButtonX, FramePoint::firstMenuItemY);
    ASSERT_TRUE (waitForPicture (window, [] (const Screenshot& s) { return statusTextPixels (s) > 20; }))
        << "learning did not start";

    // Move the knob: it becomes the target of the learn.
    const auto beforeDrag = window.capture();
    const float valueBeforeDrag = readParameter();
    const int cx = knob.x + knob.width / 2, cy = knob.y + knob.height / 2;
    window.drag (cx, cy, cx, cy - 40);
    ASSERT_TRUE (eventually ([&] { return readParameter() != valueBeforeDrag; }))
        << "dragging widget " << kLearnKnob << " changed nothing: the product's editor and its knobs are needed";
    EXPECT_TRUE (waitForPicture (window, [&] (const Screenshot& s) { return areaChanges (s, beforeDrag, knob) > 20; }))
        << "the knob did not turn";
    const auto dragged = window.capture();

    // The controller drives the knob's parameter, and the knob follows.
    const auto waitForValue = [&] (float expected)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (3000));
        while (std::abs (readParameter() - expected) > 1.0e-3f && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the step between two looks, inside the wait
        return std::abs (readParameter() - expected) <= 1.0e-3f;
    };
    controllerValueToSend = 127;
    EXPECT_TRUE (waitForValue (1.0f)) << "the parameter is " << readParameter() << " after controller value 127";
    EXPECT_TRUE (waitForPicture (window, [&] (const Screenshot& s) { return areaChanges (s, dragged, knob) > 20; }))
        << "the knob did not follow the controller up";
    const auto atTop = window.capture();
    controllerValueToSend = 0;
    EXPECT_TRUE (waitForValue (0.0f)) << "the parameter is " << readParameter() << " after controller value 0";
    EXPECT_TRUE (waitForPicture (window, [&] (const Screenshot& s) { return areaChanges (s, atTop, knob) > 20; }))
        << "the knob did not follow the controller down";
    const auto atBottom = window.capture();
    atTop.savePng (::testing::TempDir() + "learnt_knob_top.png");
    atBottom.savePng (::testing::TempDir() + "learnt_knob_bottom.png");
    window.close();
}
