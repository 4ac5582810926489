// The preset library tree's logic on a library on disk: the nodes, the folder and category
// actions with their dialogs and alerts (read back from disk and the preferences file), and
// presets dropped on folders, copied and moved.

#include "core/Preferences.h"
#include "presets/CategoryActions.h"
#include "presets/FolderActions.h"
#include "presets/FoundPresetsModel.h"
#include "presets/LibraryTreeModel.h"
#include "presets/PresetDropHandler.h"
#include "presets/TreeMessages.h"
#include "tests/support/library_tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct LibraryTree : public ::testing::Test, public LibraryOnDisk
{
    FoundPresetsModel found { FoundPresetsModel::loadMode, &handler,
                              "<Bank>" + treeProgram ("Big Room") + treeProgram ("Second") + "</Bank>",
                              "", library, hidden, asker };
    LibraryTreeContext ctx { library, found, &handler, nullptr, asker, names, nullptr, 0, &categories, &hidden, false };
    LibraryTreeModel model { ctx };
    FolderActions folders { ctx };
    CategoryActions groups { ctx };
    PresetDropHandler drops { ctx };

    juce::StringArray captionsOf (const PresetNodeSpec& node, bool sorted = false) const
    {
        juce::StringArray s;
        for (const auto& c : model.childrenOf (node))
            s.add (c.caption);
        if (sorted)
            s.sort (false);
        return s;
    }
};
} // namespace

TEST_F (LibraryTree, NodesComeFromTheFixtureLibrary)
{
    const auto top = LibraryTreeModel::rootSpec();
    EXPECT_EQ (captionsOf (top), juce::StringArray ({ "Factory", "User", "Categories" }));
    ctx.hasHostBank = true;
    EXPECT_EQ (captionsOf (top), juce::StringArray ({ "Factory", "Bank", "User", "Categories" }));
    ctx.mode = FoundPresetsModel::saveMode;
    EXPECT_EQ (captionsOf (top), juce::StringArray ({ "Factory", "Bank", "User" }));

    // Sub-folders in listing order (hidden ones too), with aliases below the parent's.
    EXPECT_EQ (captionsOf (userRoot, true), juce::StringArray ({ ".hidden", "Live", "Pads" }));
    const auto pads = model.childrenOf (folderNode ("Pads"));
    ASSERT_EQ (pads.size(), 1u);
    EXPECT_EQ (pads[0].alias, "[User]/Pads/Soft");
    EXPECT_EQ (pads[0].kind, userFolderNode);

    // Expanders only where there are children.
    EXPECT_TRUE (model.hasChildren (userRoot));
    EXPECT_TRUE (model.hasChildren (folderNode ("Pads")));
    EXPECT_FALSE (model.hasChildren (folderNode ("Live")));
    EXPECT_FALSE (model.hasChildren ({ "Factory", "[Fact]", factoryNode }));
    EXPECT_FALSE (model.hasChildren ({ "Bank", "[BkCk]", hostBankNode }));
    EXPECT_FALSE (model.hasChildren ({ "Echo", "[Ctgr]/Echo", categoryNode }));

    const PresetNodeSpec cats { "Categories", "[Ctgr]", categoriesNode };
    EXPECT_EQ (captionsOf (cats), categories);
    EXPECT_EQ (model.childrenOf (cats)[2].alias, "[Ctgr]/Echo");
    categories.clear();
    EXPECT_FALSE (model.hasChildren (cats));
}

TEST_F (LibraryTree, SelectingANodeListsItOnceAndRestoreShowsHiddenFactoryPresets)
{
    hidden.add ("[FACT]/2");
    model.selected ({ "Factory", "[Fact]", factoryNode });
    EXPECT_EQ (found.getUrls(), juce::StringArray ({ "[Fact]/1" }));

    model.restoreFactoryPresets();
    EXPECT_TRUE (hidden.isEmpty());
    // Selected again while the list shows it: nothing is listed anew.
    model.selected ({ "Factory", "[Fact]", factoryNode });
    EXPECT_EQ (found.getUrls(), juce::StringArray ({ "[Fact]/1" }));

    model.selected (folderNode ("Live"));
    EXPECT_EQ (found.getUrls(), juce::StringArray ({ "[User]/Live/Kick.xml" }));
    model.selected ({ "Factory", "[Fact]", factoryNode });
    EXPECT_EQ (found.getUrls(), juce::StringArray ({ "[Fact]/1", "[Fact]/2" }));

    // A category searches the whole library for its words.
    model.selected ({ "Warm", "[Ctgr]/Warm", categoryNode });
    EXPECT_EQ (found.getUrls(), juce::StringArray ({ "[User]/Pads/Warm.xml" }));
}

