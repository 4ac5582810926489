// Hostile or damaged files and chunks through the assembled core: a host chunk, the start-up
// preset, program-change links and the preferences file, and instances made on several
// threads at once.

#include <gtest/gtest.h>

#include "../support/preferences_fixture.h"
#include "core/PluginCore.h"
#include "core/PresetXml.h"
#include "preset_test_core.h"
#include "temp_home.h"
#include "tests/support/file_modes.h"
#include "tests/support/time_scale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Stands in turn as a host chunk, as the start-up preset and as the target of a program-change
// link; the tests expect it to load in none of the three places.
const juce::String kRecursiveEntity ("<!DOCTYPE P [<!ENTITY a \"&xa;\">]><P a=\"&a;\"/>");

// Name and notes go into the attributes unescaped, so callers must pass text without quotes,
// ampersands or angle brackets.
juce::String programText (const juce::String& name, const juce::String& notes = {})
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name + "\" Notes=\"" + notes
           + "\"><Parameters OutputVolume=\"0.25\"/></Program>";
}

// Wraps the text as a host would hand it back: four bytes of magic, four bytes of length, the
// UTF-8 text, then two zero bytes. A text of 300 bytes gives a block of 310, with the length
// stored as 2C 01 00 00 and the text at offsets 8 to 307.
juce::MemoryBlock chunkOf (const juce::String& text)
{
    juce::MemoryBlock block (text.getNumBytesAsUTF8() + 10, true);
    auto* b = static_cast<uint8_t*> (block.getData());
    // Counted in bytes, not characters: the two differ as soon as the text holds anything beyond
    // ASCII.
    const auto n = (uint32_t) text.getNumBytesAsUTF8();
    // Shifting writes both numbers lowest byte first whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
    {
        b[i] = (uint8_t) (PresetXml::kStateChunkMagic >> (8 * i));
        b[4 + i] = (uint8_t) (n >> (8 * i));
    }
    // Copies no terminator; the two bytes after the text are zero because the block was zeroed
    // when it was made.
    std::memcpy (b + 8, text.toRawUTF8(), n);
    return block;
}

// Gives a test its own folder tree, with settings in "user" and the library in "lib", so that
// damaged files from one test cannot reach another. Tests write their files first and construct
// the core afterwards, since what they check happens while it starts up.
class HostileFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE takes the thread that creates the message manager as the message thread. Creating
        // it here fixes that to the test's thread, before tests that construct cores on other
        // threads.
        juce::MessageManager::getInstance();
        dir = TempHome::makeFolder (juce::String ("hostile_")
                                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        usePreferencesBelow (dir);
        // The preferences name "lib" as the library root, and "[User]/evil.xml" then stands for
        // lib/Tarvo2/Presets/evil.xml, so a preset must be written into this folder to be found by
        // its alias.
        presets = dir.getChildFile ("lib/Tarvo2/Presets");
        presets.createDirectory();
    }

    // The locations are static state that outlives the fixture; left in place, they would point
    // later tests at this test's folder.
    void TearDown() override { SharedPreferencesFile::resetLocations(); }

    // Has to name the same file that usePreferencesBelow() selects, or the tests would damage one
    // file while the core reads another.
    juce::File prefsFile() const { return dir.getChildFile ("user/Tarvo2.xml"); }

    /** The preferences file with the library root, the default preset and raw extra text. */
    void writePreferences (const juce::String& defaultPreset, const juce::String& extra = {})
    {
        prefsFile().getParentDirectory().createDirectory();
        // The extra text goes in raw just before the closing tag, so a caller can add a whole
        // value or, with a cut one, make the file unreadable. gtest's ASSERT macros need a
        // function that returns void, as this one does.
        ASSERT_TRUE (prefsFile().replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n<VALUE name=\"Version\" val=\"2.2.3\"/>\n"
            "<VALUE name=\"LibraryRoot\" val=\"" + dir.getChildFile ("lib").getFullPathName() + "\"/>\n"
            "<VALUE name=\"DefaultPreset\" val=\"" + defaultPreset + "\"/>\n" + extra + "</PROPERTIES>\n"));
    }

    juce::Array<juce::File> keptCopies() const
    {
        // Looks in the settings folder alone, not below it, and matches whatever suffix follows
        // "unreadable-".
        return prefsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "Tarvo2.xml.unreadable-*");
    }

    juce::File dir, presets;
};
} // namespace

