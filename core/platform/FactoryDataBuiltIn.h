#pragma once
// Where the factory files' bytes come from in this build: the program's Windows resources
// (type "BINARY", FactoryDataBuiltInWindows.cpp) or, elsewhere, the data compiled into the
// binary (FactoryDataBuiltInPosix.cpp). Only core/FactoryData.cpp calls it.

#include <juce_core/juce_core.h>

namespace FactoryData::BuiltIn
{
/** Copies the built-in file into block (resized to its size); false, leaving block as it was,
    when this build holds no such file. compiledInName names the compiled-in copy, resourceId
    the resource. */
bool read (const char* compiledInName, int resourceId, juce::MemoryBlock& block);
} // namespace FactoryData::BuiltIn
