// The XML reader and the one-line writer on their own: hostile inputs from the reports, the
// caps, what salvage keeps, and that the writer's text reads back into the same tree.

#include <gtest/gtest.h>
#include "tests/support/xml_fixtures.h"

#include "core/PreferencesText.h"
#include "core/PresetXml.h"
#include "core/XmlReader.h"
#include "core/XmlWriter.h"

#include <clocale>
#include <cstring>
#include <string>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
juce::String repeated (const juce::String& s, int n) { return juce::String::repeatedString (s, n); }

} // namespace

TEST (XmlReader, HostileInputsFromTheReportsEndAtOnce)
{
    struct Case
    {
        const char* label;
        juce::String text;
        const char* rootTag; // nullptr: refused
    };
    const Case cases[] = {
        { "recursive DTD entity", "<!DOCTYPE P [<!ENTITY a \"&xa;\">]><P a=\"&a;\"/>", nullptr },
        { "plain DTD", "<!DOCTYPE P><P/>", nullptr },
        { "unknown entity", "<P a=\"&a;\"/>", nullptr },
        { "processing instruction then text", "<P><?x?>t</P>", "P" },
        { "many processing instructions and texts", "<P>" + repeated ("<?x?>t", 20000) + "</P>", "P" },
        { "unterminated processing instruction", "<P><?x t</P>", nullptr },
        { "unterminated comment", "<P><!-- t</P>", nullptr },
        { "200000 open elements", repeated ("<a>", 200000), nullptr },
        { "200000 nested elements", repeated ("<a>", 200000) + repeated ("</a>", 200000), nullptr },
        { "10000 attributes", programWithAttributes (10000), nullptr },
        { "character reference zero", "<P>&#0;</P>", nullptr },
        { "character reference past Unicode", "<P>&#x110000;</P>", nullptr },
        { "mismatched end tag", "<P></Q>", nullptr },
        { "duplicate attribute", "<P a=\"1\" a=\"2\"/>", nullptr },
        { "text before the root", "t<P/>", nullptr },
    };
    for (const auto& c : cases)
    {
        auto root = PresetXml::parse (c.text);
        if (c.rootTag == nullptr)
            EXPECT_EQ (root, nullptr) << c.label;
        else
        {
            // The assertion ends the test on null, since the next line dereferences the root.
            ASSERT_NE (root, nullptr) << c.label;
            EXPECT_EQ (root->getTagName(), c.rootTag) << c.label;
        }
    }

    // The processing instruction is skipped and the text kept.
    auto p = PresetXml::parse ("<P><?x?>t</P>");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getAllSubText(), "t");
}

TEST (XmlReader, AcceptsWhatFilesWrittenElsewhereHold)
{
    // Before the root come a byte order mark, a declaration, a comment and a processing
    // instruction, and after it another comment. None of them may count as a second root or as
    // text.
    auto root = PresetXml::parse (juce::String::fromUTF8 (
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>\n<a x='1' y=\"<b>\">"
        "\n  <b/><!-- <d><e> -->\n  <![CDATA[<raw>]]>&lt;&#65;&#x42;\n</a><!-- after -->"));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("x"), "1");
    // Strict XML forbids a bare < inside an attribute value; this reader has to take it.
    EXPECT_EQ (root->getStringAttribute ("y"), "<b>");
    // The children are the element b and one text node. The white space before b makes no node of
    // its own, and the comment after b does not split the text.
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_TRUE (root->getChildElement (0)->hasTagName ("b"));
    // The text joins a line break and two spaces, the CDATA content <raw>, then &lt; as <, &#65;
    // as A, &#x42; as B, and the last line break.
    EXPECT_EQ (root->getChildElement (1)->getText(), "\n  <raw><AB\n");
}

TEST (XmlReader, CapsOnDepthAttributesAndSize)
{
    // A depth of 64 elements is the last one accepted; 65 is refused.
    EXPECT_NE (PresetXml::parse (repeated ("<a>", 64) + repeated ("</a>", 64)), nullptr);
    EXPECT_EQ (PresetXml::parse (repeated ("<a>", 65) + repeated ("</a>", 65)), nullptr);

    auto program = PresetXml::parse (programWithAttributes (1000));
    ASSERT_NE (program, nullptr);
    const PresetXml::AttributeIndex index (*PresetXml::findChild (*program, "parameters"));
    // Steps of 97 sample eleven names from 0 to 970 across the whole index.
    for (int i = 0; i < 1000; i += 97)
    {
        const auto* v = index.find ("A" + juce::String (i));
        ASSERT_NE (v, nullptr) << i;
        EXPECT_EQ (*v, "0.5");
    }
    EXPECT_EQ (index.find ("a1000"), nullptr);

    // The value alone fills 16 MiB and the markup around it adds 9 bytes, so the text is just
    // above that size.
    const auto big = "<P a=\"" + repeated ("x", 16 * 1024 * 1024) + "\"/>";
    EXPECT_EQ (PresetXml::parse (big), nullptr);
}

