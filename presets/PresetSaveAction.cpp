#include "presets/PresetSaveAction.h"

#include "presets/LibraryPaths.h"

namespace PresetSaveAction
{
juce::String aliasFor (const juce::String& folder, const juce::String& name)
{
    auto alias = folder + "/" + name;
    if (alias.endsWithIgnoreCase (".xml"))
        alias = alias.dropLastCharacters (4);
    return alias + ".xml";
}

bool save (const PresetLibrary& library, IPresetFileHandler& handler, PresetBrowserAsker& asker,
           const juce::String& folder, const Fields& fields, juce::String& programXml, juce::String& savedAlias)
{
    if (folder.isEmpty())
        return false;
    if (fields.name.trim().isEmpty())
    {
        asker.report (kNoName);
        return false;
    }
    // The name becomes a file name: "../x" or "a/b" would leave the folder.
    if (! LibraryPaths::isSingleComponent (fields.name))
    {
        asker.report (kBadName);
        return false;
    }
    const auto alias = aliasFor (folder, fields.name);
    const auto file = LibraryPaths::resolveEntry (library, alias, LibraryPaths::Folders::make);
    if (file != juce::File() && file.exists() && ! asker.confirm (kReplace))
        return false;
    if (! handler.savePreset (alias, programXml, fields.name, fields.author, fields.tags, fields.notes))
        return false;
    savedAlias = alias;
    return true;
}
} // namespace PresetSaveAction
