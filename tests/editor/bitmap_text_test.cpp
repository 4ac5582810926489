// Bitmap text placement: glyph cells drawn at the pen position, advances, aligned text and
// right-aligned digits.

#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ToolkitImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Sheets in which every cell carries one marker pixel at its top-left corner, coloured by
// the cell's number, so a drawing shows where each cell landed.
juce::Colour markerOf (int cell)
{
    return juce::Colour ((juce::uint8) (cell + 1), 200, 100);
}

ImageManager& markerSheets()
{
    static ImageManager images;
    static bool made = false;
    if (! made)
    {
        juce::Image font (juce::Image::ARGB, 256, 128, true);
        for (int c = 0; c < 128; ++c)
            font.setPixelAt ((c % 16) * 16, (c / 16) * 16, markerOf (c));
        juce::Image digits (juce::Image::ARGB, 130, 11, true);
        for (int cell = 0; cell < 13; ++cell)
            digits.setPixelAt (cell * 10, 0, markerOf (cell));
        images.addImage (font, 10011);
        images.addImage (font, 10012);
        images.addImage (digits, 10018);
        made = true;
    }
    return images;
}

struct Mark
{
    int cell, x, y;
    bool operator== (const Mark& o) const { return cell == o.cell && x == o.x && y == o.y; }
};

std::ostream& operator<< (std::ostream& os, const Mark& m)
{
    return os << "{cell " << m.cell << " at " << m.x << "," << m.y << "}";
}

template <typename Draw>
std::vector<Mark> marksOf (Draw&& draw)
{
    juce::Image canvas (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (canvas);
        draw (g);
    }
    std::vector<Mark> marks;
    for (int x = 0; x < canvas.getWidth(); ++x)
        for (int y = 0; y < canvas.getHeight(); ++y)
        {
            const auto p = canvas.getPixelAt (x, y);
            if (p.getAlpha() == 255 && p.getGreen() == 200)
                marks.push_back ({ (int) p.getRed() - 1, x, y });
        }
    return marks;
}
} // namespace

TEST (BitmapText, GlyphsAdvanceByTheTable)
{
    auto& images = markerSheets();
    struct Case
    {
        const char* name;
        juce::String text;
        std::vector<Mark> expected;
    };
    const Case cases[] = {
        { "AB from 10", "AB", { { 65, 10, 5 }, { 66, 17, 5 } } },
        { "space and digits", "1 W", { { 49, 10, 5 }, { 32, 15, 5 }, { 87, 18, 5 } } },
        { "codes of 128 and above neither draw nor advance",
          juce::String ("A") + juce::String::charToString (0xe9) + juce::String::charToString (0x20ac) + "B",
          { { 65, 10, 5 }, { 66, 17, 5 } } },
        { "empty", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (marksOf ([&] (juce::Graphics& g) { drawBitmapText (g, c.text, 10, 5, images); }), c.expected)
            << c.name;
}

TEST (BitmapText, AlignedTextIsCentredOnItsAdvances)
{
    // total = -2 + sum of advances; start = x + (width - total) / 2 - 2, rounding towards zero.
    EXPECT_EQ (BitmapFont::alignedStart ("", 0, 20), 9);
    EXPECT_EQ (BitmapFont::alignedStart ("", 30, 20), 39);
    EXPECT_EQ (BitmapFont::alignedStart ("AB", 0, 20), 2);   // total 11: (20 - 11) / 2 - 2
    EXPECT_EQ (BitmapFont::alignedStart ("WWW", 0, 20), -6); // total 28: -8 / 2 - 2

    auto& images = markerSheets();
    EXPECT_EQ (marksOf ([&] (juce::Graphics& g) { drawBitmapTextAligned (g, "AB", 20, 0, 20, true, images); }),
               (std::vector<Mark> { { 65, 22, 0 }, { 66, 29, 0 } }));
    EXPECT_TRUE (marksOf ([&] (juce::Graphics& g) { drawBitmapTextAligned (g, "", 20, 0, 20, false, images); }).empty());
}

TEST (BitmapText, DigitsAreRightAlignedCellByCell)
{
    auto& images = markerSheets();
    // "12.5%" ending at 100: % at 93, 5 at 88, . at 86, 2 at 81, 1 at 77.
    EXPECT_EQ (marksOf ([&] (juce::Graphics& g) { drawBitmapDigitsRight (g, "12.5%", 100, 2, images); }),
               (std::vector<Mark> { { 1, 77, 2 }, { 2, 81, 2 }, { 11, 86, 2 }, { 5, 88, 2 }, { 10, 93, 2 } }));
    // Characters the sheet does not have are skipped without taking room.
    EXPECT_EQ (marksOf ([&] (juce::Graphics& g) { drawBitmapDigitsRight (g, "-4 dB,", 50, 2, images); }),
               (std::vector<Mark> { { 4, 41, 2 }, { 12, 47, 2 } }));
}

TEST (BitmapText, MissingSheetsDrawNothing)
{
    ImageManager empty;
    EXPECT_TRUE (marksOf ([&] (juce::Graphics& g)
                          {
                              drawBitmapText (g, "AB", 10, 5, empty);
                              drawBitmapDigitsRight (g, "12.5%", 100, 2, empty);
                          })
                     .empty());
}

TEST (BitmapText, TheBuiltInFontDrawsLightGlyphsInTheirCells)
{
    ImageManager images;
    ToolkitImages::registerBaseImages (images);
    juce::Image canvas (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (canvas);
        drawBitmapText (g, "IA", 10, 0, images);
    }
    // 'I' is one column at the pen from the cap row (4) down 7 rows; 'A' starts 3 further.
    for (int y = 4; y < 11; ++y)
        EXPECT_GT (canvas.getPixelAt (10, y).getBrightness(), 0.8f) << "row " << y;
    EXPECT_EQ (canvas.getPixelAt (11, 6).getAlpha(), 0);
    EXPECT_GT (canvas.getPixelAt (13, 8).getAlpha(), 200); // left leg of the A
    EXPECT_EQ (canvas.getPixelAt (10, 3).getAlpha(), 0);
}
