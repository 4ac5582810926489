#pragma once
// Shared by the browser's on-screen tests: JUCE's windowing kept up for the whole run, the
// message loop pumped, and xdotool run on another thread while the loop keeps going.

#include "tests/editor/support/ui_script.h"
#include "tests/editor/test_window.h"
#include "tests/editor/x_error_guard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace ScreenTest
{
/** Runs the message loop for a fixed time: only as the step of a wait (a look between two
    turns of the loop), never as a wait for an event, which UiTest::pumpUntil does. */
inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Runs an xdotool command line on another thread while the message loop keeps going. It
    returns once the X server has the input: the caller waits for what the input does. */
inline void xdotool (const juce::String& args)
{
    std::atomic<bool> done { false };
    std::thread t ([&] {
        std::system (("xdotool " + args).toRawUTF8());
        done = true;
    });
    while (! done)
        pump (5); // the step between two looks, inside the wait for xdotool's end
    t.join();
}

/** Clicks a point of the component (its own coordinates) `clicks` times in quick succession, as
    a user does; returns once the program has taken in the last release. */
inline bool click (juce::Component& c, juce::Point<int> local, int clicks = 1)
{
    return TestWindow::Pointer().click (c.localPointToGlobal (local), clicks);
}

/** Dispatches messages until the component's window is mapped on the X server (a click sent
    before would miss it); true when it was within the time. */
inline bool waitUntilMapped (juce::Component& c)
{
    return UiTest::pumpUntil ([&c] { return TestWindow::isMapped (c); });
}

/** Opens a popup menu with a right click at a point of the screen and, once the menu is up and
    the pointer has left it for the point `aside` (on one of the program's windows: keys go to the
    window under the pointer, which hands them to the menu, and an item under the pointer would be
    highlighted already), sends the keys that choose its item. The menu runs its own loop inside
    the click: the keys are sent from a script's timer, which runs within it. True when the menu
    took them and closed within the time (else it is closed and the result is false). */
inline bool chooseFromMenu (juce::Point<int> rightClickAt, juce::Point<int> aside, const juce::StringArray& keys)
{
    UiTest::Script script;
    script.waitFor (UiTest::popupMenuShown, [aside] { UiTest::xdotool ({ "mousemove", juce::String (aside.x), juce::String (aside.y) }); })
        .waitFor (UiTest::pointerSeenByMenuAt (aside), [keys] { UiTest::xdotool (keys); });
    script.start (20000);
    xdotool ("mousemove " + juce::String (rightClickAt.x) + " " + juce::String (rightClickAt.y) + " click 3");
    UiTest::pumpUntil ([&script] { return script.timedOut() || (script.finished() && UiTest::topModal() == nullptr); }, 30000);
    return script.finished() && ! script.timedOut() && UiTest::topModal() == nullptr;
}

/** JUCE's windowing, up for the whole run, with the harmless X errors of a screen without a
    window manager ignored. */
inline void keepGuiUp()
{
    static auto* gui = []
    {
        ignoreHarmlessXErrors();
        return new juce::ScopedJuceInitialiser_GUI();
    }();
    juce::ignoreUnused (gui);
}

/** "x y" of a point of the component on the screen. */
inline juce::String screenPoint (juce::Component& c, juce::Point<int> local)
{
    const auto p = c.localPointToGlobal (local);
    return juce::String (p.x) + " " + juce::String (p.y);
}
} // namespace ScreenTest
