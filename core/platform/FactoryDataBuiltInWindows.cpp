/*
 * On Windows, finds a "BINARY" resource by its number in the module that holds this code and
 * copies its bytes out.
 */
#include "core/platform/FactoryDataBuiltIn.h"

#if JUCE_WINDOWS

 #include "core/platform/OwnModuleWindows.h"

namespace FactoryData::BuiltIn
{
bool read (const char* compiledInName, int resourceId, juce::MemoryBlock& block)
{
    juce::ignoreUnused (compiledInName);
    const HMODULE module = PlatformModule::ownModule();
    HRSRC found = FindResourceA (module, MAKEINTRESOURCEA (resourceId), "BINARY");
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource (module, found);
    if (loaded == nullptr)
        return false;
    const void* data = LockResource (loaded);
    // The size is asked of the handle from FindResourceA, not of the loaded one. The block is
    // replaced only after every check has passed.
    const DWORD size = SizeofResource (module, found);
    if (data == nullptr)
        return false;
    // Resources live as long as the module; nothing to free.
    block.replaceAll (data, (size_t) size);
    return true;
}
} // namespace FactoryData::BuiltIn

#endif
