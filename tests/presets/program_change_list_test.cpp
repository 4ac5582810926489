// The program-change list on screen (each test in an X server of its own): drops on a row,
// below the rows, the drag highlight, Delete and Backspace, and the right-click "Remove".

#include "presets/MidiProgramChangeList.h"
#include "tests/presets/screen_helpers.h"

#include <gtest/gtest.h>

using namespace ScreenTest;

namespace
{
/** The panel: a drop links these presets, as if they were the found list's selection. */
struct LinkingPanel final : public ProgramChangeListOwner
{
    void addSelectedToProgramChangeList() override
    {
        if (list != nullptr)
            list->addPresets (selection);
    }
    MidiProgramChangeList* list = nullptr;
    std::vector<ProgramChangeLink> selection { { "A", "[Fact]/1" }, { "B", "[Fact]/2" }, { "C", "[Fact]/3" } };
};

struct ProgramListOnScreen : public ::testing::Test
{
    static constexpr int width = 220, height = 300;

    void SetUp() override
    {
        for (int i = 0; i < kNumProgramChangeSlots; ++i)
            model.setLink (i, "P" + juce::String (i), "[Fact]/" + juce::String (i + 1));
        model.setLink (4, {}, {});
        list = std::make_unique<MidiProgramChangeList> (model);
        model.setListBox (list.get());
        model.setPanel (&panel);
        panel.list = list.get();
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
        list->setBounds (100, 100, width, height);
        list->addToDesktop (0);
        list->setVisible (true);
        EXPECT_TRUE (waitUntilMapped (*list)) << "the list's window was not mapped";
    }
    void TearDown() override { list = nullptr; }

    juce::DragAndDropTarget::SourceDetails at (juce::Point<int> p) { return { "ignored", nullptr, p }; }
    juce::Point<int> rowCentre (int row) { return list->getRowPosition (row, true).getCentre(); }

    const bool guiUp = (keepGuiUp(), true);
    MIDIProgramChangeListModel model { nullptr };
    LinkingPanel panel;
    std::unique_ptr<MidiProgramChangeList> list;
};
} // namespace

TEST_F (ProgramListOnScreen, DropsFillFromTheRowUnderThePointerOrFromSlotZero)
{
    EXPECT_EQ (list->getName(), "ProgramChange");
    EXPECT_EQ (list->getRowHeight(), 18);
    EXPECT_EQ (model.getRowText (4), "5: ");

    // Three presets on row 126: 126 and 127 filled, the third dropped, 127 selected.
    list->scrollToEnsureRowIsOnscreen (126);
    list->itemDropped (at (rowCentre (126)));
    EXPECT_EQ (model.getRowText (126), "127: A");
    EXPECT_EQ (model.getRowText (127), "128: B");
    EXPECT_EQ (model.getRowText (125), "126: P125");
    EXPECT_EQ (list->getNumSelectedRows(), 1);
    EXPECT_EQ (list->getSelectedRow(), 127);

    // Below the last row: the selection is cleared and slots 0.. are filled.
    list->setSize (width, 18 * kNumProgramChangeSlots + 60);
    list->scrollToEnsureRowIsOnscreen (0);
    list->itemDropped (at ({ 50, 18 * kNumProgramChangeSlots + 30 }));
    EXPECT_EQ (model.getRowText (0), "1: A");
    EXPECT_EQ (model.getRowText (2), "3: C");
    EXPECT_EQ (model.getRowText (3), "4: P3");
    EXPECT_EQ (list->getSelectedRow(), 3);
}

TEST_F (ProgramListOnScreen, TheHighlightFollowsTheDragAndLeavesWithIt)
{
    list->itemDragEnter (at (rowCentre (2)));
    EXPECT_EQ (model.getHighlightedRow(), 2);
    list->itemDragMove (at (rowCentre (3)));
    EXPECT_EQ (model.getHighlightedRow(), 3);
    EXPECT_TRUE (UiTest::pumpPosted());
    const auto image = list->createComponentSnapshot (list->getLocalBounds());
    const auto highlighted = image.getPixelAt (150, 3 * 18 + 4);
    EXPECT_GT (highlighted.getRed(), highlighted.getGreen() + 40);
    list->itemDragExit (at ({ -5, -5 }));
    EXPECT_EQ (model.getHighlightedRow(), -1);
}

TEST_F (ProgramListOnScreen, DeleteBackspaceAndRemoveEmptySlots)
{
    auto rowPoint = [this] (int row) { return screenPoint (*list, { 60, row * 18 + 9 }); };
    // Each key once the click has selected its row.
    xdotool ("mousemove " + rowPoint (1) + " click 1");
    EXPECT_TRUE (UiTest::pumpUntil ([this] { return list->getSelectedRow() == 1; }));
    xdotool ("key Delete");
    UiTest::pumpUntil ([this] { return model.getRowText (1) == "2: "; });
    EXPECT_EQ (model.getRowText (1), "2: ");
    xdotool ("mousemove " + rowPoint (2) + " click 1");
    EXPECT_TRUE (UiTest::pumpUntil ([this] { return list->getSelectedRow() == 2; }));
    xdotool ("key BackSpace");
    UiTest::pumpUntil ([this] { return model.getRowText (2) == "3: "; });
    EXPECT_EQ (model.getRowText (2), "3: ");
    EXPECT_EQ (model.getRowText (3), "4: P3");

    // Delete with no row selected does nothing.
    list->deselectAllRows();
    model.deleteKeyPressed (-1);
    EXPECT_EQ (model.getRowText (0), "1: P0");

    // The right-click menu's "Remove" (picked with the keyboard inside the menu's own loop).
    const auto removeFromMenu = [this] (int row)
    {
        return chooseFromMenu (list->localPointToGlobal (juce::Point<int> { 60, row * 18 + 9 }),
                               list->localPointToGlobal (juce::Point<int> { 20, row * 18 + 9 }), { "key", "Down", "key", "Return" });
    };
    EXPECT_TRUE (removeFromMenu (0));
    EXPECT_EQ (model.getRowText (0), "1: ");
    // An empty slot still offers it and stays empty.
    EXPECT_TRUE (removeFromMenu (4));
    EXPECT_EQ (model.getRowText (4), "5: ");
}
