#pragma once
// A widget tree put on the test's X server as a bare window at the screen's top left, and
// xdotool driven as a user's mouse and keys. Each step waits until the program has taken in
// what it sent (the window mapped, the pointer's move, press or release handled), at most a
// bound that grows with the machine's time scale, and fails the test when it never did.

#include "tests/editor/support/ui_script.h"
#include "tests/editor/x_error_guard.h"
#include "tests/standalone/x_display.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace TestWindow
{
/** How long a step waits for the program to take in its event, on a quiet machine. */
constexpr int kEventBoundMs = 3000;

/** A pause of a fixed time, the same on any machine: only for what is time by design (a gap
    longer than the double-click interval, a timer's period under test), never as a wait for an
    event. */
inline void pause (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Dispatches messages until the condition holds, at most kEventBoundMs times the machine's time
    scale; true when it held, else the test fails, naming what did not happen. */
inline bool waitFor (std::function<bool()> condition, const std::string& what, int boundMs = kEventBoundMs)
{
    const bool held = UiTest::pumpUntil (std::move (condition), boundMs);
    EXPECT_TRUE (held) << what << " did not happen within " << tarvo2::test::scaledMs (boundMs) << " ms";
    return held;
}

/** True once the component's window is mapped and viewable on the X server: a click sent before
    would miss it. */
inline bool isMapped (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr && XDisplay::isViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
}

/** Waits until the component's window has taken in every event the X server sent it so far
    (its exposure as it was mapped, a move the first paint asks for) and painted what they asked
    for: a pixel of it is spoiled from outside and an exposure of it sent behind those events,
    twice, and each time the screen must show the window's own pixel there again. From then on
    the window paints only what the test causes. */
inline bool waitSettled (juce::Component& root)
{
    auto* peer = root.getPeer();
    if (peer == nullptr || root.getWidth() < 1 || root.getHeight() < 1)
        return false;
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    // The window's image starts black: a pixel the component leaves clear shows black there.
    const auto picture = root.createComponentSnapshot ({ 0, 0, 1, 1 });
    const auto own = juce::Colours::black.overlaidWith (picture.getPixelAt (0, 0)).getARGB() & 0xffffffu;
    const auto at = root.getScreenPosition();
    for (int round = 0; round < 2; ++round)
    {
        XDisplay::spoilAndExpose (window, 0, 0, own ^ 0xffffffu);
        if (! waitFor ([at, own] {
                const auto pixel = XDisplay::grab (at.x, at.y, 1, 1);
                return pixel.size() == 1 && (pixel[0] & 0xffffffu) == own;
            }, "the window's repaint of an exposed pixel"))
            return false;
    }
    return true;
}

/** Shows the component as a window at (0, 0) and waits until it is on screen and painted. */
inline void showAtOrigin (juce::Component& root)
{
    ignoreHarmlessXErrors();
    root.setOpaque (true);
    root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root.setTopLeftPosition (0, 0);
    root.setVisible (true);
    if (waitFor ([&root] { return isMapped (root); }, "the window's mapping"))
        waitSettled (root);
}

/** Runs xdotool with the arguments; a failure fails the test. */
inline void xdotool (const std::string& args)
{
    const auto command = "xdotool " + args;
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}

/** The screen's pixels in the area (0xAARRGGBB, row by row) once they show what `shows` looks
    for (the program has painted it), or as they are when the bound ran out. */
inline std::vector<uint32_t> grabWhen (juce::Rectangle<int> area, std::function<bool (const std::vector<uint32_t>&)> shows)
{
    std::vector<uint32_t> pixels;
    UiTest::pumpUntil ([&] {
        pixels = XDisplay::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        return shows (pixels);
    }, kEventBoundMs);
    return pixels;
}

/** The user's mouse on the test's X server. Each step returns once the program has taken in the
    event it caused (false, and a failed test, when it did not within the bound). */
class Pointer : private juce::MouseListener
{
public:
    Pointer() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~Pointer() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    /** Moves to the screen point; done once the program has seen the pointer there (in its
        windows' events, or in the desktop's own look at the pointer). What is sent next reaches
        the program after the move: the X server hands on its events in order. */
    bool moveTo (juce::Point<int> p)
    {
        // The X server sends no event for a move to where the pointer is already.
        if (juce::Desktop::getMousePosition() == p)
            return true;
        xdotool ("mousemove " + std::to_string (p.x) + " " + std::to_string (p.y));
        return waitFor ([this, p] { return seen == p; }, "the pointer's move to " + p.toString().toStdString());
    }

    /** Presses the left button where the pointer is; done once the program has taken the press. */
    bool press()
    {
        keepApartFromTheLastPress();
        const auto mouse = source();
        const auto before = mouse.getLastMouseDownTime();
        xdotool ("mousedown 1");
        return waitFor ([mouse, before] { return mouse.isDragging() && mouse.getLastMouseDownTime() != before; },
                        "the press");
    }

    /** Releases the left button; done once the program has taken the release. */
    bool release()
    {
        xdotool ("mouseup 1");
        return waitFor ([] { return ! source().isDragging(); }, "the release");
    }

    /** Moves to the point and clicks there `clicks` times in quick succession; done once the
        program has taken the last release. */
    bool click (juce::Point<int> p, int clicks = 1)
    {
        if (! moveTo (p))
            return false;
        keepApartFromTheLastPress();
        const auto mouse = source();
        const auto before = mouse.getLastMouseDownTime();
        // 60 ms between the clicks, well within the double-click interval: time by design.
        xdotool ("click --repeat " + std::to_string (clicks) + " --delay 60 1");
        return waitFor ([mouse, before, clicks] {
            return mouse.getLastMouseDownTime() != before && mouse.getNumberOfMultipleClicks() >= clicks
                   && ! mouse.isDragging();
        }, "the click");
    }

    /** Presses at `from`, moves through the points in turn and releases, each step taken in
        before the next; with the keys (xdotool's names, e.g. "shift") held throughout when given.
        The press carries the keys held as the X server sends it. */
    void drag (juce::Point<int> from, const std::vector<juce::Point<int>>& path, const char* keys = nullptr)
    {
        if (keys != nullptr)
            xdotool (std::string ("keydown ") + keys);
        if (moveTo (from) && press())
        {
            for (const auto p : path)
                moveTo (p);
            release();
        }
        if (keys != nullptr)
            xdotool (std::string ("keyup ") + keys);
    }

private:
    static juce::MouseInputSource source() { return juce::Desktop::getInstance().getMainMouseSource(); }

    /** A press soon after the last one, near it, counts as its second click: a gap longer than the
        double-click interval before the next press is time by design. */
    static void keepApartFromTheLastPress()
    {
        const auto since = (juce::Time::getCurrentTime() - source().getLastMouseDownTime()).inMilliseconds();
        const auto gap = (juce::int64) juce::MouseEvent::getDoubleClickTimeout() + 100;
        if (since < gap)
            pause ((int) (gap - std::max<juce::int64> (since, 0)));
    }

    void seeAt (const juce::MouseEvent& e) { seen = e.getScreenPosition(); }
    void mouseEnter (const juce::MouseEvent& e) override { seeAt (e); }
    void mouseMove (const juce::MouseEvent& e) override { seeAt (e); }
    void mouseDrag (const juce::MouseEvent& e) override { seeAt (e); }
    void mouseExit (const juce::MouseEvent& e) override { seeAt (e); }

    juce::Point<int> seen { -1, -1 };
};
} // namespace TestWindow
