#include "editor/toolkit/ImageManager.h"

void ImageManager::addImage (const juce::Image& image, int imageId)
{
    images.emplace (imageId, image);
}

juce::Image ImageManager::getImage (int imageId)
{
    return images[imageId];
}

bool ImageManager::registerPng (int imageId, const void* pngData, int size)
{
    if (pngData == nullptr || size <= 0)
        return false;
    const auto image = juce::ImageFileFormat::loadFrom (pngData, (size_t) size);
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
