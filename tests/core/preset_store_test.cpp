// The preset store around the current program: factory programs, A/B compare, the
// program-change slots and their cached programs, previous and next presets.

#include "preset_test_core.h"
#include "temp_home.h"

#include <gtest/gtest.h>

using namespace ParameterIndex;

namespace
{
// Program i is named F followed by i and stores Feedback1 as i / 10, so a loaded value shows which
// program it came from: program 3 gives 0.3. A count above 10 would write values past 1.0.
juce::String factoryBank (int count)
{
    juce::String b = "<Bank Version=\"1\" Application=\"Tarvo2\">";
    for (int i = 1; i <= count; ++i)
        b << "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"F" << i << "\"><Parameters Feedback1=\""
          << PresetXml::formatNumber (i / 10.0) << "\"/></Program>";
    return b + "</Bank>";
}
} // namespace

// Factory numbers start at 1. With three programs, 0 and 4 lie just outside the bank and both read
// as empty text.
TEST (PresetStoreFactory, ProgramsByNumber)
{
    PresetTestCore core (factoryBank (3));
    core.store.initialiseProgram ("");
    EXPECT_TRUE (core.store.readPresetXml ("[Fact]/1").contains ("Name=\"F1\""));
    EXPECT_TRUE (core.store.readPresetXml ("[Fact]/0").isEmpty());
    EXPECT_TRUE (core.store.readPresetXml ("[Fact]/4").isEmpty());
    ASSERT_TRUE (core.store.loadPreset ("[Fact]/3", false));
    EXPECT_EQ (core.store.getProgramName(), "F3");
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.3f);

    // The default constructor attaches an empty bank. Loading from it fails without leaving a
    // message for the user.
    PresetTestCore none;
    EXPECT_TRUE (none.store.readPresetXml ("[Fact]/1").isEmpty());
    EXPECT_FALSE (none.store.loadPreset ("[Fact]/1", false));
    EXPECT_TRUE (none.pendingMessage.isEmpty());
}

TEST (PresetStoreCompare, ToggleParksAndRestoresTheEdit)
{
    PresetTestCore core (factoryBank (2));
    core.store.initialiseProgram ("");
    ASSERT_TRUE (core.store.loadPreset ("[Fact]/2", false));
    // Taken straight after the load and before any edit, so it can serve as the reference text for
    // the unedited program.
    const auto stored = core.store.getStoredProgramXml();

    // With nothing edited there is nothing to park: the program still writes as the stored text
    // and the compare program stays empty.
    core.store.toggleCompare();
    EXPECT_EQ (core.store.writeProgramXml (false), stored);
    EXPECT_TRUE (core.store.getCompareProgramXml().isEmpty());

    core.edit (Feedback1, 0.9f);
    EXPECT_TRUE (core.store.isModified());
    // The first toggle brings back the stored 0.2 and parks the 0.9. A non-empty compare program
    // is the sign that an edit is waiting.
    core.store.toggleCompare();
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.2f);
    EXPECT_FALSE (core.store.isModified());
    EXPECT_FALSE (core.store.getCompareProgramXml().isEmpty());

    // The second toggle restores both the value and the modified flag, and empties the parked
    // program. The path is the same throughout.
    core.store.toggleCompare();
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.9f);
    EXPECT_TRUE (core.store.isModified());
    EXPECT_TRUE (core.store.getCompareProgramXml().isEmpty());
    EXPECT_EQ (core.store.getPath(), "[Fact]/2");
}

// Each test gets a new fixture object, so slots, links and files from one test don't reach the
// next.
struct ProgramChangeFixture : public ::testing::Test
{
    void SetUp() override
    {
        root = TempHome::makeFolder ("pc");
        // The root is set before a test uses a [User] path, so those paths resolve inside the
        // temporary folder.
        core.library.libraryRoot = root.getFullPathName();
        presets = juce::File (getUserDataFolder (root.getFullPathName(), "Presets"));
        core.store.initialiseProgram ("");
    }
    // Runs while the core member still exists, since members are destroyed only after TearDown.
    void TearDown() override { root.deleteRecursively(); }

    // File name and program name are separate so that two files can hold programs of the same
    // name. The default version matches the program version set in PresetTestCore; 3 makes a newer
    // one.
    void writePreset (const juce::String& file, const juce::String& name, float feedback, int version = 2)
    {
        presets.getChildFile (file).replaceWithText ("<Program Version=\"" + juce::String (version)
                                                     + "\" Application=\"Tarvo2\" Name=\"" + name
                                                     + "\"><Parameters Feedback1=\"" + PresetXml::formatNumber (feedback)
                                                     + "\"/></Program>");
    }

    // The setter takes the whole table, so the current links are copied, one is changed and all
    // are handed back; otherwise the other slots would lose theirs. Setting the links also caches
    // their programs. The slot isn't range checked here.
    void link (int slot, const juce::String& name, const juce::String& url)
    {
        auto links = core.store.getProgramChangeLinks();
        links[(size_t) slot] = { name, url };
        core.store.setProgramChangeLinks (links.data());
    }