TEST_F (LibraryTree, NewFolderIsMadeAndBadNamesAreRefused)
{
    names.typed = { "", "../x", "a/b", "..", "Live", "  Drums  " };
    ASSERT_TRUE (folders.newFolder (userRoot));
    EXPECT_EQ (names.titles, juce::StringArray ({ "New Folder Name" }));
    EXPECT_EQ (names.initialTexts, juce::StringArray ({ "" }));
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kNoFolderName, TreeMessages::kBadFolderName,
                                                   TreeMessages::kBadFolderName, TreeMessages::kBadFolderName,
                                                   TreeMessages::kFolderExists }));
    EXPECT_TRUE (presets.getChildFile ("Drums").isDirectory());
    EXPECT_FALSE (presets.getSiblingFile ("x").exists());
    EXPECT_FALSE (presets.getChildFile ("a").exists());

    // Inside a folder with no sub-folder: it gets its first, and an expander.
    EXPECT_FALSE (model.hasChildren (folderNode ("Live")));
    names.typed = { "Sub" };
    ASSERT_TRUE (folders.newFolder (folderNode ("Live")));
    EXPECT_TRUE (presets.getChildFile ("Live/Sub").isDirectory());
    EXPECT_TRUE (model.hasChildren (folderNode ("Live")));

    // Cancelled: nothing.
    EXPECT_FALSE (folders.newFolder (userRoot));
}

TEST_F (LibraryTree, RenameFolder)
{
    // The unchanged name closes the dialog and touches nothing.
    names.typed = { "Live" };
    EXPECT_EQ (folders.renameFolder (folderNode ("Live")), "");
    EXPECT_EQ (names.initialTexts, juce::StringArray ({ "Live" }));
    EXPECT_EQ (names.titles, juce::StringArray ({ "Rename Folder" }));
    EXPECT_TRUE (asker.reports.isEmpty());

    // Taken names and names that leave the folder are refused; letter case alone is a rename here.
    names.typed = { "", "Pads", "../Out", "live" };
    EXPECT_EQ (folders.renameFolder (folderNode ("Live")), "live");
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kNoNewFolderName, TreeMessages::kFolderExists,
                                                   TreeMessages::kBadFolderName }));
    EXPECT_TRUE (presets.getChildFile ("live/Kick.xml").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Live").exists());
    EXPECT_FALSE (presets.getSiblingFile ("Out").exists());

    // The folder vanished behind the tree's back: the rename fails with its message.
    names.typed = { "Again" };
    const auto gone = folderNode ("Pads/Soft");
    presets.getChildFile ("Pads/Soft").deleteRecursively();
    EXPECT_EQ (folders.renameFolder (gone), "");

    // A target that appeared after the check is never replaced.
    asker.reports.clear();
    struct Sneaky final : public TreeNameAsker
    {
        bool askName (const juce::String&, const juce::String&, GenericNameDlg::Validator& v, juce::String& name) override
        {
            name = "Taken";
            const bool ok = v.validate (name);
            folder.getChildFile ("Taken").createDirectory();
            return ok;
        }
        juce::File folder;
    } sneaky;
    sneaky.folder = presets;
    LibraryTreeContext other { library, found, &handler, nullptr, asker, sneaky, nullptr, 0, &categories, &hidden, false };
    EXPECT_EQ (FolderActions (other).renameFolder (folderNode ("Pads")), "");
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kRenameFailed }));
    EXPECT_TRUE (presets.getChildFile ("Pads/Warm.xml").existsAsFile());
}

