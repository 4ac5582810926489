#include "editor/toolkit/ImageManager.h"

#include "editor/toolkit/PngDecoder.h"

void ImageManager::addImage (const juce::Image& image, int imageId)
{
    // A null entry left by a lookup of a missing id does not count as a first image.
    auto& slot = images[imageId];
    if (slot.isNull())
        slot = image;
}

juce::Image ImageManager::getImage (int imageId)
{
    return images[imageId];
}

bool ImageManager::registerPng (int imageId, const void* pngData, int size)
{
    if (pngData == nullptr || size <= 0)
        return false;
    const auto image = decodePng (pngData, (size_t) size);
    if (! image.isValid())
        return false;
    addImage (image, imageId);
    return true;
}

bool ImageManager::hasImage (int imageId) const
{
    const auto it = images.find (imageId);
    return it != images.end() && it->second.isValid();
}
