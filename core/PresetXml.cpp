#include "core/PresetXml.h"

#include <charconv>
#include <cmath>

namespace PresetXml
{
bool isOwnApplicationName (const juce::String& application)
{
    return application.equalsIgnoreCase ("Tarvo2") || application.equalsIgnoreCase ("Tarvo");
}

juce::String toOneLine (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

namespace
{
/** Deepest element nesting of the text, stopping early once past the limit. Skips
    comments, CDATA, declarations and quoted attribute values. */
int nestingDepth (const juce::String& text, int limit)
{
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;

    auto skipPast = [&p] (const char* end)
    {
        const int n = (int) std::strlen (end);
        while (! p.isEmpty())
        {
            if (p.compareUpTo (juce::CharPointer_ASCII (end), n) == 0)
            {
                p += n;
                return;
            }
            ++p;
        }
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (*p == '/')
        {
            skipPast (">");
            --depth;
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
            skipPast ("]]>");
        else if (*p == '!' || *p == '?')
            skipPast (">");
        else
        {
            juce::juce_wchar quote = 0, last = 0;
            while (! p.isEmpty())
            {
                const auto c = *p;
                ++p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                last = c;
            }
            if (last != '/')
                deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
    }
    return deepest;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (text.isEmpty() || (int64_t) text.getNumBytesAsUTF8() > kMaxTextBytes)
        return {};
    if (nestingDepth (text, kMaxDepth) > kMaxDepth)
        return {};
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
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
