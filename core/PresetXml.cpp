/*
 * Turns preset bytes and text into XML elements and back, and supplies the lookups and number
 * conversions used on them. Raw bytes pass through textOfBytes, or through readStateChunk when
 * they carry the host header; the resulting text goes to parse, which hands it to XmlReader.
 * Refused input comes back as null, empty text, false or 0, so callers must test the result. The
 * functions share no state; the sorted copy of attributes lives inside each AttributeIndex.
 */
#include "core/PresetXml.h"

#include "core/XmlReader.h"
#include "core/XmlWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace PresetXml
{
bool isOwnApplicationName (const juce::String& application)
{
    return application.equalsIgnoreCase ("Tarvo2") || application.equalsIgnoreCase ("Tarvo");
}

juce::String toOneLine (const juce::XmlElement& element) { return XmlWriter::writeOneLine (element); }

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // The size is tested before the reader sees the text: exactly 16 MiB (16777216 bytes) still
    // passes, one byte more does not.
    if (text.isEmpty() || (int64_t) text.getNumBytesAsUTF8() > kMaxTextBytes)
        return {};
    return XmlReader::parse (text);
}

juce::String textOfBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || (int64_t) size > kMaxTextBytes)
        return {};
    const auto* b = static_cast<const uint8_t*> (data);
    // This test comes before the zeros are trimmed: in little-endian UTF-16 a final '>' is the
    // bytes 3E 00, and cutting that zero would split the character.
    const bool utf16 = size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
    if (utf16)
        return juce::String::createStringFromData (data, (int) size);
    // A trailing zero byte (the host chunk's terminator) is not part of the text.
    while (size > 0 && b[size - 1] == 0)
        --size;
    // Nor is a leading byte-order mark; dropped here because JUCE's string-from-data, handed
    // only a mark, reads the byte after it.
    if (size >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf)
    {
        b += 3;
        size -= 3;
    }
    // JUCE strings are zero-terminated, so a zero left inside could not be kept as text; such data
    // is refused as binary.
    if (size == 0 || std::memchr (b, 0, size) != nullptr)
        return {};
    const auto* text = reinterpret_cast<const char*> (b);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return {};
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + size));
}

std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, size_t size)
{
    if (data == nullptr || size < 8)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data);
    // Builds the little-endian word byte by byte, so the result depends neither on the machine's
    // byte order nor on the alignment of the data.
    const auto word = [bytes] (size_t at)
    {
        return (uint32_t) bytes[at] | ((uint32_t) bytes[at + 1] << 8) | ((uint32_t) bytes[at + 2] << 16)
               | ((uint32_t) bytes[at + 3] << 24);
    };
    if (word (0) != kStateChunkMagic)
        return {};
    // Read as signed, so a length with the top bit set turns negative and is refused along with
    // zero.
    const int64_t length = (int32_t) word (4);
    if (length <= 0)
        return {};
    // The smaller length wins: a 108-byte chunk that claims 200 bytes of text is read for 100.
    // With a size of exactly 8 nothing is available, and the empty text parses to null.
    const int64_t available = (int64_t) size - 8;
    return parse (textOfBytes (bytes + 8, (size_t) juce::jmin (length, available)));
}

bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// Searches direct children only; the child returned still belongs to the element.
juce::XmlElement* findChild (const juce::XmlElement& element, const juce::String& tag)
{
    for (auto* child : element.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

int findAttribute (const juce::XmlElement& element, const juce::String& name)
{
    // Reads the attributes by index along the element's list: quadratic in their number, which
    // the reader caps; a program's parameters are read through AttributeIndex instead.
    const int n = element.getNumAttributes();
    for (int i = 0; i < n; ++i)
        if (element.getAttributeName (i).equalsIgnoreCase (name))
            return i;
    return -1;
}

// An absent attribute and one stored empty look the same here; findAttribute tells them apart.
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

// Binary search with the key folded as the constructor folded the names. lower_bound stops at the
// first of equal names, so with Gain="1" ahead of gain="2" the result is 1, the same choice
// findAttribute makes. The pointer refers into this index and is valid only as long as the index
// is.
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
    // The reader files have always relied on: leading white space, one optional sign, then a
    // decimal number with an optional exponent; what follows it is ignored. std::from_chars
    // reads the number without the locale and copes with exponents of any length.
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    const char* first = p.getAddress();
    const char* const last = first + std::strlen (first);
    bool negative = false;
    // The sign is taken by hand because from_chars accepts a minus but not a plus.
    if (first != last && (*first == '-' || *first == '+'))
    {
        negative = *first == '-';
        ++first;
    }
    // Without this test from_chars would take the second sign of "--5" itself, and the negation
    // below would give 5.
    if (first == last || *first == '-' || *first == '+')
        return 0.0;
    double v = 0.0;
    const auto r = std::from_chars (first, last, v, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", which the finite test turns into 0; 1e999 is out of
    // range and gives 0 as well.
    if (r.ec != std::errc() || ! std::isfinite (v))
        return 0.0;
    return negative ? -v : v;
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
        // Past the int range the value is pinned at 2147483648, and each further digit pins it
        // again, so v cannot overflow. "99999999999" ends as 2147483647, and with a minus as
        // -2147483648.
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
    // Empty slots are written too, since the reader takes the slot number from a link's position.
    // The array must hold all 128 entries.
    for (int i = 0; i < kNumProgramChangeSlots; ++i)
    {
        auto* link = linksElement->createNewChildElement ("Link");
        link->setAttribute ("Name", links[i].name);
        link->setAttribute ("Url", links[i].url);
    }
    return list;
}

bool readProgramChangeLinks (const juce::XmlElement& list, ProgramChangeLink* links)
{
    // Both tests stand before the first write; that order keeps the slots untouched on failure.
    if (! isOwnApplicationName (getAttribute (list, "Application")))
        return false;
    const auto* linksElement = findChild (list, "Links");
    if (linksElement == nullptr)
        return false;
    int i = 0;
    for (auto* child : linksElement->getChildIterator())
    {
        if (i >= kNumProgramChangeSlots)
            break;
        // Text between the elements must not use up a slot number.
        if (child->isTextElement())
            continue;
        // A child without one of these attributes empties that field of its slot.
        links[i].name = getAttribute (*child, "Name");
        links[i].url = getAttribute (*child, "Url");
        ++i;
    }
    return true;
}

// An element a with the single attribute b="c" counts 1 + 3 for the tag and 1 + 1 + 4 for the
// attribute, 10 bytes. Closing tags are left out, so with children the sum stays a lower bound.
size_t leastTextBytes (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return element.getText().getNumBytesAsUTF8();
    // "<tag", the attributes as ' name="value"', then at least "/>".
    size_t bytes = element.getTagName().getNumBytesAsUTF8() + 3;
    const int n = element.getNumAttributes();
    for (int i = 0; i < n; ++i)
        bytes += element.getAttributeName (i).getNumBytesAsUTF8() + element.getAttributeValue (i).getNumBytesAsUTF8() + 4;
    for (auto* child : element.getChildIterator())
        bytes += leastTextBytes (*child);
    return bytes;
}

const juce::XmlElement* getBankChild (const juce::XmlElement* bank, int n)
{
    if (bank == nullptr || n < 1)
        return nullptr;
    // The tag is compared exactly here, unlike in the lookups above, which ignore case.
    if (bank->getTagName() != "Bank" && bank->getTagName() != "Partsets")
        return nullptr;
    // JUCE returns null for an index past the last child, so an n that is too large needs no test
    // of its own.
    return bank->getChildElement (n - 1);
}

juce::String getBankChildXml (const juce::XmlElement* bank, int n)
{
    if (const auto* child = getBankChild (bank, n))
        return toOneLine (*child);
    return {};
}

juce::String getBankProgramXml (const juce::String& bankText, int n)
{
    // A failed parse gives null, which getBankChild accepts, so the result is empty. The whole
    // bank is parsed on each call; a loop over programs does better to parse once and use
    // getBankChildXml.
    auto bank = parse (bankText);
    return getBankChildXml (bank.get(), n);
}
} // namespace PresetXml
