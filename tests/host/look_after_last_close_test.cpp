// The editor's look across the whole life of the plug-in in one host process: an instance made
// and its editor opened, every instance closed (JUCE shuts down and deletes its shut-down objects),
// then a new instance made, as a host that keeps the library loaded and opens another project
// does. The new editor must be drawn as the first was, with the preferences' font size.

#include "editor_host.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
/** Adds a key to the per-user preferences file for the life of the object, then puts the file
    back as it was. */
class PreferenceForTheTest
{
public:
    PreferenceForTheTest (const std::string& name, const std::string& value)
    {
        const char* home = std::getenv ("HOME");
        path = std::string (home != nullptr ? home : ".") + "/.Vesker/Tarvo2.xml";
        std::ifstream in (path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        original = text.str();
        auto changed = original;
        const auto end = changed.find ("</PROPERTIES>");
        if (end != std::string::npos)
            changed.insert (end, "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n");
        std::ofstream (path, std::ios::binary | std::ios::trunc) << changed;
    }

    ~PreferenceForTheTest() { std::ofstream (path, std::ios::binary | std::ios::trunc) << original; }

private:
    std::string path, original;
};

/** Makes an instance, opens its editor, takes its picture, and closes both. */
Screenshot editorOfANewInstance()
{
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    EXPECT_NE (effect, nullptr) << error;
    if (effect == nullptr)
        return {};
    Screenshot shot;
    {
        EditorWindow window (effect);
        EXPECT_TRUE (window.open());
        shot = window.capture();
        window.close();
    }
    closePlugin (effect);
    return shot;
}
} // namespace

TEST (EditorLookInHost, AnInstanceMadeAfterEveryInstanceWasClosedLooksLikeTheFirst)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    // Not the toolkit's usual 12: a default look would draw the texts smaller.
    const PreferenceForTheTest fontSize ("DefaultFontSize", "15");

    const auto first = editorOfANewInstance();
    ASSERT_FALSE (first.empty());
    // Every instance is closed now: JUCE has shut down and deleted its shut-down objects.
    const auto second = editorOfANewInstance();
    ASSERT_FALSE (second.empty());
    first.savePng (::testing::TempDir() + "look_first_editor.png");
    second.savePng (::testing::TempDir() + "look_second_editor.png");

    ASSERT_EQ (second.width, first.width);
    ASSERT_EQ (second.height, first.height);
    // A few pixels of anti-aliased text may round differently; another look changes thousands.
    EXPECT_LE (second.countDifferences (first, 16), 50)
        << "the second editor (" << ::testing::TempDir() << "look_second_editor.png) is not drawn as the first";
}
