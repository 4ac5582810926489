#pragma once
// Pictures for reviewing the artwork by eye: the product editor as it looks with every
// widget of the layout table drawn from the generated pictures, and an enlarged crop of one
// picture (a few frames of a strip, a small icon).

#include <juce_graphics/juce_graphics.h>

namespace ArtPreview
{
/** The 780 x 515 editor: frame, main panel and the widgets that show, each drawn from its
    pictures at a made-up value; tempo sync, the diatonic mode and the tracking panel are off, or
    with `alternate` on. */
juce::Image editor (bool alternate);

/** The area of the numbered picture (0: the editor above, -1: its alternate), enlarged by an integer scale on a mid-grey ground;
    a null image when no picture has that id. */
juce::Image zoom (int imageId, juce::Rectangle<int> area, int scale);
/** Every small product picture (up to 73 x 77) enlarged by the scale, side by side in id order. */
juce::Image sheet (int scale);
} // namespace ArtPreview
