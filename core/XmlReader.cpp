/*
 * Builds a juce::XmlElement tree from UTF-8 bytes with an iterative parser. The entry point checks
 * the size, cuts the input at the first invalid byte and runs a Parser over the rest; the parser
 * moves one pointer forward and keeps the open elements on an explicit stack. Children wait in
 * vectors on that stack and are linked to their element only when it closes, so a failed parse
 * must still unwind the stack, through takeRoot or the destructor. Names are held as views into
 * the caller's bytes, which must outlive the Parser. A fault travels up as false, with its message
 * in error.
 */
#include "core/XmlReader.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace XmlReader
{
namespace
{
/** Length of the longest prefix that is valid UTF-8 without NUL characters, overlong forms
    or surrogates. */
size_t validUtf8Prefix (const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned c = s[i];
        if (c == 0)
            return i;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // The bytes 0x80 to 0xbf only continue a character, 0xc0 and 0xc1 could only start
        // overlong forms, and anything from 0xf5 up would pass 0x10ffff, so all of them end the
        // prefix.
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3, cp = c & 0x07;
        else
            return i;
        // The last byte of the character sits at i + extra, so that index must be below n. With n
        // = 3, i = 1 and extra = 2 the character is cut off, and the prefix ends before it at 1.
        if (i + (size_t) extra >= n)
            return i;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned d = s[i + (size_t) k];
            if ((d & 0xc0) != 0x80)
                return i;
            cp = (cp << 6) | (d & 0x3f);
        }
        // The lead byte alone cannot rule these out: e0 80 80 decodes to 0 (overlong), ed a0 80 to
        // 0xd800 (a surrogate) and f4 90 80 80 to 0x110000.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return i;
        i += (size_t) extra + 1;
    }
    return n;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Works on bytes: everything from 0x80 up counts, so a multi-byte character in a name is taken
// whole without being decoded.
bool isNameChar (char c)
{
    const auto u = (unsigned char) c;
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
           || u == ':' || u == '.' || u >= 0x80;
}

// Expects a code point that readReference has already checked, since surrogates and values above
// 0x10ffff would be encoded here without complaint. For example 0xe9 becomes c3 a9.
void appendUtf8 (std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += (char) cp;
    else if (cp < 0x800)
    {
        out += (char) (0xc0 | (cp >> 6));
        out += (char) (0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        out += (char) (0xe0 | (cp >> 12));
        out += (char) (0x80 | ((cp >> 6) & 0x3f));
        out += (char) (0x80 | (cp & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (cp >> 18));
        out += (char) (0x80 | ((cp >> 12) & 0x3f));
        out += (char) (0x80 | ((cp >> 6) & 0x3f));
        out += (char) (0x80 | (cp & 0x3f));
    }
}

juce::String toJuce (std::string_view s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// Meant for one run followed by takeRoot. The bytes need not end in a NUL, so p has to be compared
// with end before it is read.
class Parser
{
public:
    Parser (const char* d, size_t n, const Limits& l) : p (d), end (d + n), limits (l) {}

    /** Frees what a failed read left open (each open element owns its children once closed). */
    ~Parser()
    {
        // Closing the stack links the waiting children below root, which then frees the whole tree
        // as a member. After takeRoot the stack is already empty and nothing happens here.
        while (! open.empty())
            closeTop();
    }

    /** Reads the document; false with error set on the first fault. */
    bool run()
    {
        if (end - p >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
            p += 3;
        if (! skipProlog())
            return false;
        // skipProlog has left p on the '<' of the document element. If that element closes itself,
        // the stack stays empty and the loop below never runs.
        if (! readStartTag())
            return false;
        while (! open.empty())
        {
            if (p >= end)
                return fail ("the document ends inside an element");
            if (*p != '<')
            {
                if (! readText())
                    return false;
                continue;
            }
            // The order of these tests matters: "<!--" and "<![CDATA[" must come before "<!",
            // which matches both and ends the parse.
            if (startsWith ("</"))
            {
                if (! readEndTag())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("<!--", "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                const auto* close = find ("]]>");
                if (close == nullptr)
                    return fail ("unterminated CDATA section");
                // The content goes undecoded into the same buffer as ordinary text, so
                // "a<![CDATA[<b]]>c" ends up as the single text child "a<bc". Comments do not
                // flush the buffer either, so text on both sides of one is joined.
                text.append (p, (size_t) (close - p));
                p = close + 3;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("<?", "?>"))
                    return false;
            }
            else if (startsWith ("<!"))
                return fail ("declarations are not allowed inside elements");
            else
            {
                // Text read so far stands before the new element, so it has to enter the parent's
                // children first.
                flushText();
                if (! readStartTag())
                    return false;
            }
        }
        // Whatever follows the document element is ignored, as in every reader of these files.
        return true;
    }

    /** Closes the elements still open (salvage) and hands the tree over. */
    std::unique_ptr<juce::XmlElement> takeRoot()
    {
        // After a fault, pending text belongs to the innermost open element, so it is flushed
        // before the stack is unwound. The result is null when no start tag was completed.
        if (! open.empty())
        {
            flushText();
            while (! open.empty())
                closeTop();
        }
        return std::move (root);
    }

    juce::String error;

private:
    bool fail (const char* why)
    {
        error = why;
        return false;
    }

    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    // Searches to the end of the input, yet the total stays linear: a hit moves p past the match,
    // and a miss ends the parse.
    const char* find (const char* s) const
    {
        const std::string_view hay (p, (size_t) (end - p));
        const auto at = hay.find (s);
        return at == std::string_view::npos ? nullptr : p + at;
    }

    /** Skips a construct that starts with open and ends with close, in one forward step. */
    bool skipPast (const char* openText, const char* closeText)
    {
        // Stepping over the opening text first keeps its characters from serving as the close as
        // well: "<!-->" is still an open comment.
        p += std::strlen (openText);
        const auto* close = find (closeText);
        if (close == nullptr)
            return fail ("unterminated comment or processing instruction");
        p = close + std::strlen (closeText);
        return true;
    }

    void skipSpace()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    // Stops on the '<' of the document element without consuming it. An XML declaration is skipped
    // like any processing instruction, so an encoding named there has no effect.
    bool skipProlog()
    {
        for (;;)
        {
            skipSpace();
            if (p >= end)
                return fail ("no document element");
            if (startsWith ("<?"))
            {
                if (! skipPast ("<?", "?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("<!--", "-->"))
                    return false;
            }
            else if (startsWith ("<!"))
                return fail ("document type declarations are refused");
            else if (*p == '<')
                return true;
            else
                return fail ("text before the document element");
        }
    }

    bool readName (std::string_view& name)
    {
        const auto* start = p;
        while (p < end && isNameChar (*p))
            ++p;
        if (p == start)
            return fail ("a name is missing");
        name = std::string_view (start, (size_t) (p - start));
        // Tag and attribute names share one set for the whole document. The cap is tested only for
        // a name not seen before, so repeats cost nothing.
        if (names.count (name) == 0)
        {
            if ((int) names.size() >= limits.maxNames)
                return fail ("too many distinct names");
            names.insert (name);
        }
        return true;
    }

    /** Decodes an entity or character reference at p ("&...;") into out. */
    bool readReference (std::string& out)
    {
        // Twelve bytes, counted from the '&', hold the longest reference accepted: "&#x", eight
        // digits and ";". The bound also keeps a stray '&' from searching the rest of the input.
        const auto* semi = static_cast<const char*> (std::memchr (p, ';', (size_t) juce::jmin<ptrdiff_t> (end - p, 12)));
        if (semi == nullptr)
            return fail ("unterminated reference");
        const std::string_view ref (p + 1, (size_t) (semi - p - 1));
        p = semi + 1;
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#')
        {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const auto digits = ref.substr (hex ? 2 : 1);
            // Eight digits cannot overflow the 32-bit sum below: the largest values are 0xffffffff
            // in hex and 99999999 in decimal.
            if (digits.empty() || digits.size() > 8)
                return fail ("bad character reference");
            uint32_t cp = 0;
            for (const char c : digits)
            {
                int v;
                if (c >= '0' && c <= '9') v = c - '0';
                else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
                else return fail ("bad character reference");
                cp = cp * (hex ? 16u : 10u) + (uint32_t) v;
            }
            // References obey the same rule as raw bytes, so a NUL or a surrogate cannot enter the
            // text by this route.
            if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return fail ("bad character reference");
            appendUtf8 (out, cp);
        }
        else
            return fail ("unknown entity");
        return true;
    }

    // Expects p on the opening quote. That character alone closes the value, so the other kind of
    // quote is ordinary content.
    bool readAttributeValue (std::string& value)
    {
        const char quote = *p++;
        value.clear();
        for (;;)
        {
            if (p >= end)
                return fail ("unterminated attribute value");
            const char c = *p;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == '&')
            {
                if (! readReference (value))
                    return false;
                continue;
            }
            // Copies a whole run at once. The current byte is neither the quote nor '&', so the
            // run has at least one byte and the loop always advances.
            const auto* stop = p;
            while (stop < end && *stop != quote && *stop != '&')
                ++stop;
            value.append (p, (size_t) (stop - p));
            p = stop;
        }
    }

    // Expects p on '<'. The element is attached to the tree only after its whole tag has been
    // read, so a fault inside the tag drops it and leaves the tree as it was.
    bool readStartTag()
    {
        ++p; // '<'
        std::string_view tag;
        if (! readName (tag))
            return false;
        // The stack holds the ancestors of this element: with maxDepth = 64, level 64 is accepted
        // and level 65 refused, even if it closes itself.
        if ((int) open.size() >= limits.maxDepth)
            return fail ("elements nested too deeply");
        if (++elementCount > limits.maxElements)
            return fail ("too many elements");

        auto element = std::make_unique<juce::XmlElement> (toJuce (tag));
        attributeNames.clear();
        std::string value;
        for (;;)
        {
            // Remembered to see whether any white space was skipped: a="1"b="2" is refused, while
            // '/' and '>' may follow directly because they are tested first.
            const auto* before = p;
            skipSpace();
            if (p >= end)
                return fail ("the document ends inside a start tag");
            if (*p == '/' || *p == '>')
                break;
            if (p == before)
                return fail ("attributes must be separated by white space");
            std::string_view name;
            if (! readName (name))
                return false;
            skipSpace();
            if (p >= end || *p != '=')
                return fail ("'=' expected after an attribute name");
            ++p;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
                return fail ("a quoted attribute value is expected");
            if (! readAttributeValue (value))
                return false;
            // Must come before setAttribute, which would silently replace the earlier value.
            if (! attributeNames.insert (name).second)
                return fail ("an attribute appears twice");
            // JUCE's element walks its attribute list on every addition: the walks are counted
            // against a budget, so the time stays bounded however the attributes are spread.
            attributeWork += (int64_t) attributeNames.size();
            // The running sum makes an element with 170 attributes cost 1 + 2 + ... + 170 = 14535
            // units of work.
            if ((int) attributeNames.size() > limits.maxAttributesPerElement || ++attributeCount > limits.maxAttributes
                || attributeWork > limits.maxAttributeWork)
                return fail ("too many attributes");
            element->setAttribute (juce::Identifier (toJuce (name)), toJuce (value));
        }

        const bool empty = *p == '/';
        if (empty)
        {
            ++p;
            if (p >= end || *p != '>')
                return fail ("'>' expected");
        }
        ++p;

        // Ownership passes to root for the document element, otherwise to the parent's list of
        // waiting children. Nothing between the release and that handover may return early.
        auto* raw = element.release();
        if (open.empty())
            root.reset (raw);
        else
            open.back().children.push_back (raw);

        // A self-closing element has no content and never enters the stack.
        if (! empty)
            open.push_back ({ raw, tag, {} });
        return true;
    }

    // Relies on run calling it only while an element is open. It reads the name without readName
    // because a matching name was already counted at its start tag and any other fails.
    bool readEndTag()
    {
        p += 2;
        std::string_view tag;
        const auto* start = p;
        while (p < end && isNameChar (*p))
            ++p;
        tag = std::string_view (start, (size_t) (p - start));
        skipSpace();
        if (p >= end || *p != '>')
            return fail ("'>' expected after an end tag");
        ++p;
        if (tag != open.back().tag)
            return fail ("an end tag does not match its start tag");
        // Text after the last child still belongs to this element, so it is flushed before the
        // element leaves the stack.
        flushText();
        closeTop();
        return true;
    }

    // Appends to text without clearing it, so a run continues across CDATA sections and comments
    // until flushText.
    bool readText()
    {
        while (p < end && *p != '<')
        {
            if (*p == '&')
            {
                if (! readReference (text))
                    return false;
                continue;
            }
            const auto* stop = p;
            while (stop < end && *stop != '<' && *stop != '&')
                ++stop;
            text.append (p, (size_t) (stop - p));
            p = stop;
        }
        return true;
    }

    /** Adds the text gathered since the last element as one text child, unless it is only
        white space. */
    void flushText()
    {
        // Indentation between elements therefore leaves no child, while text with any other
        // character keeps its outer spaces: "<a> x </a>" holds " x ".
        bool blank = true;
        for (const char c : text)
            if (! isSpace (c))
            {
                blank = false;
                break;
            }
        if (! blank && ! open.empty())
        {
            open.back().children.push_back (juce::XmlElement::createTextElement (toJuce (text)));
        }
        text.clear();
    }

    /** Hands the element its children: prepended last to first, each in constant time (an
        append walks the whole list). */
    void closeTop()
    {
        auto& top = open.back();
        for (auto it = top.children.rbegin(); it != top.children.rend(); ++it)
            top.element->prependChildElement (*it);
        // Drops only the stack entry; the element itself stays with its parent's waiting children
        // or with root.
        open.pop_back();
    }

    struct OpenElement
    {
        // Not owned here: root or the parent entry's children holds it.
        juce::XmlElement* element;
        std::string_view tag;
        /** Owned until closeTop hands them over. */
        std::vector<juce::XmlElement*> children;
    };

    const char* p;
    const char* const end;
    const Limits& limits;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    // Both sets hold views into the input. names grows over the whole document; attributeNames
    // starts afresh with each start tag.
    std::unordered_set<std::string_view> names, attributeNames;
    int elementCount = 0, attributeCount = 0;
    int64_t attributeWork = 0;
    std::string text;
};
} // namespace

Result read (const char* data, size_t size, bool salvage, const Limits& limits)
{
    Result result;
    if (data == nullptr || size == 0)
    {
        result.error = "empty input";
        return result;
    }
    if (size > limits.maxBytes)
    {
        result.error = "the input is too large";
        if (! salvage)
            return result;
        // The error set above stays in place, because the document element may close before the
        // cut and parse without a fault.
        size = limits.maxBytes;
    }

    const auto valid = validUtf8Prefix (reinterpret_cast<const unsigned char*> (data), size);
    if (valid < size && ! salvage)
    {
        result.error = "the input is not UTF-8 text";
        return result;
    }

    Parser parser (data, valid, limits);
    const bool ok = parser.run();
    if (! ok && ! salvage)
    {
        result.error = parser.error;
        return result;
    }
    result.root = parser.takeRoot();
    // All three conditions are needed: bad bytes after the document element or an oversized input
    // leave ok true although part of the input was not read.
    result.complete = ok && valid == size && result.error.isEmpty();
    if (! ok)
        result.error = parser.error;
    else if (valid < size)
        result.error = "the input is not UTF-8 text";
    return result;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // The byte count excludes the terminating NUL; including it would end the valid prefix early
    // and make every text incomplete.
    const auto* utf8 = text.toRawUTF8();
    auto result = read (utf8, text.getNumBytesAsUTF8());
    return result.complete ? std::move (result.root) : nullptr;
}
} // namespace XmlReader