    juce::File root, presets;
    // Constructed before SetUp runs, so the library has no root yet at this point.
    PresetTestCore core { factoryBank (2) };
};

TEST_F (ProgramChangeFixture, SlotsLoadTheirCachedProgram)
{
    // Both programs are called Same, so only the url and the feedback value tell them apart.
    writePreset ("a.xml", "Same", 0.25f);
    writePreset ("b.xml", "Same", 0.75f);
    link (5, "Same", "[User]/a.xml");
    EXPECT_TRUE (core.store.hasLinkedSlots());
    EXPECT_TRUE (core.store.hasCachedProgram (5));

    // Moves the value away from 0.25, so that the load from the slot becomes visible.
    core.edit (Feedback1, 0.5f);
    core.store.loadProgramChangeSlot (5);
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.25f);
    EXPECT_EQ (core.store.getPath(), "[User]/a.xml");
    EXPECT_FALSE (core.store.isModified());

    // Relinked to another preset of the same name: the new preset is read.
    link (5, "Same", "[User]/b.xml");
    core.store.loadProgramChangeSlot (5);
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.75f);

    // Numbers outside 0..127 and unlinked slots do nothing.
    core.edit (Feedback1, 0.5f);
    for (int program : { -1, 128, 6 })
        core.store.loadProgramChangeSlot (program);
    // 0.5 is the value of neither preset, so a load from either file would show here.
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.5f);
}

TEST_F (ProgramChangeFixture, RefusedProgramsAreNotCachedAndInitialisingClearsSlots)
{
    // Version 3 is above the 2 the core sets, so this program is refused and the newer message is
    // left pending.
    writePreset ("newer.xml", "N", 0.25f, 3);
    link (1, "N", "[User]/newer.xml");
    link (2, "missing", "[User]/none.xml");
    link (3, "escape", "[User]/../../../etc/passwd");
    EXPECT_FALSE (core.store.hasCachedProgram (1));
    EXPECT_FALSE (core.store.hasCachedProgram (2));
    EXPECT_FALSE (core.store.hasCachedProgram (3));
    EXPECT_EQ (core.pendingMessage, PresetStore::kMessageNewer);
    // This asks about links, not cached programs: it holds although none of the three slots has a
    // program.
    EXPECT_TRUE (core.store.hasLinkedSlots());

    link (4, "F1", "[Fact]/1");
    ASSERT_TRUE (core.store.hasCachedProgram (4));
    core.store.initialiseProgram ("");
    EXPECT_FALSE (core.store.hasCachedProgram (4));
    EXPECT_TRUE (core.store.getProgramChangeLinks()[4].url.isEmpty());
    EXPECT_TRUE (core.store.hasLinkedSlots()); // until the slots are cached again
    // The link and its cached program are both gone, so the slot leaves the initialised program in
    // place.
    core.store.loadProgramChangeSlot (4);
    EXPECT_EQ (core.store.getProgramName(), "untitled preset");
}

TEST_F (ProgramChangeFixture, NextAndPreviousPresets)
{
    // Program 2 isn't in the list. It is not placed between its neighbours: previous takes the
    // last entry and next the first.
    core.store.setFolderList ({ "[Fact]/1", "[Fact]/3" });
    ASSERT_TRUE (core.store.loadPreset ("[Fact]/2", false));
    EXPECT_EQ (core.store.previousPresetPath ({}), "[Fact]/3");
    EXPECT_EQ (core.store.nextPresetPath ({}), "[Fact]/1");

    PresetTestCore fresh (factoryBank (4));
    fresh.store.initialiseProgram ("");
    ASSERT_TRUE (fresh.store.loadPreset ("[Fact]/3", false));
    // With no list set, one is built from the bank without the paths passed in: 1 to 4 less 4 and
    // 2 leaves 1 and 3. Next from 3 then wraps to 1.
    EXPECT_EQ (fresh.store.nextPresetPath ({ "[Fact]/4", "[Fact]/2" }), "[Fact]/1");
    EXPECT_EQ (fresh.store.getFolderList(), juce::StringArray ({ "[Fact]/1", "[Fact]/3" }));
    // The list built above is kept. A new one with all four programs would have given 2.
    EXPECT_EQ (fresh.store.previousPresetPath ({}), "[Fact]/1");

    writePreset ("x.xml", "X", 0.1f);
    writePreset ("y.xml", "Y", 0.2f);
    // An empty list makes the next search collect the current preset's folder, here x and y, and
    // wrap from y to x.
    core.store.setFolderList ({});
    ASSERT_TRUE (core.store.loadPreset ("[User]/y.xml", false));
    EXPECT_EQ (core.store.nextPresetPath ({}), "[User]/x.xml");
    core.store.removeFromFolderList ("[User]/x.xml");
    EXPECT_EQ (core.store.getFolderList(), juce::StringArray ({ "[User]/y.xml" }));
}
