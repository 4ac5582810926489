#pragma once
// The pictures built into the program as PNG data (made by tools/artgen, embedded by the
// build), looked up by image id or by file name.

#include <juce_graphics/juce_graphics.h>

#include <vector>

class ImageManager;

namespace ToolkitImages
{
/** The ids the editor base registers: 10000 to 10015 and 10018 to 10091 (10016 and 10017 are
    left unregistered on purpose). */
std::vector<int> baseImageIds();

/** PNG data of the numbered picture and its size in bytes; null (size 0) when none is built in. */
const void* pngData (int imageId, int& size);

/** PNG data of a named picture ("about.png", "icon.png"); null (size 0) when none is built in. */
const void* namedPngData (const char* fileName, int& size);

/** The numbered or named built-in picture decoded; a null image when it is missing or broken. */
juce::Image decode (int imageId);
juce::Image decodeNamed (const char* fileName);

/** Registers every id of baseImageIds() from its PNG data; returns how many decoded. */
int registerBaseImages (ImageManager& images);
} // namespace ToolkitImages
