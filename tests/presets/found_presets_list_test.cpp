// The found-presets list on screen (each test in an X server of its own): rows painted at
// fixed pixels, and clicks, keys and the right-click menu given with xdotool.

#include "editor/toolkit/KUVLookAndFeel.h"
#include "presets/FoundPresetsList.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/preset_browser_fakes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <iostream>

using namespace ScreenTest;

namespace
{
juce::String programText (const juce::String& name)
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name + "\"><Parameters/></Program>";
}

struct ListOnScreen : public ::testing::Test
{
    static constexpr int x0 = 100, y0 = 100, width = 300, height = 200;

    std::unique_ptr<FoundPresetsList> makeList()
    {
        return std::make_unique<FoundPresetsList> (FoundPresetsModel::loadMode, &handler,
                                                   "<Bank>" + programText ("First") + programText ("Second")
                                                       + programText ("Third") + "</Bank>",
                                                   "<Bank>" + programText ("Hosted") + "</Bank>", library, hidden,
                                                   asker);
    }

    void SetUp() override
    {
        list = makeList();
        list->getModel().setOwner (&owner);
        // The toolkit's look draws the list on white; the default look of JUCE 7 is dark.
        list->getListBox().setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
        list->setBounds (x0, y0, width, height);
        list->addToDesktop (0);
        list->setVisible (true);
        list->getModel().listFactoryBankNow();
        list->getModel().listHostBankNow();
        list->getModel().setLoadOnSelect (true);
        EXPECT_TRUE (waitUntilMapped (*list)) << "the list's window was not mapped";
    }
    void TearDown() override { list = nullptr; }

    /** Screen coordinates of the middle of a row's text. */
    juce::String rowPoint (int row) const
    {
        return juce::String (x0 + 60) + " " + juce::String (y0 + row * FoundPresetsList::rowHeight + 9);
    }

    const bool guiUp = (keepGuiUp(), true);
    PresetLibrary library;
    juce::StringArray hidden;
    FakePresetHandler handler;
    FakeAsker asker;
    FakeBrowserPanel owner;
    std::unique_ptr<FoundPresetsList> list;
};
} // namespace

TEST_F (ListOnScreen, RowsArePaintedWithTheirSuffixAndSelectionColour)
{
    ASSERT_EQ (list->getModel().getNumRows(), 4);
    EXPECT_EQ (list->getModel().getRowText (3), "Hosted (bank)");
    list->getListBox().selectRow (1);
    EXPECT_TRUE (UiTest::pumpPosted()); // what the selection posts

    const auto image = list->createComponentSnapshot (list->getLocalBounds());
    const juce::Colour selected (FoundPresetsList::selectedColour);
    // Row 1 is filled with the selection colour across its width; rows 0 and 2 are not.
    EXPECT_EQ (image.getPixelAt (5, 1 * 18 + 9), selected);
    EXPECT_EQ (image.getPixelAt (250, 1 * 18 + 2), selected);
    EXPECT_NE (image.getPixelAt (5, 0 * 18 + 9), selected);
    EXPECT_NE (image.getPixelAt (5, 2 * 18 + 9), selected);

    // Text starts at x 19: dark pixels in the text band, none left of it.
    auto darkIn = [&] (int left, int right, int row)
    {
        int dark = 0;
        for (int y = row * 18; y < row * 18 + 18; ++y)
            for (int x = left; x < right; ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.3f;
        return dark;
    };
    EXPECT_GT (darkIn (19, 120, 0), 10);
    EXPECT_EQ (darkIn (0, 18, 0), 0);
    // The suffix makes the host bank row's text longer than "First".
    EXPECT_GT (darkIn (70, 140, 3), darkIn (70, 140, 0));
}

TEST_F (ListOnScreen, RowTextFollowsTheToolkitsDefaultFontSize)
{
    // The height of the dark text in the first row, drawn off screen on white.
    const auto textHeight = [] (FoundPresetsList& l)
    {
        l.setSize (width, height);
        l.getListBox().setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
        l.getModel().listFactoryBankNow();
        const auto image = l.createComponentSnapshot (l.getLocalBounds());
        int top = -1, bottom = -1;
        for (int y = 0; y < FoundPresetsList::rowHeight; ++y)
            for (int x = 19; x < 150; ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };

    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel_V4 juceLook;
    KUVLookAndFeel toolkit;
    juce::LookAndFeel::setDefaultLookAndFeel (&juceLook);
    auto other = makeList();
    toolkit.setDefaultFontHeight (12.0f);
    juce::LookAndFeel::setDefaultLookAndFeel (&toolkit);
    auto twelve = makeList();
    toolkit.setDefaultFontHeight (16.0f); // "DefaultFontSize" 16
    auto sixteen = makeList();
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);

    const int h12 = textHeight (*twelve), h16 = textHeight (*sixteen);
    std::cout << "text heights: 12 -> " << h12 << " px, 16 -> " << h16 << " px" << std::endl;
    EXPECT_GT (h12, 5);
    EXPECT_GE (h16, h12 + 2);
    // Another look-and-feel gives the 12 of the toolkit's default.
    EXPECT_EQ (textHeight (*other), h12);
}

TEST_F (ListOnScreen, ClickLoadsDeleteHidesDoubleClickAccepts)
{
    xdotool ("mousemove " + rowPoint (1) + " click 1");
    UiTest::pumpUntil ([this] { return ! handler.loaded.isEmpty(); });
    EXPECT_EQ (handler.loaded, juce::StringArray ({ "[Fact]/2" }));
    EXPECT_EQ (owner.shown, juce::StringArray ({ "[Fact]/2" }));

    xdotool ("key Delete");
    UiTest::pumpUntil ([this] { return ! hidden.isEmpty(); });
    EXPECT_EQ (asker.questions, juce::StringArray ({ "Are you sure you want to remove the selected preset?" }));
    EXPECT_EQ (hidden, juce::StringArray ({ "[Fact]/2" }));
    EXPECT_EQ (list->getModel().getUrls(), juce::StringArray ({ "[Fact]/1", "[Fact]/3", "[BkCk]/1" }));

    xdotool ("mousemove " + rowPoint (0) + " click --repeat 2 --delay 80 1");
    UiTest::pumpUntil ([this] { return owner.accepted >= 1; });
    EXPECT_EQ (owner.accepted, 1);
    xdotool ("key Return");
    UiTest::pumpUntil ([this] { return owner.accepted >= 2; });
    EXPECT_EQ (owner.accepted, 2);
}

TEST_F (ListOnScreen, RightClickMenuSetsTheDefaultAndBankRowsOfferNoDelete)
{
    // The menu's first item, picked with the keyboard once the menu is up.
    const int rowY = y0 + 3 * FoundPresetsList::rowHeight + 9;
    EXPECT_TRUE (chooseFromMenu ({ x0 + 60, rowY }, { x0 + 20, rowY }, { "key", "Down", "key", "Return" }));
    EXPECT_EQ (handler.defaults, juce::StringArray ({ "[BkCk]/1" }));
    const auto items = list->getModel().getMenuItems (3);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "Set as Default");
}
