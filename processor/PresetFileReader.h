#pragma once
// VST program (.fxp) and bank (.fxb) files turned into program XML.

#include <juce_core/juce_core.h>

#include <memory>

namespace PresetFileReader
{
/** The program or bank XML text held in the bytes of a VST program file (bank false) or
    bank file (bank true); false for anything that is not a complete file of that kind. */
bool fxDataToXml (const void* data, size_t size, bool bank, juce::String& xmlOut);
} // namespace PresetFileReader
