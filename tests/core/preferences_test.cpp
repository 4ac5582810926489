// The preferences file ~/.Vesker/Tarvo2.xml (HOME is a temporary folder): every key,
// the version rule, cleaned lists, the search order and a restart.

#include "core/MidiCCMap.h"
#include "core/Preferences.h"
#include "core/PreferencesText.h"
#include "preset_test_core.h"
#include "presets/PartsetRegistry.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ParameterIndex;

namespace
{
struct PreferencesFixture : public ::testing::Test
{
    void SetUp() override
    {
        SharedPreferencesFile::resetLocations();
        userFile = TempHome::get().getChildFile (".Vesker/Tarvo2.xml");
        // TearDown() leaves the user's folder behind, so it is removed here; otherwise a file from
        // the test before would be read as this test's preferences.
        userFile.getParentDirectory().deleteRecursively();
        pluginFolder = TempHome::makeFolder ("plugin");
        allUsers = TempHome::makeFolder ("var").getChildFile (".Vesker/Tarvo2.xml");
        SharedPreferencesFile::setLocations ({ pluginFolder, userFile, allUsers });
        map.setTargets (&core.parameters, nullptr);
    }
    void TearDown() override
    {
        // The locations are shared by the whole process, so they must not go on pointing at
        // folders that are deleted next.
        SharedPreferencesFile::resetLocations();
        pluginFolder.deleteRecursively();
        // Two levels up from the file is the "var" folder made in SetUp(), so the dotted folder
        // goes with it.
        allUsers.getParentDirectory().getParentDirectory().deleteRecursively();
    }

    /** Writes the file as a user (or an earlier version) left it. */
    void writeFile (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // PropertiesFile loads what is already on disk, so values are added to an existing file. A
        // test that needs just these keys must delete the file first.
        juce::PropertiesFile f (userFile, SharedPreferencesFile::makeOptions (false));
        for (const auto& v : values)
            f.setValue (v.first, juce::String (v.second));
        // A failed ASSERT leaves this helper, not the test that called it; the test goes on and
        // then fails at its own checks.
        ASSERT_TRUE (f.save());
    }

    juce::File userFile, pluginFolder, allUsers;
    PresetTestCore core;
    // Declared after core because it is given the address of core.parameters: members are
    // destroyed in reverse order, so the map goes before the parameters it refers to.
    MidiCCMap map;
    juce::String libraryRoot;
};
} // namespace

// Runs without the fixture, so it drops any locations set earlier by itself. The paths are just
// compared; the test creates nothing under /var.
TEST (PreferencesPlace, DefaultIsTheDottedMakerFolderInHome)
{
    SharedPreferencesFile::resetLocations();
    const auto l = SharedPreferencesFile::defaultLocations();
    EXPECT_EQ (l.perUserFile, TempHome::get().getChildFile (".Vesker/Tarvo2.xml"));
    EXPECT_EQ (l.allUsersFile, juce::File ("/var/.Vesker/Tarvo2.xml"));
}

