#pragma once
// The one-line XML writer of programs, banks, partsets, program-change lists and host chunks:
// no declaration, no line breaks, every character that XmlReader would not read back as it
// is written as a reference. Writes any tree XmlReader gives back, and XmlReader reads what
// it writes into the same tree.

#include <juce_core/juce_core.h>

namespace XmlWriter
{
/** The element alone on one line. Walks the tree without recursion. */
juce::String writeOneLine (const juce::XmlElement& element);

/** Appends an attribute value: letters, digits, space and plain ASCII punctuation as they are,
    "&", "<", ">" and the double quote as entities, every other character as "&#n;". */
void appendEscaped (juce::MemoryOutputStream& out, const juce::String& text);
} // namespace XmlWriter
