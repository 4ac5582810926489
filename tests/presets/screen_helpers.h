#pragma once
// Shared by the browser's on-screen tests: JUCE's windowing kept up for the whole run, the
// message loop pumped, and xdotool run on another thread while the loop keeps going.

#include "tests/editor/x_error_guard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace ScreenTest
{
inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Runs an xdotool command line on another thread while the message loop keeps going. */
inline void xdotool (const juce::String& args)
{
    std::atomic<bool> done { false };
    std::thread t ([&] {
        std::system (("xdotool " + args).toRawUTF8());
        done = true;
    });
    while (! done)
        pump (5);
    t.join();
    pump (200);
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