// Saves through one set of objects, looks at the raw keys on disk, then loads into a second, fresh
// set, so that what is found there can come from the file alone.
TEST_F (PreferencesFixture, EveryKeyIsWrittenAndReadAfterARestart)
{
    PartsetRegistry registry (libraryRoot);
    PartsetDefinition grain ("grain", "Grain", 0, 0, 0, nullptr, nullptr);
    registry.addDefinition (grain);
    // The five voice kinds have the same name but the ids 2 to 6 (1 + v), next to id 0 for grain.
    // The name makes up the preferences key, the id is what findById() takes.
    for (int v = 1; v <= 5; ++v)
        registry.addDefinition (PartsetDefinition ("Voice", "Voice", 1 + v, 0, 0, nullptr, nullptr));

    {
        CorePreferences prefs;
        ASSERT_TRUE (prefs.load (nullptr, &map));
        EXPECT_EQ (prefs.presetCategories.joinIntoString (","), CorePreferences::kDefaultCategories);
        // -100 stands for "no position stored"; it is also what a value that is not a number
        // gives.
        EXPECT_EQ (prefs.windowX, -100);
        ASSERT_TRUE (prefs.loadPartsetPreferences (map, &registry));

        prefs.windowX = 120;
        prefs.windowY = 340;
        prefs.audioSetup = juce::parseXML ("<DEVICESETUP deviceType=\"JACK\"/>");
        prefs.author = "Someone";
        prefs.defaultPreset = "[Fact]/12";
        prefs.deletedFactoryPresets = { "[Fact]/3", "[Fact]/4" };
        // Set out of order on purpose: the list comes back sorted, as Comb, Echo.
        prefs.presetCategories = { "Echo", "Comb" };
        registry.findById (0).getDeletedFactoryPartsets() = { "Soft" };
        // Two voice kinds get different lists and the other three none, to show how they are
        // merged: id 3 gives Wide, id 6 adds Short, and its second Wide is dropped, which makes
        // "Wide,Short".
        registry.findById (3).getDeletedFactoryPartsets() = { "Wide" };
        registry.findById (6).getDeletedFactoryPartsets() = { "Short", "Wide" };
        map.setMapping (7, Feedback1);
        map.setMapping (127, OutputVolume);
        ASSERT_TRUE (prefs.save (&map, &registry));
    }
    ASSERT_TRUE (userFile.existsAsFile());

    // The hides of all five voice kinds share the one key.
    juce::PropertiesFile raw (userFile, SharedPreferencesFile::makeOptions (false));
    EXPECT_EQ (raw.getValue ("DeletedFactoryPartsetsVoice"), "Wide,Short");
    EXPECT_EQ (raw.getValue ("Version"), "2.2.3");
    EXPECT_EQ (raw.getValue ("DeletedFactoryPartsetsgrain"), "Soft");
    // Each parameter has a controller key, mapped or not. One without a controller is written as
    // "None" and reads back as -1, as Pan1 shows.
    for (int i = 0; i < kNumProductParameters; ++i)
        EXPECT_TRUE (raw.containsKey (juce::String (getParameterSpec (i)->name) + "_CC")) << i;
    EXPECT_EQ (raw.getValue ("Pan1_CC"), "None");

    PartsetRegistry registry2 (libraryRoot);
    registry2.addDefinition (grain);
    for (int v = 1; v <= 5; ++v)
        registry2.addDefinition (PartsetDefinition ("Voice", "Voice", 1 + v, 0, 0, nullptr, nullptr));
    MidiCCMap map2;
    map2.setTargets (&core.parameters, nullptr);

    CorePreferences next;
    ASSERT_TRUE (next.load (nullptr, &map2));
    ASSERT_TRUE (next.loadPartsetPreferences (map2, &registry2));
    EXPECT_EQ (next.windowX, 120);
    EXPECT_EQ (next.windowY, 340);
    ASSERT_NE (next.audioSetup, nullptr);
    EXPECT_EQ (next.audioSetup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (next.author, "Someone");
    EXPECT_EQ (next.defaultPreset, "[Fact]/12");
    // The folder is not set before saving; it follows from the default preset when loading, here
    // "[Fact]/12" without its last part.
    EXPECT_EQ (next.currentFolder, "[Fact]");
    EXPECT_EQ (next.deletedFactoryPresets, juce::StringArray ({ "[Fact]/3", "[Fact]/4" }));
    EXPECT_EQ (next.presetCategories, juce::StringArray ({ "Comb", "Echo" }));
    EXPECT_EQ (registry2.findById (0).getDeletedFactoryPartsets(), juce::StringArray ({ "Soft" }));
    // The merged list is handed to each voice kind, so ids 2, 4 and 5 now hide partsets that were
    // hidden just for 3 and 6 before the restart.
    for (int id = 2; id <= 6; ++id)
        EXPECT_EQ (registry2.findById (id).getDeletedFactoryPartsets(), juce::StringArray ({ "Wide", "Short" }));
    EXPECT_EQ (map2.getControllerFor (Feedback1), 7);
    EXPECT_EQ (map2.getControllerFor (OutputVolume), 127);
    EXPECT_EQ (map2.getControllerFor (Pan1), -1);
}

// A factory default preset is dropped when the file comes from before 2.2 or has no version; paths
// to user presets and banks are kept whatever the version. The current folder follows from the
// path that is kept: a preset loses its file name, a bank entry both its number and the bank's
// file, so "[UsBk]/My/bank.xml/3" gives "[UsBk]/My".
TEST_F (PreferencesFixture, VersionRuleForTheDefaultPreset)
{
    struct Case
    {
        // Null means that the file is written without a Version key.
        const char* version;
        const char* preset;
        const char* kept;
        const char* folder;
    };
    const Case cases[] = {
        { "2.1.0", "[Fact]/12", "", "" },
        { nullptr, "[Fact]/12", "", "" },
        { "2.2.0", "[Fact]/12", "[Fact]/12", "[Fact]" },
        { "2.1.0", "[User]/My/a.xml", "[User]/My/a.xml", "[User]/My" },
        { "2.1.0", "[UsBk]/My/bank.xml/3", "[UsBk]/My/bank.xml/3", "[UsBk]/My" },
        { "2.2.3", "[UsFb]/b.fxb/0", "[UsFb]/b.fxb/0", "[UsFb]" },
    };
    for (const auto& c : cases)
    {
        // Without this the case with no version would still find the "2.1.0" that the case before
        // it wrote.
        userFile.deleteFile();
        if (c.version != nullptr)
            writeFile ({ { "Version", c.version }, { "DefaultPreset", c.preset } });
        else
            writeFile ({ { "DefaultPreset", c.preset } });
        CorePreferences prefs;
        ASSERT_TRUE (prefs.load());
        EXPECT_EQ (prefs.defaultPreset, juce::String (c.kept)) << c.version << " " << c.preset;
        EXPECT_EQ (prefs.currentFolder, juce::String (c.folder)) << c.preset;
    }
}

// Entries that are empty or only blanks are dropped, and so are exact repeats, but case counts and
// nothing is trimmed: "[fact]/5" stays beside "[Fact]/5", and " b" keeps its space. Categories are
// sorted as well. Controllers are valid up to 127, so 128 counts as none, just like "none" in
// lower case.
TEST_F (PreferencesFixture, ListsAreSplitAndCleaned)
{
    writeFile ({ { "DeletedFactoryPresets", "[Fact]/2,, ,[Fact]/5,[Fact]/2,[fact]/5" },
                 { "PresetCategories", "pitch,Echo,,echo,Echo, ,Comb" },
                 { "DeletedFactoryPartsetsgrain", "a,,a, b" },
                 { "Feedback1_CC", "none" },
                 { "Feedback2_CC", "128" },
                 { "Feedback3_CC", "7" },
                 { "Feedback4_CC", "None" },
                 { "ModalPresetBrowser", "1" },
                 { "LibraryRoot", "./" },
                 { "WindowX", "abc" },
                 { "WindowY", "-40" } });
    PartsetRegistry registry (libraryRoot);
    registry.addDefinition (PartsetDefinition ("grain", "Grain", 0, 0, 0, nullptr, nullptr));

    CorePreferences prefs;
    ASSERT_TRUE (prefs.load (nullptr, &map));
    ASSERT_TRUE (prefs.loadPartsetPreferences (map, &registry));
    EXPECT_EQ (prefs.deletedFactoryPresets, juce::StringArray ({ "[Fact]/2", "[Fact]/5", "[fact]/5" }));
    EXPECT_EQ (prefs.presetCategories, juce::StringArray ({ "Comb", "Echo", "echo", "pitch" }));
    EXPECT_EQ (registry.findById (0).getDeletedFactoryPartsets(), juce::StringArray ({ "a", " b" }));
    EXPECT_EQ (map.getControllerFor (Feedback1), -1);
    EXPECT_EQ (map.getControllerFor (Feedback2), -1);
    EXPECT_EQ (map.getControllerFor (Feedback3), 7);
    EXPECT_TRUE (prefs.modalPresetBrowser);
    EXPECT_EQ (prefs.libraryRoot, pluginFolder.getFullPathName());
    EXPECT_EQ (prefs.windowX, -100); // not a number: no position stored
    EXPECT_EQ (prefs.windowY, -40);

    // An empty category list stays empty and is written as an empty value; removing the
    // key brings the defaults back.
    prefs.presetCategories.clear();
    prefs.deletedFactoryPresets.clear();
    prefs.save (&map, &registry);
    prefs.release();
    {
        juce::PropertiesFile raw (userFile, SharedPreferencesFile::makeOptions (false));
        EXPECT_TRUE (raw.containsKey ("PresetCategories"));
        // An empty list of deleted presets needs no key, as a missing one means the same. For the
        // categories a missing key means the defaults, so an empty list has to be written.
        EXPECT_FALSE (raw.containsKey ("DeletedFactoryPresets"));
    }
    CorePreferences again;
    ASSERT_TRUE (again.load());
    EXPECT_TRUE (again.presetCategories.isEmpty());
    // Nothing calls save() after this; the removal must reach the next load through release()
    // alone.
    again.getFile()->removeValue ("PresetCategories");
    again.release();
    CorePreferences third;
    ASSERT_TRUE (third.load());
    EXPECT_EQ (third.presetCategories.size(), 8);
    EXPECT_EQ (third.libraryRoot, pluginFolder.getFullPathName());
}

// Two loaded instances get the same file object, so what one saves is not lost when the other
// saves later.
TEST_F (PreferencesFixture, InstancesShareOneFileObject)
{
    CorePreferences a, b;
    ASSERT_TRUE (a.load());
    ASSERT_TRUE (b.load());
    EXPECT_EQ (a.getFile(), b.getFile());
    a.author = "A";
    a.save (nullptr, nullptr);
    b.windowX = 55;
    // b loaded before a was changed and has its own author field, so it is given the same value
    // before it saves.
    b.author = "A";
    b.save (nullptr, nullptr);
    a.release();
    b.release();

    CorePreferences c;
    ASSERT_TRUE (c.load());
    EXPECT_EQ (c.author, "A");
    EXPECT_EQ (c.windowX, 55);
}

TEST_F (PreferencesFixture, SearchOrder)
{
    // A writable file beside the plug-in wins; a read-only one or a folder there is skipped.
    const auto beside = pluginFolder.getChildFile ("Tarvo2.xml");
    beside.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"Author\" val=\"beside\"/></PROPERTIES>");
    {
        CorePreferences prefs;
        ASSERT_TRUE (prefs.load());
        EXPECT_EQ (prefs.getFile()->getFile(), beside);
        EXPECT_EQ (prefs.author, "beside");
    }
    chmod (beside.getFullPathName().toRawUTF8(), 0444);
    {
        CorePreferences prefs;
        ASSERT_TRUE (prefs.load());
        EXPECT_EQ (prefs.getFile()->getFile(), userFile);
    }
    chmod (beside.getFullPathName().toRawUTF8(), 0644);
    beside.deleteFile();
    beside.createDirectory();
    {
        CorePreferences prefs;
        ASSERT_TRUE (prefs.load());
        EXPECT_EQ (prefs.getFile()->getFile(), userFile);
    }

    // No usable place at all: the defaults, kept in memory, the reason given, nothing saved.
    const auto blocker = TempHome::makeFolder ("blocked").getChildFile ("file");
    blocker.replaceWithText ("x");
    SharedPreferencesFile::setLocations ({ {}, blocker.getChildFile ("a/Tarvo2.xml"), blocker.getChildFile ("b/Tarvo2.xml") });
    CorePreferences none;
    EXPECT_FALSE (none.load());
    // A failed load still provides a file object, one that cannot be written, so callers can read
    // and set preferences as usual.
    ASSERT_NE (none.getFile(), nullptr);
    EXPECT_FALSE (none.getFile()->canWrite());
    EXPECT_EQ (none.presetCategories.size(), 8);
    EXPECT_TRUE (none.loadPartsetPreferences (map, nullptr));
    none.author = "kept in memory";
    EXPECT_FALSE (none.save (&map, nullptr));
    // save() reported failure, yet the value can be read for as long as this object is loaded.
    EXPECT_EQ (none.getPreference ("Author"), "kept in memory");
    // The two take functions each give the message once and then an empty text, and taking it from
    // one does not use it up for the other.
    EXPECT_EQ (none.takeLoadProblem(), CorePreferences::kNoFileMessage);
    EXPECT_EQ (none.takeLoadProblem(), "");
    EXPECT_EQ (none.takeProblemToShow(), CorePreferences::kNoFileMessage);
    EXPECT_EQ (none.takeProblemToShow(), "");
    none.release();
    EXPECT_FALSE (blocker.getChildFile ("a/Tarvo2.xml").exists());
}

