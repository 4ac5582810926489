#pragma once
// The program's icon for top-level windows.

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives the top-level window (when it has a native window) the program's icon and returns the
    icon; without a window it only returns the icon. */
juce::Image setWindowIcons (juce::Component* window);
