// The artwork generator: deterministic output, the checked-in pictures equal a fresh
// generation, knob and meter strips with one distinct frame per step, glyphs within their
// advances.

#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ToolkitImages.h"
#include "standalone/WindowIcon.h"
#include "tools/artgen/ArtTable.h"
#include "tools/artgen/PixelFont.h"
#include "tools/artgen/WindowsIcon.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

namespace
{
// The folder comes from the compile-time macro TARVO2_SOURCE_DIR, so the tests read the checkout's
// own pictures whatever directory they are started from.
juce::File imagesFolder()
{
    return juce::File (TARVO2_SOURCE_DIR).getChildFile ("resources/images");
}

// Frames lie side by side in the strip, so frame n starts at x = n * frameWidth: with a width of
// 48, frame 3 covers x 144 to 191. The first differing pixel settles the answer. JUCE returns
// transparent for pixels outside an image, so two frames past the end of a strip that is too short
// compare as equal.
bool framesEqual (const juce::Image& strip, int frameA, int frameB, int frameWidth)
{
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < frameWidth; ++x)
            if (strip.getPixelAt (frameA * frameWidth + x, y) != strip.getPixelAt (frameB * frameWidth + x, y))
                return false;
    return true;
}
} // namespace

TEST (Artwork, TwoGenerationsAreByteIdentical)
{
    const auto first = allArt();
    const auto second = allArt();
    // An assertion, because the loop below indexes the second list by the positions of the first.
    ASSERT_EQ (first.size(), second.size());
    // The encoded bytes are compared, not the pixels, so the encoding has to be repeatable as well
    // as the drawing.
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE (encodeArt (first[i]) == encodeArt (second[i])) << first[i].fileName;
}

TEST (Artwork, CheckedInPicturesEqualAFreshGeneration)
{
    // The first loop collects the names here; the second uses them to check the opposite
    // direction, from the folder back to the generator.
    std::set<juce::String> generated;
    for (const auto& art : allArt())
    {
        generated.insert (art.fileName);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (imagesFolder().getChildFile (art.fileName).loadFileAsData (onDisk))
            << art.fileName << " is missing: run tarvo2_artgen <repository root>";
        // A stale picture does not end the test, so one run names each of them, whereas a missing
        // file stops it at once.
        EXPECT_TRUE (onDisk == encodeArt (art)) << art.fileName << " is out of date: run tarvo2_artgen <repository root>";
    }
    // No stray picture that the generator does not make.
    for (const auto& f : imagesFolder().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_EQ (generated.count (f.getFileName()), 1u) << f.getFileName() << " is not made by the generator";
}

TEST (Artwork, TheWindowsIconFileIsAFreshGenerationWithAnImagePerSize)
{
    const auto icon = WindowsIcon::encode();
    EXPECT_TRUE (icon == WindowsIcon::encode());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (juce::File (TARVO2_SOURCE_DIR).getChildFile (WindowsIcon::kPath).loadFileAsData (onDisk))
        << WindowsIcon::kPath << " is missing: run tarvo2_artgen <repository root>";
    EXPECT_TRUE (onDisk == icon) << WindowsIcon::kPath << " is out of date: run tarvo2_artgen <repository root>";

    // The directory names each size once (256 as 0), and each image lies inside the file: a
    // 32-bit bitmap header of its size (height doubled for the mask), or from 256 pixels on a
    // PNG file of the program's icon at that size.
    juce::MemoryInputStream in (icon, false);
    // An icon file opens with three little-endian 16-bit words: a reserved 0, type 1 for icons,
    // and the number of images.
    ASSERT_EQ (in.readShort(), 0);
    ASSERT_EQ (in.readShort(), 1);
    ASSERT_EQ (in.readShort(), (short) std::size (WindowsIcon::kSizes));
    bool has256 = false;
    for (const int size : WindowsIcon::kSizes)
    {
        SCOPED_TRACE (size);
        has256 = has256 || size == 256;
        // Width and height have one byte each. 256 does not fit into a byte, so the format writes
        // it as 0.
        EXPECT_EQ ((uint8_t) in.readByte(), (uint8_t) (size == 256 ? 0 : size));
        EXPECT_EQ ((uint8_t) in.readByte(), (uint8_t) (size == 256 ? 0 : size));
        // Skips the colour count, a reserved byte, the planes and the bit depth (1 + 1 + 2 + 2
        // bytes). With the two sizes before and the two integers after, that makes a 16-byte
        // entry, which leaves the stream at the next one.
        in.skipNextBytes (6);
        const int bytes = in.readInt(), offset = in.readInt();
        // The offset counts from the start of the file. This has to stop the test, since the
        // checks below read through a pointer built from it.
        ASSERT_LE ((size_t) offset + (size_t) bytes, icon.getSize());
        const auto* data = static_cast<const char*> (icon.getData()) + offset;
        if (size >= WindowsIcon::kFirstPngSize)
        {
            ASSERT_GT (bytes, 8);
            // A PNG signature is the byte 0x89 followed by these three letters, hence the start at
            // data + 1.
            EXPECT_EQ (juce::String (data + 1, 3), "PNG");
            const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) bytes);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), size);
            EXPECT_EQ (image.getHeight(), size);
            // The same picture: the tile's middle is opaque orange, its corner clear.
            const auto drawn = WindowIcon::create (size);
            // The sample lies an eighth of the way in and halfway down: (32, 128) at 256 pixels.
            EXPECT_EQ (image.getPixelAt (size / 8, size / 2).getARGB(), drawn.getPixelAt (size / 8, size / 2).getARGB());
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
            // A PNG image has no bitmap header, so the checks below do not apply to it.
            continue;
        }
        juce::MemoryInputStream image (data, (size_t) bytes, false);
        EXPECT_EQ (image.readInt(), 40);
        EXPECT_EQ (image.readInt(), size);
        EXPECT_EQ (image.readInt(), 2 * size);
        image.skipNextBytes (2);
        EXPECT_EQ (image.readShort(), 32);
        // Header, four bytes per pixel, then a mask of one bit per pixel whose rows are padded to
        // 32 bits. A side of 48 would give 40 + 9216 + 2 * 4 * 48 = 9640 bytes.
        EXPECT_EQ (bytes, 40 + size * size * 4 + ((size + 31) / 32) * 4 * size);
    }
    EXPECT_TRUE (has256) << "Explorer's large views need a 256-pixel image";
}