TEST (XmlReader, InvalidUtf8IsRefusedAndSalvageKeepsWhatCameBefore)
{
    // The byte 0xff cannot occur in valid UTF-8. The reads below pass sizeof minus 1 to leave out
    // the terminating zero.
    const char bad[] = "<P><a/>\xff<b/></P>";
    EXPECT_EQ (XmlReader::read (bad, sizeof (bad) - 1).root, nullptr);

    const auto salvaged = XmlReader::read (bad, sizeof (bad) - 1, true);
    EXPECT_FALSE (salvaged.complete);
    ASSERT_NE (salvaged.root, nullptr);
    // Only <a/> stands before the bad byte. The <b/> after it is well formed but is not picked up,
    // as salvage does not resume past an error.
    EXPECT_EQ (salvaged.root->getNumChildElements(), 1);

    // The text breaks off inside the third element. The elements a and b are complete and kept; c,
    // with its attribute unfinished, is dropped.
    const juce::String truncated ("<P><a x=\"1\"/><b y=\"2\"/><c z=");
    const auto part = XmlReader::read (truncated.toRawUTF8(), truncated.getNumBytesAsUTF8(), true);
    EXPECT_FALSE (part.complete);
    ASSERT_NE (part.root, nullptr);
    EXPECT_EQ (part.root->getNumChildElements(), 2);
    EXPECT_FALSE (part.error.isEmpty());
}

TEST (XmlWriter, WritesOneLineThatReadsBackIntoTheSameTree)
{
    const juce::String texts[] = {
        // an element with long attributes after a text node
        "<P>t<Q a=\"" + repeated ("a", 70) + "\" b=\"c\"/>u</P>",
        "<P a=\"&quot;&amp;&lt;&gt;&apos;&#9;&#10;&#13;\">x &amp; y\n z &#233;</P>",
        juce::String::fromUTF8 ("<P><Q/><R><S t=\"\xc3\xa9\xe2\x82\xac\"/></R></P>"),
    };
    for (const auto& text : texts)
    {
        auto tree = PresetXml::parse (text);
        ASSERT_NE (tree, nullptr) << text;
        const auto line = PresetXml::toOneLine (*tree);
        // The second text holds line breaks in an attribute and in its content, so the writer has
        // to escape them to stay on one line.
        EXPECT_FALSE (line.containsChar ('\n') || line.containsChar ('\r')) << line;
        auto again = PresetXml::parse (line);
        ASSERT_NE (again, nullptr) << line;
        // With false, JUCE's comparison also requires the attributes to be in the same order.
        EXPECT_TRUE (again->isEquivalentTo (tree.get(), false)) << line;
        // Writing the re-read tree must give the same line again, so repeated saving does not
        // change a file.
        EXPECT_EQ (PresetXml::toOneLine (*again), line);
    }
}

TEST (XmlWriter, FactoryResourcesReadAndWriteBackByteForByte)
{
    const juce::File resources (juce::String (TARVO2_SOURCE_DIR) + "/resources");
    for (const char* name : { "default.xml", "grain.xml", "voice.xml", "tracking.xml" })
    {
        const auto text = resources.getChildFile (name).loadFileAsString();
        auto tree = PresetXml::parse (text);
        ASSERT_NE (tree, nullptr) << name;
        // The files must already be in the writer's own one-line form. A hand edit that adds a
        // line break or other spacing fails here even if the XML is valid.
        EXPECT_EQ (PresetXml::toOneLine (*tree), text) << name;
    }
}

TEST (PreferencesText, ValuesAndXmlValuesRoundTrip)
{
    juce::StringPairArray values (true);
    values.set ("Author", "Some \"One\" & <Co>\nline two");
    values.set ("AudioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\"/>");
    // An empty value must come back as a present key, not vanish.
    values.set ("Empty", "");
    // The trailing space makes this more than an element. Stored as a nested element it would lose
    // the space, and the comparison at the end would fail.
    values.set ("NotQuiteXml", "<a/> ");
    const auto text = PreferencesText::write (values);
    EXPECT_TRUE (text.contains ("<VALUE name=\"AudioSetup\"><DEVICESETUP "));
    const auto back = PreferencesText::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (back.readable);
    EXPECT_EQ (back.values, values);
}

