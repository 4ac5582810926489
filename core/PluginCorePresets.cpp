// Presets and partsets as the core serves them: loading, saving, the initial and start-up
// programs, stepping through a folder and the programs that MIDI program changes load.

#include "core/PluginCore.h"

#include "core/PresetXml.h"
#include "core/SafeFileWriter.h"

#include <exception>

void PluginCore::notifyStateReloaded()
{
    raiseStatusFlag (2);
    if (setupComplete)
        processor.aboutToLoadState();
    stateBroadcaster.sendChangeMessage();
}

bool PluginCore::loadPreset (const juce::String& aliasedPath, bool takeProgramChangeList)
{
    if (! setupComplete)
        return false;
    suspend (true);
    notifyStateReloaded();
    bool result;
    {
        const juce::ScopedLock sl (presetStore.getLock());
        result = presetStore.loadPreset (aliasedPath, takeProgramChangeList);
    }
    if (presetStore.hasLinkedSlots())
        presetLoader.ensureStarted();
    undoHistory.clear();
    sendRebuildEvent();
    suspend (false);
    tellHostOfChanges();
    return result;
}

bool PluginCore::loadPartset (int partsetKind, const juce::String& aliasedPath)
{
    if (! setupComplete)
        return false;
    try
    {
        auto& definition = partsetRegistry.findById (partsetKind);
        return presetStore.loadPartset (definition, aliasedPath);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

juce::String PluginCore::readPresetXml (const juce::String& aliasedPath)
{
    return setupComplete ? presetStore.readPresetXml (aliasedPath) : juce::String();
}

bool PluginCore::savePreset (const juce::String& aliasedPath, juce::String& programXml, const juce::String& name,
                             const juce::String& authorText, const juce::String& tags, const juce::String& notes)
{
    auto fail = []
    {
        showMessage (kSaveFailedMessage, false);
        return false;
    };
    if (! setupComplete)
        return false;
    const auto path = library.resolve (aliasedPath);
    if (path.isEmpty())
        return fail();
    const auto file = juce::File (path).withFileExtension ("xml");

    auto element = PresetXml::parse (programXml);
    if (element == nullptr)
        return fail();
    element->setAttribute ("Name", name);
    element->setAttribute ("Author", authorText);
    element->setAttribute ("Tags", tags);
    element->setAttribute ("Notes", notes);
    if (! processor.canSaveProgram (file, *element))
        return fail();
    if (const auto written = SafeFileWriter::replaceContents (file, PresetXml::toOneLine (*element)); written.failed())
    {
        // The file and the system's reason (a full disk, a read-only file or folder).
        showMessage (SafeFileWriter::saveFailedMessage ("Preset", file, written), false);
        return false;
    }

    programXml = element->toString();
    presetStore.markProgramSaved (*element);
    undoHistory.clear();
    return true;
}

juce::String PluginCore::getCurrentProgramXml()
{
    return setupComplete ? presetStore.writeProgramXml (true) : juce::String();
}

bool PluginCore::initialiseProgram()
{
    if (! setupComplete)
        return true;
    suspend (true);
    notifyStateReloaded();
    {
        const juce::ScopedLock sl (presetStore.getLock());
        presetStore.initialiseProgram (preferences.author);
    }
    undoHistory.clear();
    sendRebuildEvent();
    suspend (false);
    tellHostOfChanges();
    return true;
}

bool PluginCore::setDefaultPreset (const juce::String& aliasedPath)
{
    preferences.defaultPreset = aliasedPath;
    return savePreferences();
}

// The browsers come with the preset library's panels: none is ever open yet.
void PluginCore::closeBrowsers (int which, bool accepted)
{
    if (which == 0 || which == 1)
        closePresetBrowser (accepted, true);
    if (which == 0 || which == 2)
        closePartsetBrowser (accepted);
}


void PluginCore::selectNextPreset() { stepPreset (true); }

void PluginCore::selectPreviousPreset() { stepPreset (false); }

void PluginCore::stepPreset (bool forward)
{
    if (! setupComplete)
        return;
    auto neighbour = [this, forward]
    {
        return forward ? presetStore.nextPresetPath (preferences.deletedFactoryPresets)
                       : presetStore.previousPresetPath (preferences.deletedFactoryPresets);
    };
    // Each entry that fails to load leaves the list. A list built afresh from the current path
    // may offer an entry that failed already (a folder of files that all fail): then the step
    // ends with nothing loaded.
    juce::StringArray failed;
    for (auto path = neighbour(); path.isNotEmpty() && ! failed.contains (path); path = neighbour())
    {
        if (loadPreset (path, true))
            return;
        failed.add (path);
        presetStore.removeFromFolderList (path);
    }
}

bool PluginCore::writePartsetFile (int partsetKind, const juce::String& name, juce::String* problem)
{
    if (! setupComplete || ! isSafeFileName (name))
        return false;
    try
    {
        auto& definition = partsetRegistry.findById (partsetKind);
        const auto folder = library.getPartsetsFolder();
        if (folder.isEmpty())
            return false;
        const auto dir = juce::File (folder).getChildFile (definition.getName());
        if (! dir.isDirectory())
            return false;
        juce::String text;
        presetStore.writePartsetXml (text, definition, name);
        const auto file = dir.getChildFile (name + ".xml");
        const auto written = SafeFileWriter::replaceContents (file, text);
        if (written.failed() && problem != nullptr)
            *problem = SafeFileWriter::saveFailedMessage ("Partset", file, written);
        return written.wasOk();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void PluginCore::loadMidiProgram (int program)
{
    // The busy flag already keeps new blocks out; this also waits for one under way, so that the
    // engine can take the program in before the audio thread comes back. The loader only runs
    // programs that blocks posted, and blocks post none before the set-up is complete.
    suspend (true);
    notifyStateReloaded();

    {
        // Gives up as soon as the loader is asked to stop (the core is being destroyed).
        const juce::MessageManagerLock mml (&presetLoader);
        if (mml.lockWasGained())
            presetStore.loadProgramChangeSlot (program);
    }
    suspend (false);
}
