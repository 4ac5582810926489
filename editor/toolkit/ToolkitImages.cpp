/*
 * Finds embedded PNG data by file name and passes it to the decoder or the image manager. Numbered
 * pictures are first turned into a file name, so both kinds of lookup end in namedPngData.
 */
#include "editor/toolkit/ToolkitImages.h"

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/PngDecoder.h"

#include <juce_core/juce_core.h>

#if TARVO2_HAS_IMAGE_DATA
 #include "ImageBinaryData.h"
#endif

namespace ToolkitImages
{
std::vector<int> baseImageIds()
{
    std::vector<int> ids;
    for (int id = 10000; id <= 10091; ++id)
        if (id != 10016 && id != 10017)
            ids.push_back (id);
    return ids;
}

const void* namedPngData (const char* fileName, int& size)
{
    // Set first, so that a build without image data also reports size 0.
    size = 0;
#if TARVO2_HAS_IMAGE_DATA
    // The build names each resource after its file, with the dot replaced: "img10000_png".
    const auto resource = juce::String (fileName).replaceCharacter ('.', '_');
    return ImageBinaryData::getNamedResource (resource.toRawUTF8(), size);
#else
    juce::ignoreUnused (fileName);
    return nullptr;
#endif
}

const void* pngData (int imageId, int& size)
{
    // Id 10000 becomes "img10000.png", which namedPngData looks up as "img10000_png".
    const auto name = "img" + juce::String (imageId) + ".png";
    return namedPngData (name.toRawUTF8(), size);
}

juce::Image decodeNamed (const char* fileName)
{
    int size = 0;
    const void* data = namedPngData (fileName, size);
    // A missing picture arrives here as null, which decodePng answers with a null image.
    return decodePng (data, (size_t) size);
}

juce::Image decode (int imageId)
{
    int size = 0;
    const void* data = pngData (imageId, size);
    return decodePng (data, (size_t) size);
}

int registerBaseImages (ImageManager& images)
{
    int registered = 0;
    for (const int id : baseImageIds())
    {
        int size = 0;
        const void* data = pngData (id, size);
        // A picture that fails to register is left out of the count and doesn't stop the rest.
        if (images.registerPng (id, data, size))
            ++registered;
    }
    return registered;
}
} // namespace ToolkitImages
