#pragma once
// The text of the preferences file: JUCE's XML properties layout
// (<PROPERTIES><VALUE name="key" val="value"/>...</PROPERTIES>, a value that is XML kept as a
// child element), read through XmlReader and written by our own writer. Needs only juce_core.

#include <juce_core/juce_core.h>

namespace PreferencesText
{
struct Contents
{
    /** Keys ignoring case (a key met again replaces the value), in the order of their names. */
    juce::StringPairArray values { true };
    /** False when the file was not a complete properties document: values then holds what
        could be read before the fault. */
    bool readable = true;
    /** What was wrong, for the message; empty when readable. */
    juce::String problem;
};

/** Reads the file's bytes; an empty file is a readable file without values. */
Contents read (const void* data, size_t size);

/** The file's text for these values, with an XML declaration and one value a line. */
juce::String write (const juce::StringPairArray& values);
} // namespace PreferencesText