TEST_F (HostileFiles, HostileChunksReturnAtOnceAndLoadOnlyWhatReads)
{
    // No test file has this name, so no start-up preset loads and program names come from the
    // chunks alone.
    writePreferences ("[User]/none.xml");
    testing::internal::CaptureStdout();
    PluginCore core;
    ASSERT_TRUE (core.isSetUp());

    // Left open on purpose: the loop adds x0 to x9999, and the case that uses the text closes both
    // elements.
    juce::String many ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"many\"><Parameters");
    for (int i = 0; i < 10000; ++i)
        many << " x" << i << "=\"1\"";
    struct Case
    {
        const char* label;
        juce::String text;
        const char* programAfter; // "before": a chunk that does not load changes nothing
    };
    // Five of the six texts must be refused. The third is odd but well formed, with text before an
    // element and a 70-character attribute name, so it has to load and change the name to "n".
    const Case cases[] = {
        { "recursive DTD entity", kRecursiveEntity, "before" },
        { "processing instruction then text", "<P><?x?>t</P>", "before" },
        { "element after text with long attributes",
          "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"n\">t<Parameters a=\""
              + juce::String::repeatedString ("a", 70) + "\"/></Program>",
          "n" },
        { "unclosed element", "<Program Version=\"2\" Application=\"Tarvo2\"><Parameters x=\"1\"><a></Program>",
          "before" },
        { "200000 open elements", juce::String::repeatedString ("<a>", 200000), "before" },
        { "10000 attributes", many + "/></Program>", "before" },
    };
    for (const auto& c : cases)
    {
        // A good program is loaded before each case so that the expected name does not depend on
        // the case before. Without it the third case would leave "n" behind, and the fourth, which
        // expects "before", would fail.
        const auto before = chunkOf (programText ("before"));
        core.setStateInformation (before.getData(), (int) before.getSize());
        const auto chunk = chunkOf (c.text);
        core.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (core.getProgramName(), c.programAfter) << c.label;
    }
    // The capture spans the construction and all six cases, so the search below asks for the
    // message at least once, not once for each refusal.
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE (out.find (PluginCore::kLoadFailedMessage), std::string::npos) << out;
}

TEST_F (HostileFiles, UnreadableStartupPresetLeavesTheDefaultsAndTheFile)
{
    const auto evil = presets.getChildFile ("evil.xml");
    ASSERT_TRUE (evil.replaceWithText (kRecursiveEntity));
    writePreferences ("[User]/evil.xml");

    testing::internal::CaptureStdout();
    {
        // The inner scope destroys the core before the capture is read, so anything printed on the
        // way down is included.
        PluginCore core;
        EXPECT_TRUE (core.isSetUp());
        // The name a core has when no program was loaded into it.
        EXPECT_EQ (core.getProgramName(), "untitled preset");
    }
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE (out.find (PluginCore::kStartupPresetMessage), std::string::npos) << out;
    EXPECT_NE (out.find ("[User]/evil.xml"), std::string::npos) << out;
    // Refusing the file must not rewrite, rename or empty it: it may be the user's only copy.
    EXPECT_EQ (evil.loadFileAsString(), kRecursiveEntity);

    // A start-up program whose program-change link names that file loads; the link does not.
    const juce::String list ("<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links><Link Name=\"e\" "
                             "Url=\"[User]/evil.xml\"/></Links></MIDIProgramChangeList>");
    // Puts the link list inside the program by replacing its closing tag with the list followed by
    // that tag.
    ASSERT_TRUE (presets.getChildFile ("start.xml")
                     .replaceWithText (programText ("start").replace ("</Program>", list + "</Program>")));
    writePreferences ("[User]/start.xml");
    testing::internal::CaptureStdout();
    {
        PluginCore core;
        EXPECT_EQ (core.getProgramName(), "start");
        // The list has a single link, which belongs to slot 0. An empty slot beside the loaded
        // name "start" shows that a bad link does not bring down the program that carries it.
        EXPECT_FALSE (core.getPresetStore().hasCachedProgram (0));
    }
    const auto linkOut = testing::internal::GetCapturedStdout();
    EXPECT_NE (linkOut.find (PresetStore::kMessageLinkUnreadable), std::string::npos) << linkOut;
    EXPECT_NE (linkOut.find ("[User]/evil.xml"), std::string::npos) << linkOut;
}

