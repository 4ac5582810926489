/*
 * Gathers the toolkit, product and named pictures into one list and turns a row of it into an
 * image or PNG bytes; encoding renders the picture afresh on each call.
 */
#include "tools/artgen/ArtTable.h"

#include <algorithm>

ArtImage iconArt();

juce::String artFileName (int imageId)
{
    return "img" + juce::String (imageId) + ".png";
}

std::vector<ArtImage> allArt()
{
    auto art = toolkitArt();
    for (auto& a : productArt())
        art.push_back (std::move (a));
    art.push_back (aboutArt());
    art.push_back (iconArt());
    std::sort (art.begin(), art.end(), [] (const ArtImage& a, const ArtImage& b) { return a.fileName < b.fileName; });
    return art;
}

juce::Image renderArt (const ArtImage& art)
{
    juce::Image image (juce::Image::ARGB, art.width, art.height, true, juce::SoftwareImageType());
    {
        // The inner scope ends the graphics context before the finished image is handed back.
        juce::Graphics g (image);
        art.paint (g, art.width, art.height);
    }
    return image;
}

juce::MemoryBlock encodeArt (const ArtImage& art)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (renderArt (art), out);
    return out.getMemoryBlock();
}
