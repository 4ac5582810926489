#pragma once
// Host state chunks and VST program (.fxp) and bank (.fxb) files turned into program XML.

#include <juce_core/juce_core.h>

#include <memory>

namespace PresetFileReader
{
/** A wrapped-XML chunk: magic (not checked here), signed 32-bit little-endian text length,
    UTF-8 text. A length beyond the data is clamped to it; null for a non-positive length,
    fewer than 8 bytes or text that does not parse. */
std::unique_ptr<juce::XmlElement> decodeStateChunk (const void* data, int size);

/** The program or bank XML text held in the bytes of a VST program file (bank false) or
    bank file (bank true); false for anything that is not a complete file of that kind. */
bool fxDataToXml (const void* data, size_t size, bool bank, juce::String& xmlOut);
} // namespace PresetFileReader