TEST_F (HostileFiles, UnreadablePreferencesAreKeptAndWhatCouldBeReadIsUsed)
{
    struct Case
    {
        const char* label;
        // A std::string rather than a C string, because one case contains zero bytes that would
        // end a C string early.
        std::string bytes;
        const char* author; // what the plug-in keeps from it
    };
    // Two complete values that stand before the damage. The first three cases append their damage
    // to this, so "Ann" must survive in them.
    const std::string head = "<?xml version=\"1.0\"?>\n<PROPERTIES>\n<VALUE name=\"Author\" val=\"Ann\"/>\n"
                             "<VALUE name=\"PresetCategories\" val=\"Echo,Mine\"/>\n";
    // The last case is well-formed XML under another root element, so nothing in it counts as a
    // preference: Author must come back empty, not "Bob".
    const Case cases[] = {
        { "truncated", head + "<VALUE name=\"DefaultPre", "Ann" },
        { "not UTF-8", head + "<VALUE name=\"x\" val=\"\xff\xfe\"/>\n</PROPERTIES>\n", "Ann" },
        { "zero bytes after a crash", head + std::string (64, '\0'), "Ann" },
        { "wrong root", "<SETTINGS><VALUE name=\"Author\" val=\"Bob\"/></SETTINGS>", "" },
    };
    for (const auto& c : cases)
    {
        // Copies kept from the previous case are removed, so that the count of one below belongs
        // to this case.
        for (auto& f : keptCopies())
            f.deleteFile();
        prefsFile().getParentDirectory().createDirectory();
        // Written as raw bytes with an explicit size, which carries the zero bytes and the invalid
        // UTF-8 to disk unchanged.
        ASSERT_TRUE (prefsFile().replaceWithData (c.bytes.data(), c.bytes.size()));

        testing::internal::CaptureStdout();
        {
            // The core is gone before the files are examined, so the checks below see what it
            // leaves behind when it closes.
            PluginCore core;
            EXPECT_TRUE (core.isSetUp()) << c.label;
            EXPECT_EQ (core.getPreference ("Author"), c.author) << c.label;
        }
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_NE (out.find ("could not read its preferences file"), std::string::npos) << c.label << ": " << out;

        // The damaged file is kept byte for byte beside the new one.
        const auto kept = keptCopies();
        ASSERT_EQ (kept.size(), 1) << c.label;
        juce::MemoryBlock keptBytes;
        kept[0].loadFileAsData (keptBytes);
        // Built from pointer and size, so that zero bytes take part in the comparison instead of
        // ending it.
        EXPECT_EQ (std::string (static_cast<const char*> (keptBytes.getData()), keptBytes.getSize()), c.bytes) << c.label;

        // The new file holds what could be read, and reads back completely.
        PreferencesFile again (prefsFile(), -1);
        EXPECT_TRUE (again.getLoadProblem().isEmpty()) << c.label << ": " << again.getLoadProblem();
        EXPECT_EQ (again.getValue ("Author"), c.author) << c.label;
        // None of the damaged texts has a Version value, so finding one proves that the plug-in
        // wrote this file anew.
        EXPECT_EQ (again.getValue ("Version"), "2.2.3") << c.label;
    }
}

