// The program-change list's working copy of the core's 128 links: row texts, the range of
// slots, filling from a slot on, and what the core keeps when the browser is cancelled.

#include "presets/MIDIProgramChangeListModel.h"
#include "tests/core/preset_test_core.h"

#include <gtest/gtest.h>

TEST (ProgramChangeListModel, RowsTextsAndSlotRange)
{
    MIDIProgramChangeListModel model (nullptr);
    EXPECT_EQ (model.getNumRows(), 128);
    EXPECT_EQ (model.getRowText (0), "1: ");
    EXPECT_EQ (model.getRowText (127), "128: ");
    EXPECT_TRUE (model.setLink (0, "Warm Pad", "[User]/Warm Pad.xml"));
    EXPECT_EQ (model.getRowText (0), "1: Warm Pad");

    // Slots outside 0..127 are refused and nothing is written.
    for (const int slot : { -1, 128, 100000, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (slot);
        EXPECT_FALSE (model.setLink (slot, "x", "y"));
        model.clearLink (slot);
    }
    EXPECT_EQ (model.getLinks()[0].url, "[User]/Warm Pad.xml");

    model.clearLink (0);
    EXPECT_EQ (model.getRowText (0), "1: ");
    EXPECT_TRUE (model.getLinks()[0].url.isEmpty());

    // Three presets from slot 126: 126 and 127 are filled, the third is dropped.
    const std::vector<ProgramChangeLink> three { { "A", "[Fact]/1" }, { "B", "[Fact]/2" }, { "C", "[Fact]/3" } };
    EXPECT_EQ (model.fillSlots (126, three), 128);
    EXPECT_EQ (model.getRowText (126), "127: A");
    EXPECT_EQ (model.getRowText (127), "128: B");
    EXPECT_EQ (model.fillSlots (-5, three), 3);
    EXPECT_EQ (model.getLinks()[2].name, "C");
}

TEST (ProgramChangeListModel, CancelLeavesTheCoresLinksAcceptTakesTheCopy)
{
    PresetTestCore core;
    std::array<ProgramChangeLink, kNumProgramChangeSlots> start;
    start[5] = { "Kept", "[Fact]/5" };
    core.store.setProgramChangeLinks (start.data());

    MIDIProgramChangeListModel model (nullptr);
    model.setLinks (core.store.getProgramChangeLinks().data());
    EXPECT_EQ (model.getRowText (5), "6: Kept");
    model.clearLink (5);
    model.setLink (0, "New", "[Fact]/1");

    // Cancelled: the copy is dropped, the core's table is as it was.
    auto links = core.store.getProgramChangeLinks();
    EXPECT_EQ (links[5].name, "Kept");
    EXPECT_TRUE (links[0].url.isEmpty());

    // Accepted: the core copies the model's table.
    core.store.setProgramChangeLinks (model.getLinks());
    links = core.store.getProgramChangeLinks();
    EXPECT_TRUE (links[5].url.isEmpty());
    EXPECT_EQ (links[0].url, "[Fact]/1");
}
