#pragma once
// The partset kinds: which parameters a partset of each kind stores, and under which names.

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

struct PartsetParameterMapping
{
    juce::String parameterName; // attribute name in partset files
    int parameterIndex = -1;
};

class PartsetDefinition
{
public:
    /** Loads the bytes of a built-in resource; empty when there is none. */
    using ResourceLoader = juce::MemoryBlock (*) (const char* name, const char* type);
    /** Set once by the core before the processor declares its kinds; null gives empty factory
        texts. Atomic: instances are made on several threads at once. */
    static std::atomic<ResourceLoader> resourceLoader;

    PartsetDefinition (const juce::String& name, const juce::String& caption, int partsetId, int browserX,
                       int browserY, const char* resourceName, const char* resourceType);

    void addParameter (const juce::String& parameterName, int parameterIndex);

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getCaption() const noexcept { return caption; }
    const juce::String& getFactoryXml() const noexcept { return factoryXml; }
    int getPartsetId() const noexcept { return partsetId; }
    int getBrowserX() const noexcept { return browserX; }
    int getBrowserY() const noexcept { return browserY; }
    juce::StringArray& getDeletedFactoryPartsets() noexcept { return deletedFactoryPartsets; }
    const juce::StringArray& getDeletedFactoryPartsets() const noexcept { return deletedFactoryPartsets; }

    int getNumMappings() const noexcept { return (int) mappings.size(); }
    /** Throws std::runtime_error "Invalid mapping index" outside 0 to count - 1. */
    const PartsetParameterMapping& mappingAt (int i) const;
    int parameterIndexAt (int i) const;

private:
    juce::String name, caption;
    int partsetId = 0;
    int browserX = 0, browserY = 0;
    juce::String factoryXml;
    std::vector<PartsetParameterMapping> mappings;
    juce::StringArray deletedFactoryPartsets;
};

class PartsetRegistry
{
public:
    /** Makes the folder libraryRoot/sub (getUserDataFolder); the result is not used. */
    using FolderMaker = juce::String (*) (const juce::String& libraryRoot, const juce::String& sub);
    /** Set once by the core; null makes no folder. Atomic, as resourceLoader. */
    static std::atomic<FolderMaker> folderMaker;

    explicit PartsetRegistry (const juce::String& libraryRoot);

    /** Keeps a copy and makes the kind's folder "Partsets/<name>" below the user data folder. */
    void addDefinition (const PartsetDefinition& definition);

    int getNumDefinitions() const noexcept { return (int) definitions.size(); }
    int idAt (int i) const { return definitions.at ((size_t) i).getPartsetId(); }
    /** The first kind declared with the id; throws std::runtime_error "Invalid partsetId". */
    PartsetDefinition& findById (int partsetId);
    juce::StringArray& deletedFactoryPartsetsOf (int partsetId);
    /** Gives every kind of the same name as this one (they share a folder and a preferences
        key) this kind's hidden factory partsets; an unknown id changes nothing. */
    void shareDeletedFactoryPartsets (int partsetId);

    const juce::String& getLibraryRoot() const noexcept { return libraryRoot; }

private:
    const juce::String& libraryRoot;
    std::vector<PartsetDefinition> definitions;
};