// A link to a file the kernel makes as it is read (/proc, /sys: the kernel's log among them,
// whose reads take the messages from whoever else reads them, and wait for the next) as the
// preferences file or as the start-up preset: nothing is read from it, the instance is made at
// once, says why, and the link is left as it was. Files anyone may read stand for the rest.
TEST_F (HostileFiles, AFileTheKernelMakesIsNeverRead)
{
    struct Case
    {
        const char* label;
        const char* kernelFile;
        bool asPreferences; // else as the start-up preset
        const char* message;
    };
    // The writable file matters separately: a save through that link could succeed, where
    // /proc/version would refuse the write by itself.
    const Case cases[] = {
        { "the preferences file, read-only", "/proc/version", true, "a file the system makes" },
        { "the preferences file, writable", "/proc/self/comm", true, "a file the system makes" },
        { "the start-up preset", "/proc/version", false, PluginCore::kStartupPresetMessage },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const juce::File kernelFile (c.kernelFile);
        const auto link = c.asPreferences ? prefsFile() : presets.getChildFile ("log.xml");
        // Comes before the link is made, because it also creates the settings folder. In the first
        // two cases the file it writes is deleted again to make room for the link; in the third it
        // stays and names log.xml, which is then the link.
        writePreferences ("[User]/log.xml");
        link.deleteFile();
        ASSERT_TRUE (kernelFile.createSymbolicLink (link, true));

        // Made on a thread of its own: an instance held up for good fails the test, not the run.
        auto made = std::make_shared<std::promise<std::unique_ptr<PluginCore>>>();
        auto core = made->get_future();
        testing::internal::CaptureStdout();
        // The detached thread holds its own share of the promise, so the promise outlives the test
        // if the wait below gives up. The future of a plain promise does not block when destroyed,
        // unlike one from std::async, so leaving the test cannot hang either.
        std::thread ([made] { made->set_value (std::make_unique<PluginCore>()); }).detach();
        const bool returned = core.wait_for (std::chrono::milliseconds (tarvo2::test::scaledMs (10000)))
                              == std::future_status::ready;
        if (returned)
        {
            // Taking the instance out of the future makes this block its owner, and it is
            // destroyed at the closing brace while stdout is still captured.
            const auto instance = core.get();
            EXPECT_TRUE (instance->isSetUp());
        }
        const auto out = testing::internal::GetCapturedStdout();
        // Checked only after the capture has ended: a fatal failure returns at once, and an open
        // capture would disturb the tests that follow.
        ASSERT_TRUE (returned) << "making the instance waited on the file";
        EXPECT_NE (out.find (c.message), std::string::npos) << out;
        // The message must say which file was refused: the preferences by full path, the preset by
        // its alias.
        EXPECT_NE (out.find (c.asPreferences ? link.getFullPathName().toStdString() : "[User]/log.xml"), std::string::npos)
            << out;
        // For a path that is no link, JUCE returns the path itself, so a regular file put in the
        // link's place fails here too.
        EXPECT_EQ (link.getLinkedTarget(), kernelFile) << "the link was moved or written over";
        EXPECT_TRUE (keptCopies().isEmpty());
    }
}

