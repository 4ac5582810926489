#pragma once
// The words of a preset search: what the user types into the search field or a category
// stands for, turned into the words every found preset must contain.

#include <juce_core/juce_core.h>

namespace SearchWords
{
/** "," counts as a space; a part in double quotes stays one word; one leading and one
    trailing quote (double or single) are removed; blank words are dropped. A blank text
    gives no words, which matches every preset. */
juce::StringArray parse (const juce::String& text);
} // namespace SearchWords

/** The name the preset browser's code uses. */
inline juce::StringArray parseSearchWords (const juce::String& text) { return SearchWords::parse (text); }
