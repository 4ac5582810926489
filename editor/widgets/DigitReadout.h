#pragma once
// The small numeric readouts' drawing: a background picture and digits right-aligned two
// pixels from the right edge.

#include "editor/toolkit/Widget.h"

namespace DigitReadout
{
/** Draws image backgroundId at (0, 0) and the text's digits ending at x = width - 2. */
void draw (juce::Graphics& g, const Widget& widget, int backgroundId, const juce::String& text);
} // namespace DigitReadout
