// The product editor opened in the test host: the plug-in loaded as a host loads it, the
// editor's widgets found through the layout table, and parameter values and pictures waited for
// as they arrive (the editor hands the pointer's edits to the core on its own message thread).

#pragma once

#include "editor/layout/EditorLayout.h"
#include "tests/support/time_scale.h"
#include "editor_host.h"
#include "picture_checks.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

namespace tarvo2::testhost
{
/** Fixed places of the frame: the top bar's fill and outline, the program name box, the undo and
    redo buttons, the program arrows, the MIDI and Options buttons and the first item of the menu
    that opens below them. */
namespace Frame
{
constexpr int topBarX = 600, topBarY = 15;
constexpr int nameBoxX = 1 + 75 + 80, nameBoxY = 1 + 4 + 3;
constexpr int undoX = 1 + 254 + 10, redoX = 1 + 278 + 10, undoRedoY = 1 + 5 + 10;
constexpr int nextProgramX = 1 + 237 + 5, programArrowY = 1 + 6 + 8;
constexpr int midiButtonX = 1 + 413 + 26, optionsButtonX = 1 + 462 + 26, menuButtonY = 1 + 4 + 10;
/** Items are 16 pixels high after a 2-pixel border. */
constexpr int firstMenuItemY = 1 + 4 + 20 + 2 + 8, menuItemHeight = 16;
constexpr int statusBarTop = 493;
} // namespace Frame

inline const Rgb kEditorBackground { 0xd8, 0xd8, 0xd8 };

/** A widget's rectangle in the editor, from the layout table. */
struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

inline Area areaOf (int widgetId)
{
    Area a;
    EditorLayout::positionInEditor (widgetId, a.x, a.y);
    if (const auto* row = EditorLayout::find (widgetId))
        EditorLayout::sizeOnScreen (*row, a.width, a.height);
    return a;
}

/** The parameter a widget edits (its primary one), -1 when the table has no such widget. */
inline int parameterOf (int widgetId)
{
    const auto* row = EditorLayout::find (widgetId);
    return row != nullptr ? row->parameters[0] : -1;
}

/** How many pixels of the area differ clearly between two pictures. */
inline int changesIn (const Screenshot& a, const Screenshot& b, const Area& r)
{
    return changedPixels (a, b, r.x, r.y, r.width, r.height);
}

/** The host's callback of the fixture below: it counts, in the counter that the effect's
    host field (AEffect::user) points to, the ends of the editor's edit gestures
    (audioMasterEndEdit). A control ends one when it has taken in the pointer's release or a
    turn of the wheel, after the values the gesture set. */
inline VstIntPtr countingGestureEnds (AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // opcodes the VST header has no number for
    if (opcode == audioMasterEndEdit && effect != nullptr && effect->user != nullptr)
        ++*static_cast<std::atomic<int>*> (effect->user);
#pragma GCC diagnostic pop
    return 0;
}

class ProductEditorInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (XConnection::available()) << "no X display";
        std::string error;
        effect = hostkit::loadPlugin (TARVO2_VST_PATH, countingGestureEnds, 44100.0f, 512, error);
        ASSERT_NE (effect, nullptr) << error;
        effect->user = &gesturesEnded;
    }

    void TearDown() override { hostkit::closePlugin (effect); }

    float parameter (int index) const { return effect->getParameter (effect, index); }

    /** The parameter's value once the condition holds on it, at most timeoutMs later. */
    template <class Condition>
    float parameterWhen (int index, Condition condition, int timeoutMs = 2000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (timeoutMs));
        float v = parameter (index);
        while (! condition (v) && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
            v = parameter (index);
        }
        return v;
    }

    /** The parameter once it reaches the value (within tolerance), or its value after timeoutMs. */
    float parameterNear (int index, float value, float tolerance = 1e-6f) const
    {
        return parameterWhen (index, [=] (float v) { return std::abs (v - value) <= tolerance; });
    }

    /** How many edit gestures the editor has ended so far. */
    int gestureEnds() const { return gesturesEnded.load(); }

    /** The parameter once the editor has ended `gestures` more edit gestures than `endsBefore`
        (gestureEnds() before the action): the pointer's release or the wheel's turns taken in.
        Its value at the time limit when they did not all end (a failure of the test). */
    float parameterAfterGestures (int index, int endsBefore, int gestures = 1, int timeoutMs = 3000) const
    {
        EXPECT_TRUE (eventually ([&] { return gesturesEnded.load() >= endsBefore + gestures; }, timeoutMs))
            << gesturesEnded.load() - endsBefore << " of " << gestures << " edit gestures ended";
        return parameter (index);
    }

    /** Opens the editor and waits until the frame and the main panel have painted. */
    Screenshot openAndCapture (EditorWindow& window)
    {
        EXPECT_TRUE (window.open());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (3000));
        while (std::chrono::steady_clock::now() < end)
        {
            const auto s = window.grab();
            if (! s.empty() && s.at (Frame::topBarX, Frame::topBarY) == Rgb { 0x48, 0x48, 0x48 }
                && s.at (100, 200) != kEditorBackground)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
        }
        return window.capture();
    }

    /** The picture once the condition holds, at most timeoutMs later (a quiet machine's bound,
        scaled with the machine and the emulator). */
    template <class Condition>
    static Screenshot waitFor (EditorWindow& window, Condition condition, int timeoutMs = 2000)
    {
        const auto end = std::chrono::steady_clock::now()
                       + std::chrono::milliseconds (tarvo2::test::scaledMs (timeoutMs * tarvo2::test::emulatorFactor()));
        auto shot = window.grab();
        while (! condition (shot) && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
            shot = window.grab();
        }
        return shot;
    }

    AEffect* effect = nullptr;
    std::atomic<int> gesturesEnded { 0 };
};
} // namespace tarvo2::testhost
