/*
 * Checks a new category's name for emptiness, storability and duplicates, and reports the first
 * problem found through the asker.
 */
#include "presets/NewGroupNameValidator.h"

#include "presets/CategoryList.h"
#include "presets/TreeMessages.h"

juce::String NewGroupNameValidator::problemWith (const juce::StringArray* categories, const juce::String& name,
                                                 const char* noNameMessage)
{
    if (name.isEmpty())
        return noNameMessage;
    if (! CategoryList::isStorable (name))
        return TreeMessages::kBadCategoryName;
    // Without a list the duplicate test is skipped, so any storable name passes; indexOf gives a
    // negative number for a name not found.
    if (categories != nullptr && CategoryList::indexOf (*categories, name) >= 0)
        return TreeMessages::kCategoryExists;
    return {};
}

bool NewGroupNameValidator::validate (const juce::String& name)
{
    const auto problem = problemWith (categories, name, TreeMessages::kNoCategoryName);
    if (problem.isEmpty())
        return true;
    asker.report (problem);
    return false;
}
