#include "presets/LibraryPaths.h"

#include "core/platform/PathRules.h"

namespace LibraryPaths
{
namespace
{
juce::String folderOf (const PresetLibrary& library, const juce::String& alias, Folders folders)
{
    const bool make = folders == Folders::make;
    if (isUserPartsetAlias (alias))
        return getUserDataFolder (library.libraryRoot, "Partsets", make);
    return getUserDataFolder (library.libraryRoot, "Presets", make);
}
} // namespace

juce::File resolve (const PresetLibrary& library, const juce::String& alias, Folders folders)
{
    const auto path = library.resolve (alias, folders == Folders::make);
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    // "a/./b" or a trailing "/." names the same place as "a/b" or the folder itself: compare
    // the normal form, so "[User]/." is the Presets folder and never an entry below it.
    const juce::File target (PathRules::lexicallyNormal (path, PathRules::native));
    const auto folderPath = folderOf (library, alias, Folders::mustExist);
    if (folderPath.isEmpty())
        return {};
    const juce::File folder (folderPath);
    if (target != folder && ! target.isAChildOf (folder))
        return {};
    return target;
}

juce::File resolveEntry (const PresetLibrary& library, const juce::String& alias, Folders folders)
{
    const auto target = resolve (library, alias, folders);
    if (target == juce::File())
        return {};
    const juce::File folder (folderOf (library, alias, Folders::mustExist));
    return target.isAChildOf (folder) ? target : juce::File();
}

bool isSingleComponent (const juce::String& name) { return isSafeFileName (name); }
} // namespace LibraryPaths