#if defined(__unix__)
namespace
{
/** Bytes placed at the very end of a readable page, with an unreadable page after them: a
    read past the last byte faults at once instead of passing unseen. */
class BytesBeforeAGuardPage
{
public:
    explicit BytesBeforeAGuardPage (const std::string& bytes)
    {
        page = (size_t) sysconf (_SC_PAGESIZE);
        memory = mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The ASSERT macros return from the function and cannot be used in a constructor, so these
        // checks are EXPECTs.
        EXPECT_NE (memory, MAP_FAILED);
        EXPECT_EQ (mprotect (static_cast<char*> (memory) + page, page, PROT_NONE), 0);
        // The last byte sits directly before the unreadable page. With a page of 4096 bytes and 5
        // bytes of data, the data starts at offset 4091. The data must fit in one page.
        auto* at = static_cast<char*> (memory) + page - bytes.size();
        std::memcpy (at, bytes.data(), bytes.size());
        start = at;
        size = bytes.size();
    }
    ~BytesBeforeAGuardPage() { munmap (memory, 2 * page); }

    const char* start = nullptr;
    size_t size = 0;

private:
    void* memory = nullptr;
    size_t page = 0;
};

std::string chunkAround (const std::string& text)
{
    std::string chunk = "VC2!";
    const auto n = (uint32_t) text.size();
    // The length is written lowest byte first, whatever the machine's own byte order: a text of 20
    // bytes gives 20, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        chunk += (char) (n >> (8 * i));
    return chunk + text;
}
} // namespace

TEST (XmlReader, ByteOrderMarksAloneOrBeforeTextAreNeverReadPast)
{
    const struct
    {
        const char* label;
        std::string bytes;
        const char* text; // what the reader makes of them; null for nothing
    } cases[] = {
        { "only a mark", "\xef\xbb\xbf", nullptr },
        { "a mark and the chunk's zero bytes", std::string ("\xef\xbb\xbf\0\0", 5), nullptr },
        { "a mark before a program", "\xef\xbb\xbf<P a=\"1\"/>", "<P a=\"1\"/>" },
        { "two marks before a program", "\xef\xbb\xbf\xef\xbb\xbf<P/>", "\xef\xbb\xbf<P/>" },
        { "a cut mark", "\xef\xbb", nullptr },
    };
    // Of two marks only the first is removed from the text.
    for (const auto& c : cases)
    {
        {
            const BytesBeforeAGuardPage file (c.bytes);
            const auto text = PresetXml::textOfBytes (file.start, file.size);
            EXPECT_EQ (text, c.text != nullptr ? juce::String::fromUTF8 (c.text) : juce::String()) << c.label;
        }
        {
            // The chunk gets guarded memory of its own, so reading past its end faults as well.
            const BytesBeforeAGuardPage chunk (chunkAround (c.bytes));
            const auto root = PresetXml::readStateChunk (chunk.start, chunk.size);
            // A root is expected exactly where there is text. In the case of two marks the second
            // is still in the text, and a root must come out all the same.
            EXPECT_EQ (root != nullptr, c.text != nullptr) << c.label;
        }
    }
}
#endif

TEST (PresetNumbers, ReadLikeTheFormatAlwaysDidWithExponentsOfAnyLength)
{
    // A number is read up to the first character that does not fit, so "0.5e+" gives 0.5, while
    // text that does not begin with a number gives 0. The long exponent full of zeros is just 1,
    // so 5 becomes 50.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        { "0.5", 0.5 },
        { "0.300000012", 0.300000012 },
        { "1.00000001e-07", 1.00000001e-07 },
        { "   0.25", 0.25 },
        { "\t\n0.75", 0.75 },
        { "+0.125", 0.125 },
        { "-0.5", -0.5 },
        { ".5", 0.5 },
        { "1.", 1.0 },
        { "1E-1", 0.1 },
        { "0.5abc", 0.5 },
        { "0.5e", 0.5 },
        { "0.5e+", 0.5 },
        { "0,5", 0.0 },
        { "5e00000000000000000000000000001", 50.0 },
        // Exponents past what an int holds: overflow is not finite, which reads as 0;
        // underflow is 0 itself.
        { "0.5e4294967297", 0.0 },
        { "0.5e99999999999999999999", 0.0 },
        { "0.5e-4294967297", 0.0 },
        { "1e400", 0.0 },
        { "nan", 0.0 },
        { "-inf", 0.0 },
        { "infinity", 0.0 },
        { "+-1", 0.0 },
        { "-+1", 0.0 },
        { "- 1", 0.0 },
        { "0x10", 0.0 },
        { "", 0.0 },
        { "abc", 0.0 },
    };

    // The name is copied because later setlocale calls may overwrite the string this one returns.
    const std::string saved = std::setlocale (LC_ALL, nullptr);
    // German and French use a decimal comma. In them too "0.5" must give 0.5 and "0,5" must stop
    // at the comma and give 0.
    for (const char* locale : { "C", "de_DE.UTF-8", "fr_FR.UTF-8" })
    {
        // A locale that is not installed gives null and is skipped, so such a machine tests fewer
        // locales without failing.
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;
        for (const auto& c : cases)
            EXPECT_EQ (PresetXml::parseNumber (c.text), c.value) << "\"" << c.text << "\" in " << locale;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale (LC_ALL, saved.c_str());
}
