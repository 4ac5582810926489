#pragma once
// The product's wordmark, "Tarvo2", drawn as strokes: a light geometric word with the figure
// in the accent colour.

#include <juce_graphics/juce_graphics.h>

namespace ProductLogo
{
/** Width of the wordmark drawn with the given cap height. */
float width (float capHeight);

/** Paints the wordmark with its baseline at `baseline`, starting at x, with a soft shadow. */
void paint (juce::Graphics& g, float x, float baseline, float capHeight);
} // namespace ProductLogo
