/*
 * Draws text and numbers by copying cells out of glyph sheets fetched by id from the ImageManager.
 * The fixed width tables drive both measuring and drawing, so alignedStart and drawBitmapText
 * agree on where each glyph falls. A sheet that is not available draws nothing, while the pen
 * still moves as usual.
 */
#include "editor/toolkit/BitmapText.h"

#include "editor/toolkit/ImageManager.h"

namespace BitmapFont
{
namespace
{
// Advances in pixels of the codes 0 to 127, one row of the glyph sheet a line.
constexpr unsigned char kAdvances[128] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 5, 6, 7, 8, 6, 3, 4, 4, 7, 7, 4, 5, 3, 9,
    6, 5, 6, 5, 6, 5, 5, 6, 6, 6, 3, 4, 5, 5, 5, 6,
    3, 7, 6, 6, 8, 6, 6, 8, 6, 3, 5, 6, 6, 9, 6, 8,
    6, 8, 7, 6, 6, 7, 7, 10, 6, 6, 6, 4, 7, 4, 5, 5,
    3, 5, 6, 5, 6, 6, 4, 6, 6, 3, 4, 6, 3, 9, 5, 6,
    6, 6, 4, 5, 4, 6, 6, 8, 6, 6, 5, 5, 3, 5, 5, 5,
};

constexpr unsigned char kDigitWidths[13] = { 5, 4, 5, 5, 6, 5, 5, 5, 5, 5, 7, 2, 3 };
} // namespace

int advance (int code) noexcept
{
    return code >= 0 && code < 128 ? kAdvances[code] : 0;
}

int digitCell (juce::juce_wchar c) noexcept
{
    // The loop stops at the string's terminating zero, so a zero character also yields -1.
    for (int i = 0; kDigitChars[i] != 0; ++i)
        if ((juce::juce_wchar) kDigitChars[i] == c)
            return i;
    return -1;
}

int digitWidth (int cell) noexcept
{
    return cell >= 0 && cell < 13 ? kDigitWidths[cell] : 0;
}

int textAdvance (const juce::String& text) noexcept
{
    int total = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        total += advance ((int) *p);
    return total;
}
int alignedStart (const juce::String& text, int x, int width) noexcept
{
    // For "AB" the advances are 7 and 6, so total is 11; with x 10 and width 40 the pen starts at
    // 10 + 14 - 2 = 22. Text wider than the span makes the difference negative and starts left of
    // x.
    const int total = -2 + textAdvance (text);
    return x + (width - total) / 2 - 2;
}
} // namespace BitmapFont

void drawBitmapText (juce::Graphics& g, const juce::String& text, int x, int y, ImageManager& images, int fontImageId)
{
    const auto sheet = images.getImage (fontImageId != 0 ? fontImageId : BitmapFont::kTextSheetId);
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (int) *p;
        if (c < 0 || c >= 128)
            continue;
        // The code's remainder and quotient by 16 pick the cell: "A" is 65, so column 1, row 4,
        // source (16, 64).
        if (sheet.isValid())
            g.drawImage (sheet, x, y, BitmapFont::kCellSize, BitmapFont::kCellSize,
                         (c % BitmapFont::kColumns) * BitmapFont::kCellSize,
                         (c / BitmapFont::kColumns) * BitmapFont::kCellSize,
                         BitmapFont::kCellSize, BitmapFont::kCellSize);
        // Advances are at most 10 but cells are 16 wide, so neighbouring cells overlap on screen.
        x += BitmapFont::advance (c);
    }
}

void drawBitmapTextAligned (juce::Graphics& g, const juce::String& text, int x, int y, int width, bool captionFont,
                            ImageManager& images, int fontImageId)
{
    if (fontImageId == 0)
        fontImageId = captionFont ? BitmapFont::kCaptionSheetId : BitmapFont::kTextSheetId;
    drawBitmapText (g, text, BitmapFont::alignedStart (text, x, width), y, images, fontImageId);
}

void drawBitmapDigitsRight (juce::Graphics& g, const juce::String& text, int rightX, int topY, ImageManager& images)
{
    const auto sheet = images.getImage (BitmapFont::kDigitSheetId);
    // Walks from the last character back, so rightX is the right edge of the next glyph to draw.
    // For "12" the 2 covers the last 5 pixels and the 1 the 4 before them.
    for (int i = text.length(); --i >= 0;)
    {
        const int cell = BitmapFont::digitCell (text[i]);
        if (cell < 0)
            continue;
        const int wd = BitmapFont::digitWidth (cell);
        if (sheet.isValid())
            g.drawImage (sheet, rightX - wd, topY, wd, BitmapFont::kDigitCellHeight,
                         cell * BitmapFont::kDigitCellPitch, 0, wd, BitmapFont::kDigitCellHeight);
        rightX -= wd;
    }
}
