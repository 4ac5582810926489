/*
 * Tests search words against a preset's texts. Different words may be found in different fields,
 * but one non-empty word found nowhere rejects the preset.
 */
#include "presets/PresetListEntry.h"

bool PresetListEntry::matches (const juce::StringArray& words, const juce::String& url, const juce::String& name,
                               const juce::String& tags, const juce::String& author)
{
    for (const auto& word : words)
    {
        if (word.isEmpty())
            continue;
        if (! (url.containsIgnoreCase (word) || name.containsIgnoreCase (word) || tags.containsIgnoreCase (word)
               || author.containsIgnoreCase (word)))
            return false;
    }
    return true;
}
