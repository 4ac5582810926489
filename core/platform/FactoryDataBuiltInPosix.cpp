/*
 * On systems other than Windows, copies a file compiled into the binary, looked up by name, into
 * the caller's block; without TARVO2_HAS_FACTORY_DATA it always reports false.
 */
#include "core/platform/FactoryDataBuiltIn.h"

#if ! JUCE_WINDOWS

 #if TARVO2_HAS_FACTORY_DATA
  #include <FactoryBinaryData.h>
 #endif

namespace FactoryData::BuiltIn
{
bool read (const char* compiledInName, int resourceId, juce::MemoryBlock& block)
{
    juce::ignoreUnused (resourceId);
   #if TARVO2_HAS_FACTORY_DATA
    int size = 0;
    if (const char* data = FactoryBinaryData::getNamedResource (compiledInName, size); data != nullptr && size >= 0)
    {
        block.replaceAll (data, (size_t) size);
        return true;
    }
   #else
    juce::ignoreUnused (compiledInName, block);
   #endif
    return false;
}
} // namespace FactoryData::BuiltIn

#endif
