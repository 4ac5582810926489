#pragma once
// Checks shared by the fuzz targets of the XML readers: a tree the reader accepts is written
// by the one-line writer and read back into the same tree, and lookups by name agree with a
// plain walk over the attributes.

#include "core/PresetXml.h"
#include "core/XmlReader.h"
#include "core/XmlWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace FuzzSupport
{
inline void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

/** The reader's tree of the bytes, or null. */
inline std::unique_ptr<juce::XmlElement> read (const uint8_t* data, size_t size)
{
    return XmlReader::read (reinterpret_cast<const char*> (data), size).root;
}

/** Writes the element on one line, reads it back and checks both trees are the same. */
inline juce::String roundTrip (const juce::XmlElement& element)
{
    const auto text = XmlWriter::writeOneLine (element);
    check (! text.containsChar ('\n'), "the writer wrote a line break");
    auto again = XmlReader::parse (text);
    check (again != nullptr, "the reader refused what the writer wrote");
    check (again->isEquivalentTo (&element, false), "the tree changed on its way through the writer");
    check (XmlWriter::writeOneLine (*again) == text, "the writer is not stable");
    return text;
}

/** Every attribute of the element is found by name (the first of equal names ignoring case). */
inline void checkIndex (const juce::XmlElement& element)
{
    const PresetXml::AttributeIndex index (element);
    std::map<juce::String, juce::String> firstByName; // names folded to lower case
    std::vector<juce::String> names;
    const int n = element.getNumAttributes();
    for (int i = 0; i < n; ++i)
    {
        names.push_back (element.getAttributeName (i));
        firstByName.emplace (names.back().toLowerCase(), element.getAttributeValue (i));
    }
    for (const auto& name : names)
    {
        const auto* found = index.find (name.toUpperCase());
        check (found != nullptr, "an attribute was not found by name");
        check (*found == firstByName[name.toLowerCase()], "the index does not give the first of equal names");
        const double number = PresetXml::parseNumber (*found);
        check (number == number && number - number == 0.0, "a number read as NaN or infinity");
    }
    for (const char* name : { "VisibleVoice", "Feedback1", "Tune5", "OutputVolume", "Name", "Version", "x" })
        (void) PresetXml::parseNumber (index.find (name) != nullptr ? *index.find (name) : juce::String());
    (void) PresetXml::getAttribute (element, "Name");
}

} // namespace FuzzSupport
