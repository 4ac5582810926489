/*
 * Turns PNG bytes in memory into a JUCE image with libpng's simplified reader. The header is read
 * first and its size checked, then the whole picture is decoded into a temporary buffer and copied
 * pixel by pixel into a premultiplied image. Failures along the way give a null image.
 */
#include "editor/toolkit/PngDecoder.h"

#include <png.h>

#include <cstring>

juce::Image decodePng (const void* data, size_t size)
{
    if (data == nullptr || size < 8)
        return {};

    // libpng's simplified reader keeps its error handling to itself and answers false.
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // A sanity bound against absurd headers: the editor's largest picture is 12288 x 48.
    if (png.width == 0 || png.height == 0 || (juce::uint64) png.width * png.height > (juce::uint64) 1 << 26)
    {
        // After a successful begin, png holds memory of libpng's, so leaving early must release
        // it. The limit of 2^26 pixels keeps the buffer below to 256 MiB.
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_BGRA;
    juce::HeapBlock<png_byte> pixels ((size_t) PNG_IMAGE_SIZE (png));
    if (png_image_finish_read (&png, nullptr, pixels.get(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    const int w = (int) png.width, h = (int) png.height;
    juce::Image image (juce::Image::ARGB, w, h, false);
    const juce::Image::BitmapData dest (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const png_byte* src = pixels.get() + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x, src += 4)
        {
            auto* p = (juce::PixelARGB*) dest.getPixelPointer (x, y);
            // BGRA puts blue at src[0] and alpha at src[3], while setARGB takes alpha first.
            p->setARGB (src[3], src[2], src[1], src[0]);
            p->premultiply();
        }
    }
    return image;
}
