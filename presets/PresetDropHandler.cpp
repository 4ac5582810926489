/*
 * Carries out a drop of found presets on a user folder, one row at a time. Each row's url and mode
 * word lead either to a copy, which reads the program's text and saves it under the name inside
 * it, or to a move, which renames the file on disk. Both report their own failures through the
 * asker and return an outcome. A failure ends the drop, while a declined replacement only passes
 * over that row.
 */
#include "presets/PresetDropHandler.h"

#include "core/PresetXml.h"
#include "presets/FoundPresetsModel.h"
#include "presets/LibraryPaths.h"
#include "presets/PresetSaveAction.h"
#include "presets/TreeMessages.h"
#include "core/platform/PlatformFiles.h"

namespace
{
juce::String replaceQuestion (const juce::String& name)
{
    return "The specified preset " + name + " already exists. Do you want to replace it?";
}

/** A plain file, not a link to one. */
bool isRegularFile (const juce::File& f)
{
    const auto a = PlatformFiles::attributesOf (f);
    return a.isRegularFile && ! a.isLink;
}
} // namespace

bool PresetDropHandler::isInterested (const PresetNodeSpec& node, const juce::String& description)
{
    if (! node.isUserFolder())
        return false;
    // The first line is the folder the drag started in, so a drop back onto the same node is
    // refused here.
    const auto lines = juce::StringArray::fromLines (description);
    return lines[0] != node.alias;
}

void PresetDropHandler::drop (const PresetNodeSpec& node, const juce::String& description, bool forceCopy)
{
    if (description.isEmpty() || ! node.isUserFolder())
        return;
    const auto lines = juce::StringArray::fromLines (description);
    for (int i = 1; i < lines.size(); i += 2)
    {
        const auto url = lines[i];
        if (url.isEmpty())
            continue;
        const bool asCopy = forceCopy || lines[i + 1] == "copy";
        if ((asCopy ? copy (node, url) : move (node, url)) == Outcome::failed)
            return;
    }
}

PresetDropHandler::Outcome PresetDropHandler::copy (const PresetNodeSpec& node, const juce::String& url)
{
    // Without a handler the text stays empty and the copy ends just below, so the later savePreset
    // call can rely on the handler being there.
    auto text = ctx.handler != nullptr ? ctx.handler->readPresetXml (url) : juce::String();
    if (text.isEmpty())
    {
        ctx.asker.report (TreeMessages::kCannotOpen);
        return Outcome::failed;
    }
    const auto root = PresetXml::parse (text);
    auto attribute = [&] (const char* n) { return root != nullptr ? PresetXml::getAttribute (*root, n) : juce::String(); };
    const auto name = attribute ("Name");
    const auto failed = "The preset " + name + " could not be copied.";
    // The name comes from the file (a host's bank can hold anything): it must stay one file
    // name inside the target folder.
    if (! LibraryPaths::isSingleComponent (name))
    {
        ctx.asker.report (failed);
        return Outcome::failed;
    }
    // The file is the name with ".xml" added: a dot in a name ("Lead 1.5") is no extension.
    const auto target = PresetSaveAction::aliasFor (node.alias, name);
    const auto file = LibraryPaths::resolve (ctx.library, target, LibraryPaths::Folders::make);
    if (PresetSaveAction::reportRefusal (ctx.asker, file))
        return Outcome::failed;
    if (file != juce::File() && file.exists() && ! ctx.asker.confirm (replaceQuestion (name)))
        return Outcome::skipped;
    if (! ctx.handler->savePreset (target, text, name, attribute ("Author"), attribute ("Tags"), attribute ("Notes")))
    {
        ctx.asker.report (failed);
        return Outcome::failed;
    }
    return Outcome::done;
}

PresetDropHandler::Outcome PresetDropHandler::move (const PresetNodeSpec& node, const juce::String& url)
{
    // A one-program ".fxb" is listed as "<file>/0": the file is what moves.
    auto alias = url;
    if (isUserFxbAlias (alias) && alias.endsWith ("/0"))
        alias = alias.dropLastCharacters (2);
    // Factory, host bank and other aliases name no user file. They leave source empty and end in
    // the failure report, with the text after the last slash as the name shown.
    const bool userFile = isUserPresetAlias (alias) || isUserFxpAlias (alias) || isUserFxbAlias (alias);
    const auto source = userFile ? LibraryPaths::resolveEntry (ctx.library, alias, LibraryPaths::Folders::mustExist)
                                 : juce::File();
    const auto fileName = source != juce::File() ? source.getFileName()
                                                 : alias.fromLastOccurrenceOf ("/", false, false);
    const auto failed = "The preset " + fileName + " could not be moved.";
    const auto folder = LibraryPaths::resolve (ctx.library, node.alias, LibraryPaths::Folders::mustExist);
    if (source == juce::File() || ! isRegularFile (source) || folder == juce::File() || ! folder.isDirectory())
    {
        ctx.asker.report (failed);
        return Outcome::failed;
    }
    const auto target = folder.getChildFile (fileName);
    // A link whose target is gone does not count as existing, so links are tested separately;
    // otherwise one would be replaced without a question.
    if ((target.exists() || target.isSymbolicLink()) && ! ctx.asker.confirm (replaceQuestion (fileName)))
        return Outcome::skipped;
    // One move replaces the target atomically: if it fails, both files stay as they were.
    if (target.getFullPathName() != source.getFullPathName() && ! PlatformFiles::moveFileReplacing (source, target))
    {
        ctx.asker.report (failed);
        return Outcome::failed;
    }
    // The list knows the row by the url it was dragged with, including a "/0" that alias has lost
    // by now.
    ctx.foundList.removeEntryByUrl (url);
    return Outcome::done;
}
