/*
 * Builds the browser's list from two sources and removes entries from either. Factory partsets
 * come from XML text and are merely hidden, by adding their alias to the caller's list; user
 * partsets are files and are really deleted. The alias ties both halves together: list writes it,
 * and remove reads from it which kind of entry it has.
 */
#include "presets/PartsetEntries.h"

#include "core/PresetLibrary.h"
#include "core/PresetXml.h"
#include "presets/LibraryPaths.h"
#include "core/platform/PlatformFiles.h"

#include <algorithm>

namespace PartsetEntries
{
namespace
{
// Only the root is filled in, to give resolveEntry a library to resolve the alias in.
PresetLibrary libraryAt (const juce::String& libraryRoot)
{
    PresetLibrary library;
    library.libraryRoot = libraryRoot;
    return library;
}

void addFactoryEntries (std::vector<PartsetEntry>& out, const juce::String& factoryXml, const juce::StringArray& deleted)
{
    const auto root = PresetXml::parse (factoryXml);
    if (root == nullptr)
        return;
    int n = 0;
    for (auto* child : root->getChildIterator())
    {
        // Every child counts, so the numbers of the others never move.
        const auto alias = juce::String (AliasToken::factoryPartset) + "/" + juce::String (++n);
        if (deleted.contains (alias, true))
            continue;
        out.push_back ({ PresetXml::getAttribute (*child, "Name"), alias });
    }
}

bool isRegularFileOrLink (const juce::File& file)
{
    // A link counts whatever it points to, since deleting it leaves the target alone.
    const auto a = PlatformFiles::attributesOf (file);
    return a.isLink || (a.exists && a.isRegularFile);
}
} // namespace

juce::File userFolder (const juce::String& libraryRoot, const juce::String& kindName)
{
    // Keeps the result a direct child of the "Partsets" folder; a name with a separator gives an
    // empty File.
    if (! LibraryPaths::isSingleComponent (kindName))
        return {};
    const auto folder = getUserDataFolder (libraryRoot, "Partsets", false);
    return folder.isEmpty() ? juce::File() : juce::File (folder).getChildFile (kindName);
}

std::vector<PartsetEntry> list (const juce::String& factoryXml, const juce::StringArray& deleted,
                                const juce::String& libraryRoot, const juce::String& kindName)
{
    std::vector<PartsetEntry> out;
    addFactoryEntries (out, factoryXml, deleted);

    const auto folder = userFolder (libraryRoot, kindName);
    if (folder == juce::File() || ! folder.isDirectory())
        return out;
    // Not recursive, so files in subfolders are not listed. The natural comparison below puts "Pad
    // 2.xml" before "Pad 10.xml".
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    // The order of a directory listing is the file system's: sort by name for a stable tree.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    for (const auto& file : files)
        if (file.getFileExtension().equalsIgnoreCase (".xml"))
            out.push_back ({ file.getFileNameWithoutExtension(),
                             juce::String (AliasToken::partset) + "/" + kindName + "/" + file.getFileName() });
    return out;
}

bool remove (const juce::String& alias, const juce::String& libraryRoot, juce::StringArray& deleted)
{
    if (isFactoryPartsetAlias (alias))
    {
        // Ignores case just as the listing does, so an alias is not added twice in different case.
        if (! deleted.contains (alias, true))
            deleted.add (alias);
        return true;
    }
    // An alias of neither kind counts as success, with nothing touched.
    if (! isUserPartsetAlias (alias))
        return true;

    const auto library = libraryAt (libraryRoot);
    const auto file = LibraryPaths::resolveEntry (library, alias, LibraryPaths::Folders::mustExist);
    // An alias that does not resolve is a failure, and nothing is deleted.
    if (file == juce::File())
        return false;
    if (! file.exists() && ! file.isSymbolicLink())
        return true; // already gone
    // One file: a folder of that name is never removed, a link loses only itself.
    if (! isRegularFileOrLink (file))
        return false;
    // The disk is checked again after deleting; the link test also notices a remaining link whose
    // target is missing.
    return file.deleteFile() && ! file.exists() && ! file.isSymbolicLink();
}
} // namespace PartsetEntries