TEST (Artwork, TheBuiltInDataIsTheCheckedInPictures)
{
    for (const auto& art : allArt())
    {
        // Id 0 is not looked up by number; the check after the loop covers the lookup by name.
        if (art.id == 0)
            continue;
        int size = 0;
        const void* data = ToolkitImages::pngData (art.id, size);
        ASSERT_NE (data, nullptr) << art.id;
        juce::MemoryBlock onDisk;
        imagesFolder().getChildFile (art.fileName).loadFileAsData (onDisk);
        EXPECT_TRUE (onDisk == juce::MemoryBlock (data, (size_t) size)) << art.fileName;
    }
    int size = 0;
    EXPECT_NE (ToolkitImages::namedPngData ("about.png", size), nullptr);
}

TEST (Artwork, KnobAndMeterStripsChangeAtEveryStep)
{
    std::map<int, ArtImage> byId;
    for (auto& a : toolkitArt())
        byId[a.id] = a;

    // at() throws for an id the table lacks, which fails the test.
    const auto knob = renderArt (byId.at (10000));
    for (int f = 1; f < 256; ++f)
        EXPECT_FALSE (framesEqual (knob, f - 1, f, 48)) << "knob frames " << f - 1 << " and " << f;

    for (int id : { 10009, 10010 })
    {
        const auto meter = renderArt (byId.at (id));
        // Frame 0 is dark; lit rows grow with the frame and the last frame lights the top.
        int previousLit = -1;
        // Each frame is 3 pixels wide and its middle column is sampled. 71 rows allow only 72
        // different counts for 128 frames, so neighbours may be equal and only a drop fails.
        for (int f = 0; f < 128; ++f)
        {
            int lit = 0;
            for (int y = 0; y < 71; ++y)
                lit += meter.getPixelAt (f * 3 + 1, y).getAlpha() > 0 ? 1 : 0;
            EXPECT_GE (lit, previousLit) << "meter " << id << " frame " << f;
            previousLit = lit;
        }
        EXPECT_EQ (meter.getPixelAt (1, 70).getAlpha(), 0) << "frame 0 is dark";
        EXPECT_GT (meter.getPixelAt (127 * 3 + 1, 0).getAlpha(), 0) << "the last frame reaches the top";
    }
}

TEST (Artwork, GlyphsFitTheirAdvancesAndCells)
{
    for (int code = 32; code < 127; ++code)
    {
        // Null means the font has no glyph for this code.
        const auto* rows = PixelFont::glyphRows (code);
        if (rows == nullptr)
            continue;
        // One pixel of spacing stays free before the next glyph.
        EXPECT_LE (PixelFont::rowsWidth (rows), BitmapFont::advance (code) - 1)
            << "glyph '" << (char) code << "'";
        // The rows are one string with '/' between them, so the number of tokens is the glyph's
        // height.
        const int rowCount = juce::StringArray::fromTokens (rows, "/", {}).size();
        EXPECT_LE (PixelFont::kCapRow + rowCount, BitmapFont::kCellSize) << "glyph '" << (char) code << "'";
    }
    // Strictly less, so at least one column stays free in each of the 13 digit cells.
    for (int cell = 0; cell < 13; ++cell)
        EXPECT_LT (PixelFont::rowsWidth (PixelFont::digitRows (cell)), BitmapFont::digitWidth (cell))
            << "digit cell " << cell;
}
