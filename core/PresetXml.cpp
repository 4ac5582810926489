#include "core/PresetXml.h"

#include "core/XmlReader.h"
#include "core/XmlWriter.h"

#include <charconv>
#include <cmath>

namespace PresetXml
{
bool isOwnApplicationName (const juce::String& application)
{
    return application.equalsIgnoreCase ("Tarvo2") || application.equalsIgnoreCase ("Tarvo");
}

juce::String toOneLine (const juce::XmlElement& element) { return XmlWriter::writeOneLine (element); }

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (text.isEmpty() || (int64_t) text.getNumBytesAsUTF8() > kMaxTextBytes)
        return {};
    return XmlReader::parse (text);
}

bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

juce::XmlElement* findChild (const juce::XmlElement& element, const juce::String& tag)
{
    for (auto* child : element.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

int findAttribute (const juce::XmlElement& element, const juce::String& name)
{
    const int n = element.getNumAttributes();
    for (int i = 0; i < n; ++i)
        if (element.getAttributeName (i).equalsIgnoreCase (name))
            return i;
    return -1;
}

juce::String getAttribute (const juce::XmlElement& element, const juce::String& name)
{
    const int i = findAttribute (element, name);
    return i >= 0 ? element.getAttributeValue (i) : juce::String();
}

AttributeIndex::AttributeIndex (const juce::XmlElement& element)
{
    const int n = element.getNumAttributes();
    entries.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
        entries.push_back ({ element.getAttributeName (i).toLowerCase(), element.getAttributeValue (i), i });
    // Sorted by folded name; among names equal ignoring case the first in the element wins.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.folded < b.folded; });
}

const juce::String* AttributeIndex::find (const juce::String& name) const
{
    const auto folded = name.toLowerCase();
    const auto it = std::lower_bound (entries.begin(), entries.end(), folded,
                                      [] (const Entry& e, const juce::String& key) { return e.folded < key; });
    return it != entries.end() && it->folded == folded ? &it->value : nullptr;
}

juce::String formatNumber (double value)
{
    char buffer[64];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 9);
    if (r.ec != std::errc())
        return "0";
    return juce::String (buffer, (size_t) (r.ptr - buffer));
}

double parseNumber (const juce::String& text)
{
    const double v = text.getDoubleValue();
    return std::isfinite (v) ? v : 0.0;
}

int parseInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    int64_t v = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        v = v * 10 + (*p - '0');
        if (v > 0x7fffffff)
            v = 0x80000000LL;
        ++p;
    }
    v = negative ? -v : v;
    return (int) juce::jlimit<int64_t> (INT32_MIN, INT32_MAX, v);
}

std::unique_ptr<juce::XmlElement> writeProgramChangeList (const ProgramChangeLink* links)
{
    auto list = std::make_unique<juce::XmlElement> ("MIDIProgramChangeList");
    list->setAttribute ("Application", "Tarvo2");
    list->setAttribute ("Version", "1");
    auto* linksElement = list->createNewChildElement ("Links");
    for (int i = 0; i < kNumProgramChangeSlots; ++i)
    {
        auto* link = linksElement->createNewChildElement ("Link");
        link->setAttribute ("Name", links[i].name);
        link->setAttribute ("Url", links[i].url);
    }
    return list;
}

juce::String getBankChildXml (const juce::XmlElement* bank, int n)
{
    if (bank == nullptr || n < 1)
        return {};
    if (bank->getTagName() != "Bank" && bank->getTagName() != "Partsets")
        return {};
    if (auto* child = bank->getChildElement (n - 1))
        return toOneLine (*child);
    return {};
}

juce::String getBankProgramXml (const juce::String& bankText, int n)
{
    auto bank = parse (bankText);
    return getBankChildXml (bank.get(), n);
}
} // namespace PresetXml
