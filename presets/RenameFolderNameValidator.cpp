/*
 * Tests the unchanged name first, since the folder itself already takes it; a refusal is reported
 * through the asker before false is returned.
 */
#include "presets/RenameFolderNameValidator.h"

#include "presets/NewFolderNameValidator.h"
#include "presets/TreeMessages.h"

bool RenameFolderNameValidator::validate (const juce::String& name)
{
    if (name == currentName)
        return true;
    const auto problem = NewFolderNameValidator::problemWith (parentPath, name, TreeMessages::kNoNewFolderName);
    if (problem.isEmpty())
        return true;
    asker.report (problem);
    return false;
}