TEST_F (LibraryTree, NewFolderThatCannotBeMadeIsReported)
{
    // The node's "folder" is a file: nothing can be made inside it.
    names.typed = { "Inner" };
    EXPECT_FALSE (folders.newFolder (folderNode ("Live/Kick.xml")));
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kCreateFailed }));
    EXPECT_TRUE (presets.getChildFile ("Live/Kick.xml").existsAsFile());
}

TEST_F (LibraryTree, DeleteFolderStaysInsideTheLibraryAndNeverFollowsLinks)
{
    asker.answer = false;
    EXPECT_FALSE (folders.deleteFolder (folderNode ("Pads")));
    EXPECT_EQ (asker.questions, juce::StringArray ({ TreeMessages::kConfirmDeleteFolder }));
    EXPECT_TRUE (presets.getChildFile ("Pads/Warm.xml").existsAsFile());

    asker.answer = true;
    EXPECT_TRUE (folders.deleteFolder (folderNode ("Pads")));
    EXPECT_FALSE (presets.getChildFile ("Pads").exists());

    // Never the Presets folder itself, nor anything an alias reaches outside it.
    for (const auto& alias : { "[User]", "[User]/", "[User]/.", "[User]/..", "[User]/../..", "[Fact]" })
    {
        SCOPED_TRACE (alias);
        EXPECT_FALSE (folders.deleteFolder ({ "x", alias, userFolderNode }));
        EXPECT_TRUE (presets.getChildFile ("Live/Kick.xml").existsAsFile());
    }

    // A linked folder loses its link only; a folder reached through a link is not deleted.
    const auto outside = TempHome::makeFolder ("precious" + juce::String (juce::Random().nextInt()));
    ASSERT_TRUE (outside.getChildFile ("inner").createDirectory().wasOk());
    ASSERT_TRUE (outside.getChildFile ("inner/keep.xml").replaceWithText ("x"));
    ASSERT_TRUE (outside.createSymbolicLink (presets.getChildFile ("Linked"), false));
    EXPECT_FALSE (folders.deleteFolder (folderNode ("Linked/inner")));
    EXPECT_EQ (asker.reports.strings.getLast(), TreeMessages::kDeleteFailed);
    EXPECT_TRUE (outside.getChildFile ("inner/keep.xml").existsAsFile());
    EXPECT_TRUE (folders.deleteFolder (folderNode ("Linked")));
    EXPECT_FALSE (presets.getChildFile ("Linked").isSymbolicLink());
    EXPECT_TRUE (outside.getChildFile ("inner/keep.xml").existsAsFile());
}

TEST_F (LibraryTree, CategoriesAreNamedCheckedAndStoredInThePreferences)
{
    SharedPreferencesFile::resetLocations();
    const auto home = TempHome::makeFolder ("treeprefs");
    SharedPreferencesFile::setLocations ({ {}, home.getChildFile (".Vesker/Tarvo2.xml"), home.getChildFile ("all/Tarvo2.xml") });
    CorePreferences prefs;
    ASSERT_TRUE (prefs.load());
    EXPECT_EQ (prefs.presetCategories.joinIntoString (","), CorePreferences::kDefaultCategories);
    ctx.categories = &prefs.presetCategories;

    // "echo" beside "Echo" and a name with a comma are refused; Bass sorts first.
    names.typed = { "echo", "Dub, Echo", "", "Bass" };
    ASSERT_TRUE (groups.newCategory());
    EXPECT_EQ (names.titles, juce::StringArray ({ "New Category Name" }));
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kCategoryExists, TreeMessages::kBadCategoryName,
                                                   TreeMessages::kNoCategoryName }));
    EXPECT_EQ (prefs.presetCategories[0], "Bass");

    // ECHO for Echo is refused; the unchanged name closes the dialog with nothing done.
    asker.reports.clear();
    names.typed = { "ECHO", "Echo" };
    EXPECT_EQ (groups.renameCategory ("Echo"), "");
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kCategoryExists }));
    EXPECT_EQ (names.initialTexts[1], "Echo");
    names.typed = { "Reverb" };
    EXPECT_EQ (groups.renameCategory ("Echo"), "Reverb");

    asker.answer = false;
    EXPECT_FALSE (groups.deleteCategory ("Comb"));
    asker.answer = true;
    EXPECT_TRUE (groups.deleteCategory ("COMB"));
    EXPECT_EQ (asker.questions.strings.getLast(), TreeMessages::kConfirmDeleteCategory);

    ASSERT_TRUE (prefs.save (nullptr, nullptr));
    ASSERT_TRUE (prefs.flush());
    const auto stored = juce::parseXML (prefs.getFile()->getFile());
    ASSERT_NE (stored, nullptr);
    juce::String value;
    for (auto* e : stored->getChildIterator())
        if (e->getStringAttribute ("name") == "PresetCategories")
            value = e->getStringAttribute ("val");
    EXPECT_EQ (value, "Bass,Diatonic,Filter,Harmony,Pitch,Reverb,Stutter,XY");
    prefs.release();
    SharedPreferencesFile::resetLocations();
}

