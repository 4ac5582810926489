#pragma once
// Text and digits drawn from the toolkit's glyph sheets (images 10011 and 10012: 16 x 8 cells
// of 16 x 16 pixels, one per character code below 128) and its digit sheet (image 10018).
// Every glyph has a fixed advance, so captions look the same on every system, whatever
// fonts are installed.

#include <juce_graphics/juce_graphics.h>

class ImageManager;

namespace BitmapFont
{
constexpr int kCellSize = 16;
constexpr int kColumns = 16;
constexpr int kRows = 8;
constexpr int kTextSheetId = 10011;
constexpr int kCaptionSheetId = 10012;
constexpr int kDigitSheetId = 10018;
constexpr int kDigitCellPitch = 10;
constexpr int kDigitCellHeight = 10;

/** Pixels the pen moves after the glyph of the code; 0 for codes of 128 and above. */
int advance (int code) noexcept;

/** The characters of the digit sheet in cell order: "0123456789%.,". */
constexpr const char* kDigitChars = "0123456789%.,";

/** Cell of the character in the digit sheet, or -1 when the sheet has none. */
int digitCell (juce::juce_wchar c) noexcept;

/** Width in pixels of the digit cell. */
int digitWidth (int cell) noexcept;

/** Sum of the advances of the text's characters (codes of 128 and above count nothing). */
int textAdvance (const juce::String& text) noexcept;
/** Pen position where drawBitmapTextAligned starts the text in the span from x of width. */
int alignedStart (const juce::String& text, int x, int width) noexcept;
} // namespace BitmapFont

/** Draws the text glyph by glyph from (x, y), the top left of the first cell. fontImageId 0
    means image 10011. Codes of 128 and above are skipped without advancing. */
void drawBitmapText (juce::Graphics& g, const juce::String& text, int x, int y, ImageManager& images,
                     int fontImageId = 0);

/** Draws the text centred in a span of width pixels starting at x. fontImageId 0 means 10012
    when captionFont is true, else 10011. */
void drawBitmapTextAligned (juce::Graphics& g, const juce::String& text, int x, int y, int width, bool captionFont,
                            ImageManager& images, int fontImageId = 0);

/** Draws the digits, "%", "." and "," of the text so that the last one ends at rightX; other
    characters are skipped. */
void drawBitmapDigitsRight (juce::Graphics& g, const juce::String& text, int rightX, int topY, ImageManager& images);
