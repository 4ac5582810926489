#pragma once
// The factory files built into the program: the factory bank and the three partset files,
// found by name and extension.

#include <juce_core/juce_core.h>

namespace FactoryData
{
/** Copies the named resource into block (resized to its size). False only for a name and
    extension that are not in the table; a table entry whose data is not built in leaves the
    block as it was and still answers true. Names and extensions compare exactly. */
bool loadFactoryResource (const char* name, const char* extension, juce::MemoryBlock& block);

/** The resource's bytes, empty when missing (the partset kinds' loader). */
juce::MemoryBlock loadResourceBytes (const char* name, const char* extension);

/** Replaces where the table's data comes from (tests); null restores the built-in data.
    The source fills the block and answers whether it had data. */
using Source = bool (*) (const char* name, const char* extension, juce::MemoryBlock& block);
void setSource (Source source);
} // namespace FactoryData
