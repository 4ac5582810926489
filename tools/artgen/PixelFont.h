#pragma once
// The toolkit's pixel font, drawn from a table in source: no system font is involved, so the
// glyph sheet and every caption in the artwork come out the same on every machine.
//
// Each glyph is a list of rows from the cap line down ('#' set, anything else clear); caps and
// digits are 7 rows high, descenders reach 2 rows below the baseline. A glyph is never wider
// than its advance in the bitmap text's table minus one pixel of spacing.

#include <juce_graphics/juce_graphics.h>

namespace PixelFont
{
/** Cell row of the cap line inside a 16 x 16 glyph cell. */
constexpr int kCapRow = 4;
constexpr int kCapHeight = 7;

/** Rows of the glyph of the code ('/' separates rows), or null when the code has no pixels. */
const char* glyphRows (int code) noexcept;

/** Rows of the glyph of the digit sheet's cell (0-9, %, ., ,), or null. */
const char* digitRows (int cell) noexcept;

/** Width in pixels of the rows (the longest row). */
int rowsWidth (const char* rows) noexcept;

/** Paints the rows with their top-left pixel at (x, y), each set pixel a scale x scale square. */
void paintRows (juce::Graphics& g, const char* rows, int x, int y, juce::Colour colour, int scale = 1);

/** Width in pixels of the text as the font draws it (its advances, less the last spacing). */
int textWidth (const juce::String& text) noexcept;

/** Paints the text with the cap line at y, each set pixel a scale x scale square. */
void paintText (juce::Graphics& g, const juce::String& text, int x, int y, juce::Colour colour, int scale = 1);
} // namespace PixelFont
