// What the partset browser lists and removes, and the name check of saving a partset: files
// on disk in a library of their own, read back after each step.

#include "core/PartsetNameValidator.h"
#include "presets/AlertAsker.h"
#include "presets/PartsetEntries.h"
#include "presets/PartsetMessages.h"
#include "presets/PartsetRegistry.h"
#include "tests/core/temp_home.h"
#include "tests/support/preset_browser_fakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Fixture tests put real files under a root of their own, call PartsetEntries with that root, and
// compare the returned entries or what is left on disk. Aliases join listing and removal: list
// gives out "[FPrt]/n" for factory entries and "[Part]/kind/file" for user files, and remove takes
// the same strings. A factory alias goes into the caller's hidden list, which the next list call
// takes as input; a user alias deletes on disk. The name validator runs against the same folder,
// while the registry test uses no files. This text mixes Name with name and Partset with Comment,
// and all five children count.
const juce::String factory = "<Partsets><Partset Name=\"One\"/><Partset name=\"Two\"/><Comment Name=\"Three\"/>"
                             "<Partset Name=\"Four\"/><Partset Name=\"Five\"/></Partsets>";

struct PartsetLibrary : public ::testing::Test
{
    PartsetLibrary()
    {
        // GoogleTest constructs the fixture anew for each test, so the count must be static to
        // give "partset_lib1", "partset_lib2" and so on. As a plain member it would hand every
        // test the same folder name.
        static int counter = 0;
        root = TempHome::makeFolder ("partset_lib" + juce::String (++counter));
        grain = root.getChildFile ("Tarvo2/Partsets/Grain");
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and a
        // constructor does not allow that.
        EXPECT_TRUE (grain.createDirectory().wasOk());
    }

    juce::File write (const juce::String& name, const juce::String& text = "<Partset/>")
    {
        const auto f = grain.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    std::vector<PartsetEntry> list (const juce::StringArray& hidden = {}, const juce::String& xml = factory)
    {
        // The library root is passed, not the Grain folder: the code under test has to find
        // Tarvo2/Partsets/Grain below it by itself.
        return PartsetEntries::list (xml, hidden, root.getFullPathName(), "Grain");
    }

    // Joins name and alias into one string per entry and keeps the order, so a single comparison
    // checks names, aliases and sorting.
    static juce::StringArray names (const std::vector<PartsetEntry>& entries)
    {
        juce::StringArray out;
        for (const auto& e : entries)
            out.add (e.name + " " + e.alias);
        return out;
    }

    juce::File root, grain;
};
} // namespace

TEST_F (PartsetLibrary, FactoryPartsetsFirstKeepTheirNumbersThenTheKindsFilesSortedByName)
{
    write ("My Grain.xml");
    write ("B.XML"); // extension in capitals
    write (".hidden.xml");
    write ("notes.txt");
    // A folder whose name ends in .xml is neither listed itself nor searched, so Inner.xml must
    // not show up either.
    grain.getChildFile ("Folder.xml").createDirectory();
    grain.getChildFile ("Folder.xml/Inner.xml").replaceWithText ("<Partset/>");

    // The hidden alias is in lower case and still matches. Leaving out number 4 does not renumber
    // the rest: Five stays [FPrt]/5, since a number is the place in the factory text and not in
    // the list shown.
    EXPECT_EQ (names (list ({ "[fprt]/4" })), juce::StringArray ({ "One [FPrt]/1", "Two [FPrt]/2", "Three [FPrt]/3",
                                                                    "Five [FPrt]/5", ".hidden [Part]/Grain/.hidden.xml",
                                                                    "B [Part]/Grain/B.XML",
                                                                    "My Grain [Part]/Grain/My Grain.xml" }));
}

