// The preset browser as a user meets it in a host: a click on the program name docks the
// browser over the editor, a folder and a preset picked with the pointer load at once (read
// back through the host, whose display of the program name follows), Return keeps the pick
// and Escape puts the program back, and the search field finds the factory pad.

#include "display_notices.h"
#include "editor_host.h"
#include "picture_checks.h"
#include "processor/ParameterTable.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::testhost;

namespace
{
// Where the editor's frame puts the program name, and where the docked browser puts its
// parts (the browser sits at (0, 28), 780 x 465; its tree at (10, 30) and list at (271, 30)).
constexpr int kProgramNameX = 150, kProgramNameY = 14;
constexpr int kTreeX = 40, kRowsTop = 28 + 30, kTreeRow = 16, kTreeLeft = 10, kTreeWidth = 250;
constexpr int kListX = 28 + 271 + 40, kListRow = 18;
constexpr int kSearchX = 780 - 190 + 40, kSearchY = 28 + 9 + 10;
// A point of the browser's own background, left of its tree.
constexpr int kPanelX = 7, kPanelY = 28 + 200;
const Rgb kPanelColour { 0x48, 0x48, 0x48 };

void writeText (const std::string& path, const std::string& text)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    f << text;
}

std::string program (const std::string& name, const std::string& volume)
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name
           + "\" Author=\"\" Notes=\"\" Tags=\"\"><Parameters OutputVolume=\"" + volume + "\"/></Program>";
}

class BrowserInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (XConnection::available()) << "no X display";
        // The user library of the test's home (made by the host tests' environment).
        const char* home = std::getenv ("HOME");
        ASSERT_NE (home, nullptr);
        const std::string presets = std::string (home) + "/lib/Tarvo2/Presets";
        mkdir ((presets + "/Live").c_str(), 0755);
        writeText (presets + "/Live/Kick.xml", program ("Kick", "0.25"));
        writeText (presets + "/Live/Snare.xml", program ("Snare", "0.75"));

        std::string error;
        effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, DisplayNotices::callback, 44100.0f, 512, error);
        ASSERT_NE (effect, nullptr) << error;
        window = std::make_unique<EditorWindow> (effect);
        ASSERT_TRUE (window->open());
        window->capture();
        DisplayNotices::follow (effect);
    }

    void TearDown() override
    {
        window = nullptr;
        tarvo2::hostkit::closePlugin (effect);
    }

    std::string programName() { return tarvo2::hostkit::dispatchText (effect, effGetProgramName); }
    float volume() { return effect->getParameter (effect, ParameterIndex::OutputVolume); }

    bool browserShown() { return window->grab().at (kPanelX, kPanelY).distance (kPanelColour) <= 2; }

    /** Waits until the condition holds (at most timeoutMs); true when it did. */
    template <typename Condition>
    static bool waitFor (Condition condition, int timeoutMs = 5000)
    {
        return eventually (condition, timeoutMs);
    }

    /** effEditKeyDown and effEditKeyUp with VST 2.4's virtual keys: whether the editor took the key. */
    static constexpr int kSpace = 7;
    bool keyDown (int character, int virtualKey)
    {
        constexpr int kKeyDown = 59;
        return effect->dispatcher (effect, kKeyDown, character, virtualKey, nullptr, 0.0f) == 1;
    }
    bool keyUp (int character, int virtualKey)
    {
        constexpr int kKeyUp = 60;
        return effect->dispatcher (effect, kKeyUp, character, virtualKey, nullptr, 0.0f) == 1;
    }

    /** Whether a text field has the keyboard focus: the editor takes the space bar only then
        (it types a space into the field). */
    bool fieldTakesKeys()
    {
        if (! keyDown (0, kSpace))
            return false;
        keyUp (0, kSpace);
        return true;
    }

    /** A click on the search field, then "pad" typed over its text once it has the focus and
        Return; true when the first row found then loads the factory pad. */
    bool searchPadTypedWith (const std::function<void()>& typePad)
    {
        window->click (kSearchX, kSearchY);
        if (! waitFor ([this] { return fieldTakesKeys(); }, 1000))
            return false;
        window->key ("ctrl+a");
        typePad();
        return firstRowLoads ("XY Stutter Pad");
    }

    /** How many pixels of tree row `row` differ between the picture now and `before`. */
    int treeRowChanges (const Screenshot& before, int row)
    {
        return changedPixels (window->grab(), before, kTreeLeft, kRowsTop + row * kTreeRow, kTreeWidth, kTreeRow);
    }

    /** A click on the program name, and the docked browser showing. */
    void openBrowser()
    {
        window->click (kProgramNameX, kProgramNameY);
        ASSERT_TRUE (waitFor ([this] { return browserShown(); })) << "no browser after a click on the program name";
    }

    /** Opens the User node (the second top node) with a double-click and picks its folder "Live". */
    void pickLiveFolder()
    {
        window->click (kTreeX, kRowsTop + kTreeRow + kTreeRow / 2);
        // Longer than the double-click interval (400 ms): the double-click below must not count
        // this click as its first. Time by design, not a wait for the click.
        EditorWindow::settle (700);
        const auto closed = window->capture();
        window->doubleClick (kTreeX, kRowsTop + kTreeRow + kTreeRow / 2);
        // Below User: its folders ("Live" is the only one), then Categories.
        EXPECT_TRUE (waitFor ([&] { return treeRowChanges (closed, 2) > 20; })) << "the User node did not open";
        const auto open = window->capture();
        window->click (kTreeX + 20, kRowsTop + 2 * kTreeRow + kTreeRow / 2);
        EXPECT_TRUE (waitFor ([&] { return treeRowChanges (open, 2) > 20; })) << "the folder Live was not picked";
    }

    void clickRow (int row) { window->click (kListX, kRowsTop + row * kListRow + kListRow / 2); }

    /** Clicks the first found row until it loads the named program (results may come late). */
    bool firstRowLoads (const std::string& name)
    {
        return waitFor (
            [&] {
                clickRow (0);
                return waitFor ([&] { return programName() == name; }, 400);
            },
            2000);
    }

    AEffect* effect = nullptr;
    std::unique_ptr<EditorWindow> window;
};
} // namespace

