#pragma once
// Decodes PNG data safely. JUCE's own PNG reader, built against the system's libpng, returns
// from its error handler instead of jumping out of libpng, so damaged data (a chunk whose
// checksum fails, a broken stream) crashes the program; this one reports failure instead.

#include <juce_graphics/juce_graphics.h>

/** The decoded picture as a premultiplied ARGB image, or a null image when the data is not a
    complete, valid PNG. */
juce::Image decodePng (const void* data, size_t size);
