#pragma once
// The core's list of categories (preference "PresetCategories", stored joined by ","): names
// compared ignoring the case of ASCII letters, the list kept sorted ignoring case.

#include <juce_core/juce_core.h>

namespace CategoryList
{
/** True when the texts are equal once ASCII letters are folded to lower case. */
bool equalsIgnoringAsciiCase (const juce::String& a, const juce::String& b);
/** The index of the first entry equal to name ignoring ASCII case, or -1. */
int indexOf (const juce::StringArray& list, const juce::String& name);
/** Sorts the list ignoring case. */
void sort (juce::StringArray& list);
/** A name the stored list can keep: no "," (which would split it in two when read back). */
bool isStorable (const juce::String& name);
} // namespace CategoryList
