// The XML reader and the one-line writer on their own: hostile inputs from the reports, the
// caps, what salvage keeps, and that the writer's text reads back into the same tree.

#include <gtest/gtest.h>
#include "tests/support/xml_fixtures.h"

#include "core/PreferencesText.h"
#include "core/PresetXml.h"
#include "core/XmlReader.h"
#include "core/XmlWriter.h"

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
    auto root = PresetXml::parse (juce::String::fromUTF8 (
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>\n<a x='1' y=\"<b>\">"
        "\n  <b/><!-- <d><e> -->\n  <![CDATA[<raw>]]>&lt;&#65;&#x42;\n</a><!-- after -->"));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("x"), "1");
    EXPECT_EQ (root->getStringAttribute ("y"), "<b>");
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_TRUE (root->getChildElement (0)->hasTagName ("b"));
    EXPECT_EQ (root->getChildElement (1)->getText(), "\n  <raw><AB\n");
}

TEST (XmlReader, CapsOnDepthAttributesAndSize)
{
    EXPECT_NE (PresetXml::parse (repeated ("<a>", 64) + repeated ("</a>", 64)), nullptr);
    EXPECT_EQ (PresetXml::parse (repeated ("<a>", 65) + repeated ("</a>", 65)), nullptr);

    auto program = PresetXml::parse (programWithAttributes (1000));
    ASSERT_NE (program, nullptr);
    const PresetXml::AttributeIndex index (*PresetXml::findChild (*program, "parameters"));
    for (int i = 0; i < 1000; i += 97)
    {
        const auto* v = index.find ("A" + juce::String (i));
        ASSERT_NE (v, nullptr) << i;
        EXPECT_EQ (*v, "0.5");
    }
    EXPECT_EQ (index.find ("a1000"), nullptr);

    const auto big = "<P a=\"" + repeated ("x", 16 * 1024 * 1024) + "\"/>";
    EXPECT_EQ (PresetXml::parse (big), nullptr);
}

TEST (XmlReader, InvalidUtf8IsRefusedAndSalvageKeepsWhatCameBefore)
{
    const char bad[] = "<P><a/>\xff<b/></P>";
    EXPECT_EQ (XmlReader::read (bad, sizeof (bad) - 1).root, nullptr);

    const auto salvaged = XmlReader::read (bad, sizeof (bad) - 1, true);
    EXPECT_FALSE (salvaged.complete);
    ASSERT_NE (salvaged.root, nullptr);
    EXPECT_EQ (salvaged.root->getNumChildElements(), 1);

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
        // an element after a text node with long attributes (crashed the old writer)
        "<P>t<Q a=\"" + repeated ("a", 70) + "\" b=\"c\"/>u</P>",
        "<P a=\"&quot;&amp;&lt;&gt;&apos;&#9;&#10;&#13;\">x &amp; y\n z &#233;</P>",
        juce::String::fromUTF8 ("<P><Q/><R><S t=\"\xc3\xa9\xe2\x82\xac\"/></R></P>"),
    };
    for (const auto& text : texts)
    {
        auto tree = PresetXml::parse (text);
        ASSERT_NE (tree, nullptr) << text;
        const auto line = PresetXml::toOneLine (*tree);
        EXPECT_FALSE (line.containsChar ('\n') || line.containsChar ('\r')) << line;
        auto again = PresetXml::parse (line);
        ASSERT_NE (again, nullptr) << line;
        EXPECT_TRUE (again->isEquivalentTo (tree.get(), false)) << line;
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
        EXPECT_EQ (PresetXml::toOneLine (*tree), text) << name;
    }
}

TEST (PreferencesText, ValuesAndXmlValuesRoundTrip)
{
    juce::StringPairArray values (true);
    values.set ("Author", "Some \"One\" & <Co>\nline two");
    values.set ("AudioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\"/>");
    values.set ("Empty", "");
    values.set ("NotQuiteXml", "<a/> ");
    const auto text = PreferencesText::write (values);
    EXPECT_TRUE (text.contains ("<VALUE name=\"AudioSetup\"><DEVICESETUP "));
    const auto back = PreferencesText::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (back.readable);
    EXPECT_EQ (back.values, values);
}