TEST_F (LibraryTree, DropInterestAndCopies)
{
    const auto live = folderNode ("Live");
    EXPECT_FALSE (PresetDropHandler::isInterested (live, "[User]/Live\n[User]/Live/Kick.xml\nmove\n"));
    EXPECT_TRUE (PresetDropHandler::isInterested (live, "[Fact]\n[Fact]/1\ncopy\n"));
    EXPECT_TRUE (PresetDropHandler::isInterested (userRoot, "[User]/Live\r\n[User]/Live/Kick.xml\r\nmove\r\n"));
    EXPECT_FALSE (PresetDropHandler::isInterested ({ "Categories", "[Ctgr]", categoriesNode }, "[Fact]\n"));

    // A copy of "Big Room" writes "Big Room.xml" through the save.
    drops.drop (live, "[Fact]\n[Fact]/1\ncopy\n", false);
    EXPECT_EQ (handler.saves, juce::StringArray ({ "[User]/Live/Big Room.xml" }));
    const auto copied = juce::parseXML (presets.getChildFile ("Live/Big Room.xml"));
    ASSERT_NE (copied, nullptr);
    EXPECT_EQ (copied->getStringAttribute ("Name"), "Big Room");
    EXPECT_EQ (copied->getStringAttribute ("Tags"), "t");

    // Again: the replace question; Cancel skips the row.
    asker.answer = false;
    drops.drop (live, "[Fact]\n[Fact]/1\ncopy\n", false);
    EXPECT_EQ (asker.questions,
               juce::StringArray ({ "The specified preset Big Room already exists. Do you want to replace it?" }));
    EXPECT_EQ (handler.saves.size(), 1);

    // Three rows, the second unreadable: the first is copied, the message shown, the third never read.
    asker.answer = true;
    drops.drop (userRoot, "[Fact]\n[Fact]/2\ncopy\n[Fact]/9\ncopy\n[Fact]/1\ncopy\n", false);
    EXPECT_TRUE (presets.getChildFile ("Second.xml").existsAsFile());
    EXPECT_EQ (asker.reports, juce::StringArray ({ TreeMessages::kCannotOpen }));
    EXPECT_FALSE (handler.reads.contains ("[Fact]/1") && presets.getChildFile ("Big Room.xml").exists());

    // A dot in a name is kept: "Lead 1.5" is copied to "Lead 1.5.xml", never over "Lead 1.xml".
    write ("Live/Lead 1.xml", treeProgram ("Lead 1"));
    handler.programs["[Fact]/3"] = treeProgram ("Lead 1.5");
    asker.questions.clear();
    drops.drop (live, "[Fact]\n[Fact]/3\ncopy\n", false);
    EXPECT_TRUE (asker.questions.isEmpty());
    EXPECT_TRUE (presets.getChildFile ("Live/Lead 1.5.xml").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Live/Lead 1.xml").loadFileAsString().contains ("\"Lead 1\""));

    // Names from a file that are not one file name are refused; nothing is written.
    for (const auto& bad : { "../../x", "A/B", "..", "" })
    {
        SCOPED_TRACE (bad);
        asker.reports.clear();
        handler.programs["[BkCk]/1"] = treeProgram (bad);
        drops.drop (live, "[BkCk]\n[BkCk]/1\ncopy\n", false);
        EXPECT_EQ (asker.reports, juce::StringArray ({ "The preset " + juce::String (bad) + " could not be copied." }));
    }
    EXPECT_FALSE (presets.getSiblingFile ("x.xml").exists());
    EXPECT_FALSE (presets.getChildFile ("Live/A").exists());
}

