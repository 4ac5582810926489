#pragma once
// The category actions of the library tree: New Category, Rename Category and Delete
// Category. They edit the core's category list in place (the core writes it to the
// preference "PresetCategories"); no preset file changes. Message thread.

#include "presets/LibraryTreeContext.h"

class CategoryActions
{
public:
    explicit CategoryActions (LibraryTreeContext& c) : ctx (c) {}

    /** Asks for a name, adds it and sorts the list; true when added. */
    bool newCategory();
    /** Asks for a new name for the category; the new name, or empty when nothing changed. */
    juce::String renameCategory (const juce::String& caption);
    /** Asks, then removes every entry equal to the caption ignoring ASCII case; true when
        the user agreed. */
    bool deleteCategory (const juce::String& caption);

private:
    LibraryTreeContext& ctx;
};
