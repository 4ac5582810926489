#pragma once
// Decoded pictures of one editor, addressed by image id. Widgets, dialogs and browsers fetch
// them by id every time they paint; a copy shares the pixel data, so that is cheap.

#include <juce_graphics/juce_graphics.h>

#include <map>

class ImageManager
{
public:
    ImageManager() = default;

    /** Adds the image under the id; an id already holding an image keeps its first one. */
    void addImage (const juce::Image& image, int imageId);

    /** A copy of the image stored under the id. For an id never added an entry holding a null
        image is created and the null image returned: painting with it draws nothing. */
    juce::Image getImage (int imageId);

    /** Decodes size bytes of PNG data and adds the result under the id. Data that does not
        decode adds nothing and returns false. Message thread. */
    bool registerPng (int imageId, const void* pngData, int size);

    /** True when a decoded (non-null) image is stored under the id. */
    bool hasImage (int imageId) const;

private:
    std::map<int, juce::Image> images;

    JUCE_DECLARE_NON_COPYABLE (ImageManager)
};
