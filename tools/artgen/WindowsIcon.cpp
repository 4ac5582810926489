#include "tools/artgen/WindowsIcon.h"

#include "standalone/WindowIcon.h"

#include <iterator>

namespace
{
void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
void put32 (juce::MemoryOutputStream& out, int v) { out.writeInt (v); }

/** One icon image as Windows stores it: a BITMAPINFOHEADER (height counted twice: colour and
    mask), the colour rows bottom up in straight (not premultiplied) BGRA, then the 1-bit mask
    rows, each padded to 32 bits, with 1 where the icon is transparent. */
juce::MemoryBlock iconImage (int size)
{
    const auto image = WindowIcon::create (size);
    const int maskRowBytes = ((size + 31) / 32) * 4;
    juce::MemoryOutputStream out;
    put32 (out, 40);
    put32 (out, size);
    put32 (out, size * 2);
    put16 (out, 1);  // planes
    put16 (out, 32); // bits per pixel
    put32 (out, 0);  // BI_RGB
    put32 (out, size * size * 4 + maskRowBytes * size);
    put32 (out, 0);
    put32 (out, 0);
    put32 (out, 0);
    put32 (out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            out.writeByte ((char) c.getBlue());
            out.writeByte ((char) c.getGreen());
            out.writeByte ((char) c.getRed());
            out.writeByte ((char) c.getAlpha());
        }
    for (int y = size - 1; y >= 0; --y)
        for (int byte = 0; byte < maskRowBytes; ++byte)
        {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit)
            {
                const int x = byte * 8 + bit;
                if (x < size && image.getPixelAt (x, y).getAlpha() < 128)
                    bits |= 0x80 >> bit;
            }
            out.writeByte ((char) bits);
        }
    return out.getMemoryBlock();
}

/** A large image as Windows stores it: a whole PNG file (straight RGBA). */
juce::MemoryBlock pngImage (int size)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (WindowIcon::create (size), out);
    return out.getMemoryBlock();
}
} // namespace

namespace WindowsIcon
{
juce::MemoryBlock encode()
{
    constexpr int count = (int) std::size (kSizes);
    juce::Array<juce::MemoryBlock> images;
    for (const int size : kSizes)
        images.add (size >= kFirstPngSize ? pngImage (size) : iconImage (size));

    // ICONDIR, then an ICONDIRENTRY per image, then the images.
    juce::MemoryOutputStream out;
    put16 (out, 0);
    put16 (out, 1); // icon
    put16 (out, count);
    int offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i)
    {
        out.writeByte ((char) (kSizes[i] & 0xff)); // width: 0 means 256
        out.writeByte ((char) (kSizes[i] & 0xff)); // height
        out.writeByte (0);                // no palette
        out.writeByte (0);
        put16 (out, 1);                   // planes
        put16 (out, 32);                  // bits per pixel
        put32 (out, (int) images[i].getSize());
        put32 (out, offset);
        offset += (int) images[i].getSize();
    }
    for (const auto& image : images)
        out.write (image.getData(), image.getSize());
    return out.getMemoryBlock();
}

/** A large image as Windows stores it: a whole PNG file (straight RGBA). */
juce::MemoryBlock pngImage (int size)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (WindowIcon::create (size), out);
    return out.getMemoryBlock();
}
} // namespace WindowsIcon