TEST_F (PartsetLibrary, UnreadableFactoryTextOrMissingFolderOnlyLeavesEntriesOut)
{
    write ("Mine.xml");
    // The factory text breaks off inside a tag and cannot be parsed; the user's file is listed all
    // the same.
    EXPECT_EQ (names (list ({}, "<Partsets><Partset")), juce::StringArray ({ "Mine [Part]/Grain/Mine.xml" }));
    // No Tracking folder exists here, so just the five factory entries come back.
    EXPECT_EQ (names (PartsetEntries::list (factory, {}, root.getFullPathName(), "Tracking")).size(), 5);
    EXPECT_TRUE (PartsetEntries::list ({}, {}, root.getChildFile ("nowhere").getFullPathName(), "Grain").empty());
    EXPECT_FALSE (root.getChildFile ("nowhere").exists()); // listing makes no folder
}

TEST_F (PartsetLibrary, HidingAFactoryPartsetAddsItsAliasOnce)
{
    juce::StringArray hidden { "[FPrt]/3" };
    EXPECT_TRUE (PartsetEntries::remove ("[FPrt]/2", root.getFullPathName(), hidden));
    // Already hidden under another letter case: this succeeds without adding a second alias, and
    // the spelling already stored stays.
    EXPECT_TRUE (PartsetEntries::remove ("[fprt]/3", root.getFullPathName(), hidden));
    EXPECT_EQ (hidden, juce::StringArray ({ "[FPrt]/3", "[FPrt]/2" }));
    // Five factory entries less the two hidden ones; the Grain folder is empty.
    EXPECT_EQ (names (list (hidden)).size(), 3);
}

TEST_F (PartsetLibrary, DeletingAUserPartsetRemovesThatOneFile)
{
    const auto mine = write ("Mine.xml");
    const auto other = write ("Other.xml");
    juce::StringArray hidden;
    EXPECT_TRUE (PartsetEntries::remove ("[Part]/Grain/Mine.xml", root.getFullPathName(), hidden));
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (other.exists());
    EXPECT_TRUE (hidden.isEmpty());
    // Five factory entries plus Other.xml.
    EXPECT_EQ (names (list()).size(), 6);
}

