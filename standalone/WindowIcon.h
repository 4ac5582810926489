#pragma once
// The program's window icon, drawn in code: the same pixels on every run.

#include <juce_graphics/juce_graphics.h>

namespace WindowIcon
{
/** The icon at size x size pixels (ARGB). */
juce::Image create (int size);
} // namespace WindowIcon