// Empty stays empty, and a bare "." with or without a slash of either kind means the plug-in's
// folder. Other relative paths start at the folder of the preferences file, with ".." worked out,
// so "a/../b" becomes "b" there. An absolute path is kept.
TEST_F (PreferencesFixture, LibraryRootIsResolvedBesideThePreferencesFile)
{
    const auto folder = userFile.getParentDirectory();
    const auto absolute = TempHome::get().getChildFile ("absolute lib").getFullPathName();
    struct Case
    {
        juce::String stored, root;
    };
    const Case cases[] = {
        { "", "" },
        { ".", pluginFolder.getFullPathName() },
        { "./", pluginFolder.getFullPathName() },
        { ".\\", pluginFolder.getFullPathName() },
        { "lib", folder.getChildFile ("lib").getFullPathName() },
        { "./lib", folder.getChildFile ("lib").getFullPathName() },
        { "../lib", folder.getParentDirectory().getChildFile ("lib").getFullPathName() },
        { "a/../b", folder.getChildFile ("b").getFullPathName() },
        { absolute, absolute },
    };
    for (const auto& c : cases)
    {
        userFile.deleteFile();
        writeFile ({ { "Version", "2.2.3" }, { "LibraryRoot", c.stored.toRawUTF8() } });
        CorePreferences prefs;
        prefs.load();
        EXPECT_EQ (prefs.libraryRoot, c.root) << c.stored;
    }
}

