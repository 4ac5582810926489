/*
 * Edits the category list held by the context, asking the user first. Without a list each action
 * ends at once, before any dialog. Additions and renames are followed by a sort, so an index into
 * the list does not survive them.
 */
#include "presets/CategoryActions.h"

#include "presets/CategoryList.h"
#include "presets/NewGroupNameValidator.h"
#include "presets/RenameGroupNameValidator.h"
#include "presets/TreeMessages.h"

bool CategoryActions::newCategory()
{
    if (ctx.categories == nullptr)
        return false;
    NewGroupNameValidator validator (ctx.categories, ctx.asker);
    juce::String name;
    if (! ctx.names.askName (TreeMessages::kNewCategoryTitle, {}, validator, name))
        return false;
    ctx.categories->add (name);
    CategoryList::sort (*ctx.categories);
    return true;
}

juce::String CategoryActions::renameCategory (const juce::String& caption)
{
    if (ctx.categories == nullptr)
        return {};
    RenameGroupNameValidator validator (ctx.categories, caption, ctx.asker);
    juce::String name;
    if (! ctx.names.askName (TreeMessages::kRenameCategoryTitle, caption, validator, name) || name == caption)
        return {};
    // Looked up after the dialog, so the index belongs to the list as it is now; a caption no
    // longer present counts as nothing changed.
    const int index = CategoryList::indexOf (*ctx.categories, caption);
    if (index < 0)
        return {};
    ctx.categories->set (index, name);
    CategoryList::sort (*ctx.categories);
    return name;
}

bool CategoryActions::deleteCategory (const juce::String& caption)
{
    if (ctx.categories == nullptr || ! ctx.asker.confirm (TreeMessages::kConfirmDeleteCategory))
        return false;
    // Runs backwards because remove() shifts later entries down, and a forward loop would skip the
    // second of two neighbouring matches.
    for (int i = ctx.categories->size(); --i >= 0;)
        if (CategoryList::equalsIgnoringAsciiCase ((*ctx.categories)[i], caption))
            ctx.categories->remove (i);
    return true;
}
