/*
 * Looks a name and extension up in a fixed table, then fills the caller's block from an installed
 * source function or, without one, from the built-in data. The source pointer is the only state
 * that changes; it is atomic, so it can be replaced while another thread loads.
 */
#include "core/FactoryData.h"

#include "core/platform/FactoryDataBuiltIn.h"

#include <atomic>
#include <cstring>

namespace
{
struct Entry
{
    const char* name;
    const char* extension;
    int resourceId;
    const char* builtInName; // the compiled-in file's symbol name
};

constexpr Entry kTable[] = {
    { "default", "xml", 102, "default_xml" },
    { "grain", "xml", 103, "grain_xml" },
    { "voice", "xml", 104, "voice_xml" },
    { "tracking", "xml", 105, "tracking_xml" },
};

std::atomic<FactoryData::Source> sourceOverride { nullptr };

bool loadBuiltIn (const Entry& e, juce::MemoryBlock& block)
{
    return FactoryData::BuiltIn::read (e.builtInName, e.resourceId, block);
}
} // namespace

namespace FactoryData
{
bool loadFactoryResource (const char* name, const char* extension, juce::MemoryBlock& block)
{
    // strcmp must not be given a null pointer.
    if (name == nullptr || extension == nullptr)
        return false;
    for (const auto& e : kTable)
        if (std::strcmp (e.name, name) == 0 && std::strcmp (e.extension, extension) == 0)
        {
            // The pointer is loaded once, so the function tested is the one called even if
            // setSource runs in between.
            if (auto source = sourceOverride.load())
                source (name, extension, block);
            else
                loadBuiltIn (e, block);
            // Reports the table match only; the result of the read is dropped.
            return true;
        }
    return false;
}

juce::MemoryBlock loadResourceBytes (const char* name, const char* extension)
{
    juce::MemoryBlock block;
    loadFactoryResource (name, extension, block);
    return block;
}

void setSource (Source source) { sourceOverride.store (source); }
} // namespace FactoryData
