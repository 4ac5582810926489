/*
 * Serialises an element tree to a single line of text. The entry point keeps a stack of open
 * elements, each with its next child, in place of recursion; a start tag is written when an
 * element is met and its end tag once its children run out. Attribute values and text pass through
 * the same escaping.
 */
#include "core/XmlWriter.h"

#include <cstring>
#include <vector>

namespace XmlWriter
{
namespace
{
/** Characters written as they are; the rest become references (as JUCE's writer does, so
    files keep their exact bytes). */
bool writtenAsIs (juce::juce_wchar c)
{
    // The c < 128 test must come first, because strchr narrows its argument to a char: 302 (0x12e)
    // would be taken for '.' (0x2e). Zero would match the string's terminator, but escape stops
    // before passing it.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
}

void escape (juce::MemoryOutputStream& out, const juce::String& text)
{
    for (auto t = text.getCharPointer();;)
    {
        // Reads a whole code point, so a character outside ASCII gives one reference, such as
        // "&#233;".
        const auto c = t.getAndAdvance();
        if (c == 0)
            break;
        if (writtenAsIs (c))
            out << (char) c;
        else if (c == '&')
            out << "&amp;";
        else if (c == '"')
            out << "&quot;";
        else if (c == '>')
            out << "&gt;";
        else if (c == '<')
            out << "&lt;";
        else
            out << "&#" << (int) c << ';';
    }
}
} // namespace

void appendEscaped (juce::MemoryOutputStream& out, const juce::String& text) { escape (out, text); }

namespace
{
void writeStartTag (juce::MemoryOutputStream& out, const juce::XmlElement& e, bool empty)
{
    out << '<' << e.getTagName();
    const int n = e.getNumAttributes();
    for (int i = 0; i < n; ++i)
    {
        out << ' ' << e.getAttributeName (i) << "=\"";
        appendEscaped (out, e.getAttributeValue (i));
        out << '"';
    }
    out << (empty ? "/>" : ">");
}
} // namespace

juce::String writeOneLine (const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    // Each open element with the child to write next.
    std::vector<std::pair<const juce::XmlElement*, const juce::XmlElement*>> open;

    auto begin = [&] (const juce::XmlElement& e)
    {
        if (e.isTextElement())
        {
            // Line breaks in text too become references: the text stays on one line.
            escape (out, e.getText());
            return;
        }
        // An element without children is finished by its start tag as "<a/>" and never enters the
        // stack.
        auto* first = e.getFirstChildElement();
        writeStartTag (out, e, first == nullptr);
        if (first != nullptr)
            open.emplace_back (&e, first);
    };

    begin (element);
    while (! open.empty())
    {
        auto& top = open.back();
        if (top.second == nullptr)
        {
            out << "</" << top.first->getTagName() << '>';
            open.pop_back();
            continue;
        }
        const auto* child = top.second;
        // Step to the sibling before calling begin, which may grow the vector and leave top
        // dangling.
        top.second = child->getNextElement();
        begin (*child);
    }
    return out.toUTF8();
}
} // namespace XmlWriter