// Removing deletes one file and nothing else: a folder in the place of a listed file keeps
// everything in it, and anything but a single file is a failure.
TEST_F (PartsetLibrary, AFolderOrAPathOutsideTheLibraryIsNeverRemovedAndTheFailureIsReturned)
{
    const auto trap = grain.getChildFile ("Trap.xml");
    ASSERT_TRUE (trap.createDirectory().wasOk());
    ASSERT_TRUE (trap.getChildFile ("keep.txt").replaceWithText ("user data"));
    const auto outside = root.getChildFile ("outside.xml");
    ASSERT_TRUE (outside.replaceWithText ("<Partset/>"));
    const auto presets = root.getChildFile ("Tarvo2/Presets/p.xml");
    ASSERT_TRUE (presets.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (presets.replaceWithText ("<Program/>"));

    juce::StringArray hidden;
    // Taken from Tarvo2/Partsets, the paths with ".." lead to files created above:
    // "../../outside.xml" goes up through Tarvo2 to the root. A failure therefore cannot come from
    // a missing file. The last two aliases name the library folder and the kind's folder
    // themselves.
    for (auto alias : { "[Part]/Grain/Trap.xml", "[Part]/../../outside.xml", "[Part]/Grain/../../../outside.xml",
                        "[Part]/Grain/../../Presets/p.xml", "[Part]", "[Part]/Grain" })
    {
        SCOPED_TRACE (alias);
        EXPECT_FALSE (PartsetEntries::remove (alias, root.getFullPathName(), hidden));
    }
    EXPECT_TRUE (trap.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (presets.existsAsFile());
    EXPECT_TRUE (grain.isDirectory());
    // A refused user alias must not end up in the hidden list instead.
    EXPECT_TRUE (hidden.isEmpty());
}

// The target lies outside the library folder, yet removal succeeds, because what goes is the link
// in the Grain folder and not the file it leads to.
TEST_F (PartsetLibrary, ALinkedPartsetLosesOnlyTheLink)
{
    const auto target = root.getChildFile ("target.xml");
    ASSERT_TRUE (target.replaceWithText ("<Partset/>"));
    const auto link = grain.getChildFile ("Link.xml");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    juce::StringArray hidden;
    EXPECT_TRUE (PartsetEntries::remove ("[Part]/Grain/Link.xml", root.getFullPathName(), hidden));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (PartsetLibrary, SaveNamesAreOneFileNameAndAnExistingOneIsReplacedOnlyWhenConfirmed)
{
    write ("Taken.xml");
    // A null report or question means that the asker must not have been called for it; answer is
    // what the fake replies if it is asked.
    struct Case
    {
        const char* name;
        bool answer;
        bool accepted;
        const char* report;
        const char* question;
    };
    // The refused names come with a consenting answer, so the refusal cannot stem from the reply.
    // "Taken" is typed without its extension and must still be matched with Taken.xml.
    const Case cases[] = {
        { "", true, false, PartsetMessages::kNoName, nullptr },
        { "../x", true, false, PartsetMessages::kBadName, nullptr },
        { "a/b", true, false, PartsetMessages::kBadName, nullptr },
        { "..", true, false, PartsetMessages::kBadName, nullptr },
        { "New One", true, true, nullptr, nullptr },
        { "Lead 1.5", true, true, nullptr, nullptr },
        { "Taken", false, false, nullptr, PartsetMessages::kNameExists },
        { "Taken", true, true, nullptr, PartsetMessages::kNameExists },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new asker for each case, as reports and questions pile up in it.
        FakeAsker asker;
        asker.answer = c.answer;
        PartsetNameValidator validator (grain, asker);
        EXPECT_EQ (validator.validate (c.name), c.accepted);
        EXPECT_EQ (asker.reports, c.report != nullptr ? juce::StringArray (c.report) : juce::StringArray());
        EXPECT_EQ (asker.questions, c.question != nullptr ? juce::StringArray (c.question) : juce::StringArray());
    }
    // The extension is appended, not swapped: treating ".5" as an extension would give "Lead
    // 1.xml".
    EXPECT_EQ (PartsetNameValidator (grain, AlertAsker::getDefault()).fileFor ("Lead 1.5"),
               grain.getChildFile ("Lead 1.5.xml"));
}

TEST (PartsetRegistrySharing, KindsOfOneNameShareTheirHiddenFactoryPartsetsOthersKeepTheirs)
{
    juce::String root;
    PartsetRegistry registry (root);
    registry.addDefinition ({ "Grain", "Grain Settings", 0, 360, 190, "none", "xml" });
    // Voice v gets the id v + 1, so the three kinds named "Voice" are 2, 3 and 4.
    for (int v = 1; v <= 3; ++v)
        registry.addDefinition ({ "Voice", "Voice " + juce::String (v) + " Settings", v + 1, 445, 95, "none", "xml" });
    registry.deletedFactoryPartsetsOf (0) = { "[FPrt]/1" };
    // Differs from the list of kind 3 on purpose: sharing must replace it, as a merge would leave
    // [FPrt]/9 behind.
    registry.deletedFactoryPartsetsOf (2) = { "[FPrt]/9" };
    registry.deletedFactoryPartsetsOf (3) = { "[FPrt]/2", "[FPrt]/5" };

    // Kind 3 is the source. Its list goes to 2 and 4, which have the same name, and Grain keeps
    // its own.
    registry.shareDeletedFactoryPartsets (3);
    registry.shareDeletedFactoryPartsets (99); // unknown: nothing
    for (int id : { 2, 3, 4 })
        EXPECT_EQ (registry.deletedFactoryPartsetsOf (id), juce::StringArray ({ "[FPrt]/2", "[FPrt]/5" })) << id;
    EXPECT_EQ (registry.deletedFactoryPartsetsOf (0), juce::StringArray ({ "[FPrt]/1" }));
}