// As root with a user's home (as "sudo -E" gives): a link that user owns, on the settings
// folder or on the settings file, is not followed to root's own files. Nothing is read through
// it, nothing is renamed, written or made at its far end, and none of root's keys reach the
// user's folder; the instance says why and runs on the defaults.
TEST_F (HostileFiles, AsRootTheSettingsAreNeitherReadNorWrittenThroughAnotherUsersLinks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    const uid_t someoneElse = 65534; // "nobody"
    const auto system = dir.getChildFile ("system"); // root's own folder
    const auto user = prefsFile().getParentDirectory();

    struct Case
    {
        const char* label;
        bool folderLink; // else the file itself is the link
        const char* rootsFile;
    };
    const char* secrets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROPERTIES>"
                          "<VALUE name=\"Author\" val=\"root's secret\"/></PROPERTIES>";
    // The first file is cut off inside a tag, the kind of damage that is otherwise kept aside by a
    // rename; here that rename would take place in root's folder. The other two are readable, so a
    // leak would show up as the author's name.
    const Case cases[] = {
        { "the settings folder, root's file unreadable", true, "<PROPERTIES><VALUE name=" },
        { "the settings folder, root's file readable", true, secrets },
        { "the settings file", false, secrets },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // From the second round on, this path may still be the link of the round before. JUCE does
        // not follow links here unless asked to, so only the link goes and root's folder is left
        // for the next line.
        user.deleteRecursively();
        system.deleteRecursively();
        ASSERT_TRUE (system.createDirectory().wasOk());
        ASSERT_EQ (chmod (system.getFullPathName().toRawUTF8(), 0700), 0);
        const auto rootsFile = system.getChildFile ("Tarvo2.xml");
        ASSERT_TRUE (rootsFile.replaceWithText (c.rootsFile));
        ASSERT_EQ (chmod (rootsFile.getFullPathName().toRawUTF8(), 0600), 0);
        const auto link = c.folderLink ? user : prefsFile();
        // For a folder link this is the test's own folder, which exists; for a file link it is the
        // settings folder, which was deleted above and must be made again.
        ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
        ASSERT_EQ (symlink ((c.folderLink ? system : rootsFile).getFullPathName().toRawUTF8(),
                            link.getFullPathName().toRawUTF8()),
                   0);
        // lchown changes the link itself, where chown would follow it and give root's file away. A
        // group of -1 leaves the group as it is.
        ASSERT_EQ (lchown (link.getFullPathName().toRawUTF8(), someoneElse, (gid_t) -1), 0);
        struct stat before {};
        ASSERT_EQ (stat (rootsFile.getFullPathName().toRawUTF8(), &before), 0);

        testing::internal::CaptureStdout();
        {
            PluginCore core;
            EXPECT_TRUE (core.isSetUp());
            EXPECT_NE (core.getPreference ("Author"), "root's secret") << "read through the link";
            // Gives the core a change to save, so that the write path is tried as well as the read
            // path.
            core.setPreference ("TestKey", "changed as root");
        }
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_NE (out.find ("another user"), std::string::npos) << out;
        EXPECT_NE (out.find (link.getFullPathName().toStdString()), std::string::npos) << out;

        // The one entry is Tarvo2.xml itself; a temporary file, a kept copy or a new folder would
        // raise the count.
        EXPECT_EQ (system.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1)
            << "a file was made or kept beside root's own";
        struct stat after {};
        ASSERT_EQ (stat (rootsFile.getFullPathName().toRawUTF8(), &after), 0);
        // A save that writes a new file and renames it over the old one gives a new inode, even
        // where the contents are the same.
        EXPECT_EQ (after.st_ino, before.st_ino) << "root's own file was replaced";
        EXPECT_EQ (rootsFile.loadFileAsString(), juce::String (c.rootsFile));
        EXPECT_TRUE (FileModes::isLink (link)) << "the user's link was replaced";
        // Skipped for a folder link, since listing that folder would list root's folder, which was
        // counted above.
        if (! c.folderLink)
            EXPECT_EQ (user.findChildFiles (juce::File::findFiles, false).size(), 1) << "a file was made in the user's folder";
    }
}

