#include "presets/PresetSaveAction.h"

#include "core/SafeFileWriter.h"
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

bool reportRefusal (PresetBrowserAsker& asker, const juce::File& file)
{
    // Looked at before the question whether to replace the file: no question is asked whose
    // answer could not be carried out.
    if (file == juce::File())
        return false;
    const auto refused = SafeFileWriter::checkBeforeSaving (file);
    if (refused.wasOk())
        return false;
    asker.report (SafeFileWriter::saveFailedMessage ("Preset", file, refused));
    return true;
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
    if (reportRefusal (asker, file))
        return false;
    if (file != juce::File() && file.exists() && ! asker.confirm (kReplace))
        return false;
    if (! handler.savePreset (alias, programXml, fields.name, fields.author, fields.tags, fields.notes))
        return false;
    savedAlias = alias;
    return true;
}
} // namespace PresetSaveAction
