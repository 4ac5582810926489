/*
 * Keeps the partset kinds, each with its factory text, parameter mappings and list of hidden
 * factory partsets, and finds them by id. Two static hooks supply the outside work: one loads
 * resources, the other makes folders. They are read when a definition is constructed or added, so
 * a hook installed later has no effect on earlier ones.
 */
#include "presets/PartsetRegistry.h"

#include <algorithm>
#include <stdexcept>

// Both start null, which simply skips the loading or the folder making.
std::atomic<PartsetDefinition::ResourceLoader> PartsetDefinition::resourceLoader { nullptr };
std::atomic<PartsetRegistry::FolderMaker> PartsetRegistry::folderMaker { nullptr };

PartsetDefinition::PartsetDefinition (const juce::String& n, const juce::String& c, int id, int x, int y,
                                      const char* resourceName, const char* resourceType)
    : name (n), caption (c), partsetId (id), browserX (x), browserY (y)
{
    const auto loader = resourceLoader.load();
    if (loader != nullptr && resourceName != nullptr && resourceType != nullptr)
    {
        const auto block = loader (resourceName, resourceType);
        // The size is passed because the block need not end in a zero byte.
        if (block.getSize() > 0)
            factoryXml = juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }
}

void PartsetDefinition::addParameter (const juce::String& parameterName, int parameterIndex)
{
    mappings.push_back ({ parameterName, parameterIndex });
}

const PartsetParameterMapping& PartsetDefinition::mappingAt (int i) const
{
    // Negative values are refused before the cast, which would turn -1 into a huge index.
    if (i < 0 || i >= (int) mappings.size())
        throw std::runtime_error ("Invalid mapping index");
    return mappings[(size_t) i];
}

int PartsetDefinition::parameterIndexAt (int i) const
{
    return mappingAt (i).parameterIndex;
}

PartsetRegistry::PartsetRegistry (const juce::String& root) : libraryRoot (root) {}

void PartsetRegistry::addDefinition (const PartsetDefinition& definition)
{
    // Stores a copy, so later changes to the caller's object do not reach the registry.
    definitions.push_back (definition);
    if (const auto maker = folderMaker.load())
        maker (libraryRoot, "Partsets/" + definition.getName());
}

PartsetDefinition& PartsetRegistry::findById (int partsetId)
{
    // The first match wins if an id occurs twice; an unknown id throws instead of returning a
    // fallback.
    for (auto& d : definitions)
        if (d.getPartsetId() == partsetId)
            return d;
    throw std::runtime_error ("Invalid partsetId");
}

juce::StringArray& PartsetRegistry::deletedFactoryPartsetsOf (int partsetId)
{
    return findById (partsetId).getDeletedFactoryPartsets();
}

// Copies one kind's hidden list over those of the other definitions with the same name. The lists
// stay separate, so a later change needs another call, made with the id whose list was edited.
// Unlike findById, an unknown id is ignored.
void PartsetRegistry::shareDeletedFactoryPartsets (int partsetId)
{
    const auto found = std::find_if (definitions.begin(), definitions.end(),
                                     [partsetId] (const PartsetDefinition& d) { return d.getPartsetId() == partsetId; });
    if (found == definitions.end())
        return;
    for (auto& d : definitions)
        if (&d != &*found && d.getName() == found->getName())
            d.getDeletedFactoryPartsets() = found->getDeletedFactoryPartsets();
}
