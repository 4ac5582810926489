#pragma once
// The artwork as data: one row per picture with its id, file name, size and painter. The
// generator renders every row into a PNG below resources/images/, which the build embeds;
// the editor registers each PNG under its id. The product's pictures join this table the
// same way (a row per id), so the generator stays the one place where pixels are made.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

struct ArtImage
{
    int id = 0;             ///< image id the editor registers the picture under; 0 for named pictures
    juce::String fileName;  ///< file below resources/images/
    int width = 0;
    int height = 0;
    std::function<void (juce::Graphics&, int width, int height)> paint;
};

/** The toolkit's 90 pictures (ids 10000 to 10015 and 10018 to 10091). */
std::vector<ArtImage> toolkitArt();

/** The product's 45 pictures (ids 1 to 45): panels, film strips, choice faces and icons. */
std::vector<ArtImage> productArt();

/** The About box picture. */
ArtImage aboutArt();

/** Every picture the generator makes, in file-name order. */
std::vector<ArtImage> allArt();

/** File name of the picture of a numbered image: "img<id>.png". */
juce::String artFileName (int imageId);

/** Renders the picture into a new ARGB image of its size (transparent to start with). */
juce::Image renderArt (const ArtImage& art);

/** PNG bytes of the rendered picture; the same bytes on every run. */
juce::MemoryBlock encodeArt (const ArtImage& art);