// As root, an unreadable settings file in a folder another user owns is not renamed aside (a
// rename there is made in a folder that user controls), nor written over: it is read as far as
// it goes, and changes are not saved. In a folder of root's own it is kept aside as ever
// (UnreadablePreferencesAreKeptAndWhatCouldBeReadIsUsed).
TEST_F (HostileFiles, AsRootAnUnreadableSettingsFileIsKeptAsideOnlyInAFolderOfRootsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a folder to another user";
    const uid_t someoneElse = 65534; // "nobody"
    // The extra text opens a quote and never closes it, so the closing tag is swallowed and the
    // file cannot be parsed as a whole.
    writePreferences ("[User]/none.xml", "<VALUE name=\"Author\" val=\"cut");
    const auto before = prefsFile().loadFileAsString();
    // Ownership changes only after the file is written: both the folder, which decides who may
    // rename inside it, and the file go to the other user.
    ASSERT_EQ (chown (prefsFile().getParentDirectory().getFullPathName().toRawUTF8(), someoneElse, (gid_t) -1), 0);
    ASSERT_EQ (chown (prefsFile().getFullPathName().toRawUTF8(), someoneElse, (gid_t) -1), 0);

    testing::internal::CaptureStdout();
    {
        PluginCore core;
        EXPECT_TRUE (core.isSetUp());
        core.setPreference ("TestKey", "changed as root");
    }
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE (out.find ("changes will not be saved"), std::string::npos) << out;
    EXPECT_TRUE (keptCopies().isEmpty()) << "renamed in another user's folder";
    EXPECT_EQ (prefsFile().loadFileAsString(), before) << "written over";
    // Rules out leftovers under any name, such as a temporary file from a save given up halfway,
    // which keptCopies() would not match.
    EXPECT_EQ (prefsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (HostileFiles, ProgramChangeLinksToOneFileShareOneProgram)
{
    writePreferences ("[User]/none.xml");
    // Two megabytes of notes make a copy for each slot costly, which is what sharing avoids.
    const auto notes = juce::String::repeatedString ("n", 2 * 1024 * 1024);
    ASSERT_TRUE (presets.getChildFile ("big.xml").replaceWithText (programText ("big", notes)));
    juce::String bank ("<Bank>");
    for (int i = 0; i < 4; ++i)
        bank += programText ("b" + juce::String (i));
    ASSERT_TRUE (presets.getChildFile ("bank.xml").replaceWithText (bank + "</Bank>"));

    testing::internal::CaptureStdout();
    PluginCore core;
    ProgramChangeLink links[kNumProgramChangeSlots];
    for (int i = 0; i < kNumProgramChangeSlots; ++i)
        links[i] = { "big", "[User]/big.xml" };
    // The first four slots are pointed at the bank instead. Programs in a bank are counted from 1
    // in the alias, so slot 0 gets "[UsBk]/bank.xml/1", which is "b0".
    for (int i = 0; i < 4; ++i)
        links[i] = { "b" + juce::String (i), "[UsBk]/bank.xml/" + juce::String (i + 1) };
    auto& store = core.getPresetStore();
    store.setProgramChangeLinks (links);
    for (int i = 0; i < kNumProgramChangeSlots; ++i)
        EXPECT_TRUE (store.hasCachedProgram (i)) << i;
    // Four bank programs and one "big" shared by the remaining slots. Programs from one bank file
    // still count separately, because their aliases name different entries.
    EXPECT_EQ (store.countCachedPrograms(), 5);
    // The text is not needed, but the capture has to be closed before another test can start one.
    testing::internal::GetCapturedStdout();
}

TEST_F (HostileFiles, TheSlotsCacheHasAMemoryCap)
{
    // Three presets with 12 MB of notes each: two of them, about 24 MB, must fit under the cap,
    // and the third, at about 36 MB, must not.
    const auto notes = juce::String::repeatedString ("n", 12 * 1024 * 1024);
    ProgramChangeLink links[kNumProgramChangeSlots];
    for (int i = 0; i < 3; ++i)
    {
        const auto name = "p" + juce::String (i);
        ASSERT_TRUE (presets.getChildFile (name + ".xml").replaceWithText (programText (name, notes)));
        links[i] = { name, "[User]/" + name + ".xml" };
    }
    PresetTestCore core;
    // Set by hand, because this test writes no preferences file that could supply the root.
    core.library.libraryRoot = dir.getChildFile ("lib").getFullPathName();
    core.store.setProgramChangeLinks (links);
    EXPECT_TRUE (core.store.hasCachedProgram (0));
    EXPECT_TRUE (core.store.hasCachedProgram (1));
    // Slots are filled in order and the one that would pass the cap stays empty; those already
    // filled are kept.
    EXPECT_FALSE (core.store.hasCachedProgram (2));
    EXPECT_EQ (core.pendingMessage, PresetStore::kMessageLinksTooLarge);
}

TEST_F (HostileFiles, InstancesCreatedOnFourThreadsAtOnce)
{
    writePreferences ("[User]/none.xml");
    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<PluginCore>> cores (4);
    std::vector<std::thread> threads;
    // Works as a starting gate: each thread counts itself in and spins until all four have
    // arrived, so that the constructors really overlap.
    std::atomic<int> ready { 0 };
    // The index is captured by value because the loop variable changes and ends while threads run.
    // The vector already has its four elements and is not resized, so each thread writes its own
    // element without a lock.
    for (size_t i = 0; i < cores.size(); ++i)
        threads.emplace_back ([&, i]
                              {
                                  ++ready;
                                  while (ready.load() < 4)
                                      std::this_thread::yield();
                                  cores[i] = std::make_unique<PluginCore>();
                              });
    // Joining comes before the pointers are read; it also makes the threads' writes visible here.
    for (auto& t : threads)
        t.join();
    for (auto& c : cores)
    {
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (c->isSetUp());
    }
    // The cores are destroyed on the test's thread, not on those that made them, and before the
    // capture ends so that their output stays out of the log.
    cores.clear();
    testing::internal::GetCapturedStdout();
}
