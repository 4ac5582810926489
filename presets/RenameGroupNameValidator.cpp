/*
 * Tests the unchanged name first, since the category list already holds it; a refusal is reported
 * through the asker before returning false.
 */
#include "presets/RenameGroupNameValidator.h"

#include "presets/NewGroupNameValidator.h"
#include "presets/TreeMessages.h"

bool RenameGroupNameValidator::validate (const juce::String& name)
{
    if (name == currentName)
        return true;
    const auto problem = NewGroupNameValidator::problemWith (categories, name, TreeMessages::kNoNewCategoryName);
    if (problem.isEmpty())
        return true;
    asker.report (problem);
    return false;
}
