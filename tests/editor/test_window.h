#pragma once
// A widget tree put on the test's X server as a bare window at the screen's top left, the
// message loop run for a while, and xdotool driven as a user's mouse and keys.

#include "tests/editor/x_error_guard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

namespace TestWindow
{
/** Runs the message loop for the time given. */
inline void settle (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Shows the component as a window at (0, 0) and waits until it is on screen. */
inline void showAtOrigin (juce::Component& root)
{
    ignoreHarmlessXErrors();
    root.setOpaque (true);
    root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root.setTopLeftPosition (0, 0);
    root.setVisible (true);
    settle (300);
}

/** Runs xdotool with the arguments; a failure fails the test. */
inline void xdotool (const std::string& args)
{
    const auto command = "xdotool " + args;
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}
} // namespace TestWindow
