// The image manager and the built-in toolkit pictures: ids, sizes, unregistered ids and
// PNG data that does not decode.

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ToolkitImages.h"

#include <gtest/gtest.h>

namespace
{
// Copies the built-in PNG data of a picture, still encoded. An id without data gives an empty
// block.
juce::MemoryBlock pngOf (int imageId)
{
    int size = 0;
    const void* data = ToolkitImages::pngData (imageId, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}
} // namespace

TEST (ImageManager, RegistersTheNinetyToolkitPicturesAndLeaves10016And10017Unregistered)
{
    ImageManager images;
    // The ids 10000 to 10091 are 92 numbers; without the two gaps, 90 pictures remain.
    EXPECT_EQ (ToolkitImages::registerBaseImages (images), 90);
    for (int id = 10000; id <= 10091; ++id)
        EXPECT_EQ (images.hasImage (id), id != 10016 && id != 10017) << "id " << id;
    EXPECT_TRUE (images.getImage (10016).isNull());
    EXPECT_TRUE (images.getImage (10017).isNull());
    // The ids just outside both ends catch a range that runs one too far.
    EXPECT_FALSE (images.hasImage (9999));
    EXPECT_FALSE (images.hasImage (10092));
}

TEST (ImageManager, PicturesHaveTheSizesTheWidgetsRelyOn)
{
    ImageManager images;
    ToolkitImages::registerBaseImages (images);
    struct Size
    {
        int firstId, lastId, w, h;
    };
    // Each row covers its first to last id inclusive, all of one size. A picture that failed to
    // register would be null with width 0, so it fails here too.
    const Size sizes[] = {
        { 10000, 10000, 12288, 48 }, { 10001, 10002, 15, 15 }, { 10003, 10004, 13, 15 }, { 10005, 10007, 29, 19 },
        { 10008, 10008, 7, 73 },     { 10009, 10010, 384, 71 }, { 10011, 10012, 256, 128 }, { 10013, 10013, 55, 15 },
        { 10014, 10014, 51, 15 },    { 10015, 10015, 48, 15 },  { 10018, 10018, 130, 11 },  { 10019, 10019, 8, 8 },
        { 10020, 10023, 11, 17 },    { 10024, 10025, 14, 14 },  { 10026, 10027, 12, 14 },   { 10028, 10028, 15, 15 },
        { 10029, 10029, 13, 14 },    { 10030, 10030, 1, 20 },   { 10031, 10045, 52, 20 },   { 10046, 10057, 62, 20 },
        { 10058, 10060, 32, 20 },    { 10061, 10063, 62, 20 },  { 10064, 10069, 18, 18 },   { 10070, 10071, 14, 15 },
        { 10072, 10072, 34, 10 },    { 10084, 10085, 66, 21 },  { 10086, 10091, 21, 20 },
    };
    for (const auto& s : sizes)
        for (int id = s.firstId; id <= s.lastId; ++id)
        {
            const auto image = images.getImage (id);
            EXPECT_EQ (image.getWidth(), s.w) << "id " << id;
            EXPECT_EQ (image.getHeight(), s.h) << "id " << id;
        }
    // The heights of these pictures vary a little, so they are held to a range instead of one
    // size.
    for (int id = 10075; id <= 10082; ++id)
    {
        const int h = images.getImage (id).getHeight();
        EXPECT_TRUE (h >= 10 && h <= 12) << "label " << id << " is " << h << " high";
    }
}

TEST (ImageManager, TheSameIdRegisteredTwiceKeepsTheFirstPicture)
{
    ImageManager images;
    images.addImage (solid (3, 3, juce::Colours::red), 7);
    // The two pictures differ in size so that the width tells which one was kept.
    images.addImage (solid (5, 5, juce::Colours::blue), 7);
    EXPECT_EQ (images.getImage (7).getWidth(), 3);

    const auto png = pngOf (10019);
    ASSERT_TRUE (images.registerPng (10019, png.getData(), (int) png.getSize()));
    // An id that is already taken still returns true, so the result does not say that the new data
    // was used. The width does: it stays 8 and does not become 12288.
    EXPECT_TRUE (images.registerPng (10019, pngOf (10000).getData(), (int) pngOf (10000).getSize()));
    EXPECT_EQ (images.getImage (10019).getWidth(), 8);
}

TEST (ImageManager, CorruptPngDataRegistersNothingAndBreaksNothing)
{
    ImageManager images;
    ToolkitImages::registerBaseImages (images);
    const auto good = pngOf (10046);
    // The damage below starts at byte 40, so the data must be longer than that for the case to
    // mean anything.
    ASSERT_GT (good.getSize(), 64u);

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    // Eight bytes are exactly the PNG signature, with no chunk after it.
    juce::MemoryBlock headerOnly (good.getData(), 8);
    // This is a copy, so the good data stays whole for the last registration.
    juce::MemoryBlock flipped (good);
    // The signature and the header chunk take the first 33 bytes and stay intact, so the decoder
    // gets past them before it meets damage. The xor with a nonzero value changes every byte it
    // touches.
    for (size_t i = 40; i < flipped.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5a);
    const char garbage[] = "not a picture at all";

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };
    // The last two rows separate the ways of having no data: a valid pointer with size 0, and a
    // null pointer with a size that claims there is some.
    const Case cases[] = {
        { "truncated", truncated.getData(), (int) truncated.getSize() },
        { "signature only", headerOnly.getData(), (int) headerOnly.getSize() },
        { "damaged chunks", flipped.getData(), (int) flipped.getSize() },
        { "text", garbage, (int) sizeof (garbage) },
        { "empty", garbage, 0 },
        { "null", nullptr, 100 },
    };
    // Each case has an id of its own, from 500 to 505, so no case can be affected by the one
    // before.
    int id = 500;
    for (const auto& c : cases)
    {
        EXPECT_FALSE (images.registerPng (id, c.data, c.size)) << c.name;
        EXPECT_FALSE (images.hasImage (id)) << c.name;
        // A lookup of the missing id yields a null picture, and drawing it draws nothing.
        juce::Image canvas (juce::Image::ARGB, 4, 4, true);
        {
            juce::Graphics g (canvas);
            g.drawImageAt (images.getImage (id), 0, 0);
        }
        // The canvas starts out transparent, so a pixel of 0 shows that nothing was drawn.
        EXPECT_EQ (canvas.getPixelAt (1, 1).getARGB(), 0u) << c.name;
        ++id;
    }
    // A later valid registration under such an id still works, and the toolkit's are intact.
    EXPECT_TRUE (images.registerPng (500, good.getData(), (int) good.getSize()));
    // Since the first picture under an id is the one kept, a width of 62 also shows that the
    // failed attempt left no entry behind at 500.
    EXPECT_EQ (images.getImage (500).getWidth(), 62);
    EXPECT_EQ (images.getImage (10000).getWidth(), 12288);
}