TEST_F (LibraryTree, MovesRenameAtomicallyAndOnlyUserFiles)
{
    const auto live = folderNode ("Live");
    write ("Pads/Lead.fxp", "fxp bytes");
    write ("Pads/One.fxb", "fxb bytes");
    found.listFolderNow ("[User]/Pads");

    // A move keeps the file name and extension, and the row leaves the found list.
    drops.drop (live, "[User]/Pads\n[UsFp]/Pads/Lead.fxp\nmove\n[UsFb]/Pads/One.fxb/0\nmove\n", false);
    EXPECT_TRUE (asker.reports.isEmpty());
    EXPECT_TRUE (presets.getChildFile ("Live/Lead.fxp").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Live/One.fxb").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Pads/Lead.fxp").exists());

    // Shift copies every row: the file stays where it was.
    drops.drop (live, "[User]/Pads\n[User]/Pads/Warm.xml\nmove\n", true);
    handler.programs["[User]/Pads/Warm.xml"] = treeProgram ("Warm");
    drops.drop (live, "[User]/Pads\n[User]/Pads/Warm.xml\nmove\n", true);
    EXPECT_TRUE (presets.getChildFile ("Pads/Warm.xml").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Live/Warm.xml").existsAsFile());

    // An existing target asks; OK replaces it in one rename.
    asker.questions.clear();
    asker.reports.clear();
    write ("Pads/Kick.xml", treeProgram ("New Kick"));
    drops.drop (live, "[User]/Pads\n[User]/Pads/Kick.xml\nmove\n", false);
    EXPECT_EQ (asker.questions,
               juce::StringArray ({ "The specified preset Kick.xml already exists. Do you want to replace it?" }));
    EXPECT_TRUE (presets.getChildFile ("Live/Kick.xml").loadFileAsString().contains ("New Kick"));
    EXPECT_FALSE (presets.getChildFile ("Pads/Kick.xml").exists());

    // A move that fails leaves both where they were.
    write ("Pads/Busy.xml", treeProgram ("Busy"));
    presets.getChildFile ("Live/Busy.xml").createDirectory();
    presets.getChildFile ("Live/Busy.xml/inside").replaceWithText ("keep");
    drops.drop (live, "[User]/Pads\n[User]/Pads/Busy.xml\nmove\n", false);
    EXPECT_EQ (asker.reports, juce::StringArray ({ "The preset Busy.xml could not be moved." }));
    EXPECT_TRUE (presets.getChildFile ("Pads/Busy.xml").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Live/Busy.xml/inside").existsAsFile());
}

TEST_F (LibraryTree, CraftedDragTextsMoveNothingOutsideTheLibrary)
{
    const auto outside = root.getChildFile ("outside.xml");
    ASSERT_TRUE (outside.replaceWithText (treeProgram ("Outside")));
    const auto live = folderNode ("Live");
    for (const auto& url : { "[User]/../../outside.xml", "[User]/Pads", "[Fact]/1", "[UsBk]/Pads/Warm.xml/1",
                             "[UsFb]/Pads/x.fxb/3", "/etc/passwd", "[User]/Pads/Missing.xml" })
    {
        SCOPED_TRACE (url);
        asker.reports.clear();
        drops.drop (live, "[User]/Pads\n" + juce::String (url) + "\nmove\n", false);
        EXPECT_EQ (asker.reports.size(), 1);
    }
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Pads").isDirectory());
    EXPECT_EQ (presets.getChildFile ("Live").findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}
