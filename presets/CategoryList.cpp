/*
 * Compares, finds and sorts category names, with indexOf() resting on the same ASCII folding as
 * the equality test.
 */
#include "presets/CategoryList.h"

namespace CategoryList
{
namespace
{
// Only A to Z are folded: "PAD" equals "pad", but "É" and "é" differ.
juce::juce_wchar foldAscii (juce::juce_wchar c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
} // namespace

bool equalsIgnoringAsciiCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer(), q = b.getCharPointer();
    for (;;)
    {
        const auto c = p.getAndAdvance(), d = q.getAndAdvance();
        if (foldAscii (c) != foldAscii (d))
            return false;
        // Both texts ended together; a shorter text fails above, its 0 against a letter.
        if (c == 0)
            return true;
    }
}

int indexOf (const juce::StringArray& list, const juce::String& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (equalsIgnoringAsciiCase (list[i], name))
            return i;
    return -1;
}

void sort (juce::StringArray& list) { list.sort (true); }

bool isStorable (const juce::String& name) { return ! name.containsChar (','); }
} // namespace CategoryList