TEST_F (BrowserInHost, ClickOnTheProgramNameThenAFolderAndAPresetLoadsIt)
{
    const auto startName = programName();
    openBrowser();
    pickLiveFolder();

    // The folder's presets may be listed a moment after it is picked.
    ASSERT_TRUE (firstRowLoads ("Kick")) << programName();
    // The host is told, and shows the preset's name as its program's.
    EXPECT_TRUE (waitFor ([] { return DisplayNotices::nameShown() == "Kick"; }))
        << "the host shows \"" << DisplayNotices::nameShown() << "\"";
    const float kickVolume = volume();
    clickRow (1);
    ASSERT_TRUE (waitFor ([this] { return programName() == "Snare"; })) << programName();
    window->capture().savePng (::testing::TempDir() + "preset_browser_docked.png");
    EXPECT_NE (volume(), kickVolume);
    const float snareVolume = volume();

    // Return in the list keeps the pick and closes the browser.
    window->key ("Return");
    EXPECT_TRUE (waitFor ([this] { return ! browserShown(); }));
    EXPECT_EQ (programName(), "Snare");

    // Picking another and pressing Escape puts the program back.
    openBrowser();
    clickRow (0);
    ASSERT_TRUE (waitFor ([this] { return programName() == "Kick"; })) << programName();
    window->key ("Escape");
    EXPECT_TRUE (waitFor ([this] { return ! browserShown(); }));
    EXPECT_TRUE (waitFor ([this] { return programName() == "Snare"; })) << programName();
    EXPECT_EQ (volume(), snareVolume);
    EXPECT_NE (startName, "Snare");
}

TEST_F (BrowserInHost, SearchingPadFindsTheFactoryPad)
{
    openBrowser();
    // A loaded machine may take the keys before the field has the focus, or list the results
    // late: the user would simply type again and click again.
    const bool loaded = waitFor (
        [this] {
            return searchPadTypedWith ([this] {
                window->type ("pad");
                window->key ("Return");
            });
        },
        15000);
    EXPECT_TRUE (loaded) << programName();
    window->key ("Escape");
    EXPECT_TRUE (waitFor ([this] { return ! browserShown(); }));
}

TEST_F (BrowserInHost, KeysSentThroughThePluginInterfaceTypeIntoTheFieldAndLeaveTheHostItsSpaceBar)
{
    // VST 2.4's virtual keys: return 4, shift 54 (and space, kSpace).
    constexpr int kReturn = 4, kShift = 54;
    const auto down = [this] (int character, int virtualKey) { return keyDown (character, virtualKey) ? 1 : 0; };
    const auto up = [this] (int character, int virtualKey) { return keyUp (character, virtualKey) ? 1 : 0; };

    // No text field has the keyboard focus: the space bar stays the host's (its transport).
    EXPECT_EQ (down (0, kSpace), 0);
    EXPECT_EQ (up (0, kSpace), 1);
    openBrowser();
    EXPECT_EQ (down (0, kSpace), 0);

    // "Pad" typed into the search field through the host, the capital with the shift key held.
    const bool loaded = waitFor (
        [&] {
            return searchPadTypedWith ([&] {
                EXPECT_EQ (down (0, kShift), 1);
                EXPECT_EQ (down ('p', 0), 1);
                EXPECT_EQ (up ('p', 0), 1);
                EXPECT_EQ (up (0, kShift), 1);
                EXPECT_EQ (down ('a', 0), 1);
                EXPECT_EQ (down ('d', 0), 1);
                EXPECT_EQ (down (0, kReturn), 1);
            });
        },
        15000);
    EXPECT_TRUE (loaded) << programName();

    // While the field has the focus the editor takes the space bar; once it lost it, the host.
    window->click (kSearchX, kSearchY);
    EXPECT_TRUE (waitFor ([this] { return fieldTakesKeys(); }));
    clickRow (0);
    EXPECT_TRUE (waitFor ([&] { return down (0, kSpace) == 0; }));
    window->key ("Escape");
    EXPECT_TRUE (waitFor ([this] { return ! browserShown(); }));
    EXPECT_EQ (down (0, kSpace), 0);
}