// In " ,,\t, x,x" the space, the empty entry and the tab go, while " x" and "x" both stay because
// entries are compared untrimmed.
TEST (PreferencesLists, CleaningKeepsTheFirstOfEachEntryAndDropsBlankOnes)
{
    struct Case
    {
        const char* text;
        juce::StringArray cleaned;
    };
    const Case cases[] = {
        { "a,b,a", { "a", "b" } },
        { "A,a,A", { "A", "a" } },
        { " ,,\t, x,x", { " x", "x" } },
        { "b,a,b,,a,c", { "b", "a", "c" } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        juce::StringArray list;
        CorePreferences::appendCleanList (list, c.text);
        EXPECT_EQ (list, c.cleaned) << c.text;
    }

    // Appended to what the list holds, and cleaned as a whole; many entries as they come.
    juce::StringArray list { "x", "y" };
    juce::StringArray many;
    // 7919 and 30000 have no common factor, so the first 30000 steps give each number once, in
    // scattered order, and the second 30000 repeat them all.
    for (int i = 0; i < 60000; ++i)
        many.add ("[Fact]/" + juce::String ((i * 7919) % 30000));
    CorePreferences::appendCleanList (list, "y,z," + many.joinIntoString (","));
    // x, y and z, as the second y is a repeat, and then the 30000 different paths in the order
    // they were first met.
    ASSERT_EQ (list.size(), 3 + 30000);
    EXPECT_EQ (list[0], "x");
    EXPECT_EQ (list[2], "z");
    EXPECT_EQ (list[3], "[Fact]/0");
    EXPECT_EQ (list[4], "[Fact]/7919");
}

// The three spellings of Author end up as one entry, which leaves two in all, and the last value,
// "c", wins.
TEST (PreferencesLists, AKeyMetAgainInTheFileReplacesTheValueIgnoringCase)
{
    const juce::String text ("<PROPERTIES><VALUE name=\"Author\" val=\"a\"/><VALUE name=\"x\" val=\"1\"/>"
                             "<VALUE name=\"AUTHOR\" val=\"b\"/><VALUE name=\"author\" val=\"c\"/></PROPERTIES>");
    const auto contents = PreferencesText::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (contents.readable);
    EXPECT_EQ (contents.values.size(), 2);
    // The left search minds case and the right one does not, so they agree only if the entry still
    // has its first spelling, "Author".
    EXPECT_EQ (contents.values.getAllKeys().indexOf ("Author"), contents.values.getAllKeys().indexOf ("author", true));
    EXPECT_EQ (contents.values["author"], "c");
    EXPECT_EQ (contents.values["X"], "1");
}
