/*
 * Checks a new folder's name in order of emptiness, form and collision, and reports the first
 * problem found.
 */
#include "presets/NewFolderNameValidator.h"

#include "presets/LibraryPaths.h"
#include "presets/TreeMessages.h"

juce::String NewFolderNameValidator::problemWith (const juce::File& parentPath, const juce::String& name,
                                                  const char* noNameMessage)
{
    if (name.isEmpty())
        return noNameMessage;
    // Must precede getChildFile, which would resolve a name such as ".." to a different folder.
    if (! LibraryPaths::isSingleComponent (name))
        return TreeMessages::kBadFolderName;
    // A link whose target is gone can fail exists() yet still occupies the name.
    if (parentPath.getChildFile (name).exists() || parentPath.getChildFile (name).isSymbolicLink())
        return TreeMessages::kFolderExists;
    return {};
}

bool NewFolderNameValidator::validate (const juce::String& name)
{
    const auto problem = problemWith (parentPath, name, TreeMessages::kNoFolderName);
    if (problem.isEmpty())
        return true;
    asker.report (problem);
    return false;
}
