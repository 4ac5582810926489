// Finding presets: search words, the scan of a user folder written here on disk, the factory
// and host banks, the "PresetSearch" thread's batches and restarts, and what the found list
// does with its rows (texts, menu, delete, hide, set as default, drag text, double-click).

#include "core/PresetStore.h"
#include "tests/support/thread_state.h"
#include "tests/support/time_scale.h"
#include "preset_files.h"
#include "presets/FoundPresetsModel.h"
#include "presets/LibraryPaths.h"
#include "presets/PresetLibraryScan.h"
#include "presets/PresetSearchThread.h"
#include "presets/SearchWords.h"
#include "temp_home.h"
#include "tests/support/preset_browser_fakes.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An empty value gives no attribute at all, so attr ("Tags", "Rock") yields ` Tags="Rock"` with
// its leading space and attr ("Tags", "") yields nothing. The value goes in as it stands, so
// callers must not pass quotes, ampersands or angle brackets.
juce::String attr (const char* name, const juce::String& value)
{
    return value.isEmpty() ? juce::String() : juce::String (" ") + name + "=\"" + value + "\"";
}

/** A program element with the texts the scan reads. */
juce::String presetText (const juce::String& name, const juce::String& tags = {}, const juce::String& notes = {},
                         const juce::String& application = "Tarvo2", const juce::String& author = {})
{
    // Name is written even when empty, while the other attributes vanish when empty. So presetText
    // ("") means a program with an empty name, and a program without an Application attribute
    // needs an explicit "" because the default is Tarvo2.
    return "<Program Version=\"2\"" + attr ("Application", application) + " Name=\"" + name + "\""
           + attr ("Tags", tags) + attr ("Notes", notes) + attr ("Author", author) + "><Parameters/></Program>";
}

juce::StringArray urlsOf (const PresetEntryList& entries) { return PresetLibraryScan::urlsOf (entries); }

/** A turn of the message loop of a fixed time: a wait's step, or a round's turn by design. */
void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Runs the message loop until the condition holds (at most 20 s on a quiet machine). */
template <typename Condition>
bool pumpUntil (Condition done)
{
    // The condition is looked at before the clock, so one that already holds returns true without
    // turning the loop, and messages still waiting then stay unhandled. Tests that need those call
    // pumpPosted() afterwards.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (20000);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (2); // the step between two looks, inside the wait
    }
    return true;
}

/** Runs the message loop until every message posted before the call has been handled (one of
    its own, posted behind them, has): what a finished search published by message is in. */
bool pumpPosted()
{
    // The flag is shared with the posted lambda because pumpUntil may give up first. The message
    // can then still run after this function has returned, and a flag on the stack would be gone
    // by that time.
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { handled->store (true); });
    return pumpUntil ([handled] { return handled->load(); });
}

// Gives each test a library on disk: libraryRoot is the temporary folder itself, and "[User]"
// stands for Tarvo2/Presets below it. Paths given to write() are relative to that presets folder,
// so "Mix/a.xml" is found again as "[User]/Mix/a.xml".
struct SearchFixture : public ::testing::Test
{
    void SetUp() override
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        root = TempHome::makeFolder ("search");
        library.libraryRoot = root.getFullPathName();
        presets = root.getChildFile ("Tarvo2/Presets");
    }
    void TearDown() override { root.deleteRecursively(); }

    void write (const juce::String& below, const juce::String& text) { writeLibraryFile (presets, below, text); }
    void writeBytes (const juce::String& below, const juce::MemoryBlock& data)
    {
        writeLibraryFile (presets, below, data);
    }
    // Leaves the words empty, so every program of the folder is listed. The library is assigned
    // into the request, so a running thread does not read the fixture's own member.
    PresetSearchRequest folderRequest (const juce::String& alias) const
    {
        PresetSearchRequest r;
        r.mode = PresetSearchRequest::folder;
        r.folderAlias = alias;
        r.library = library;
        return r;
    }
    // Runs the scan on the calling thread with batches off and no target, so all entries land in
    // the returned list and nothing can ask the scan to stop.
    PresetEntryList scan (const juce::String& alias, const juce::StringArray& words = {})
    {
        PresetEntryList found;
        PresetLibraryScan::scanPresetFolder (library, words, alias, false, found, nullptr);
        return found;
    }

    juce::File root, presets;
    PresetLibrary library;
};

/** Counts and keeps what a scan hands over. */
struct RecordingTarget final : public PresetScanTarget
{
    // With the default of -1 the first test fails, nothing is counted and the scan runs to its
    // end. With 3, the calls numbered 1 to 3 answer false and the fourth answers true. The counter
    // is mutable because the interface makes this method const.
    bool scanShouldExit() const override { return exitAfterFiles >= 0 && ++asked > exitAfterFiles; }
    // Each batch is kept apart rather than joined to the last, so a test can check where the
    // borders fall.
    void appendAndPublish (const PresetEntryList& batch) override { batches.push_back (batch); }
    std::vector<PresetEntryList> batches;
    int exitAfterFiles = -1;
    mutable int asked = 0;
};

/** The found list as the thread sees it: rows appended under the message-manager lock. */
struct RecordingSink final : public PresetResultsSink
{
    void appendResults (const PresetEntryList& batch) override
    {
        // The vector has no lock of its own: tests read its size on the message thread while a
        // scan is running, and only the message-manager lock keeps the two apart. The check also
        // holds on the message thread itself, which is how runNow() can use this sink directly.
        jassert (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
        entries.insert (entries.end(), batch.begin(), batch.end());
    }
    void publishResults() override { ++published; }
    PresetEntryList entries;
    int published = 0;
};
} // namespace

//==============================================================================
TEST (SearchWords, TableOfQueries)
{
    struct Case
    {
        const char* text;
        juce::StringArray words;
    };
    // Commas and white space both separate words. Either kind of quote keeps a phrase together,
    // the phrase is trimmed, and a phrase with nothing left is dropped. An apostrophe inside a
    // word is no quote, so "it's" stays one word.
    const Case cases[] = {
        { "rock, \"dark pad\"", { "rock", "dark pad" } },
        { "", {} },
        { "  \t\r\n ", {} },
        { ",,, ,", {} },
        { "Echo", { "Echo" } },
        { "a,b c", { "a", "b", "c" } },
        { "'single' x", { "single", "x" } },
        { "\" padded phrase \"", { "padded phrase" } },
        { "\"\" \" \"", {} },
        { "it's", { "it's" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseSearchWords (c.text), c.words) << c.text;
}

TEST (SearchWords, MatchingLooksAtUrlNameTagsAndAuthorNeverNotes)
{
    // Every word must be found, but not all in the same text: here "rock" comes from the tags and
    // "dark pad" from the name, both ignoring case. In the second entry "rock" still matches, but
    // the phrase is nowhere.
    const auto words = parseSearchWords ("rock, \"dark pad\"");
    EXPECT_TRUE (PresetListEntry::matches (words, "[User]/a.xml", "Dark Pad 2", "Rock", ""));
    EXPECT_FALSE (PresetListEntry::matches (words, "[User]/b.xml", "Bright", "rock", ""));

    PresetListEntry notesOnly;
    notesOnly.url = "[User]/b.xml";
    notesOnly.name = "Bright";
    notesOnly.tags = "rock";
    notesOnly.notes = "a dark pad";
    // The notes do contain the missing phrase, so this would turn true if they were ever searched.
    EXPECT_FALSE (notesOnly.matches (words));

    struct Case
    {
        const char* query;
        bool matches;
    };
    // No words at all match everything. "USER" is found in the url's alias and "pads/warm" in its
    // path, so folder names can be searched too. "warm cold" fails because one found word is not
    // enough.
    const Case cases[] = {
        { "", true },          { "USER", true },     { "pads/warm", true }, { "WARM", true },
        { "echo", true },      { "someone", true },  { "warm echo", true },  { "warm cold", false },
        { "secret", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetListEntry::matches (parseSearchWords (c.query), "[User]/Pads/Warm.xml", "Warm", "Echo,Pitch",
                                             "Someone"),
                   c.matches)
            << c.query;
}

//==============================================================================
TEST_F (SearchFixture, FolderScanKindsUrlsBankFlagsOrderAndSkips)
{
    write ("Mix/a.xml", presetText ("Alpha", "Rock", "", "Tarvo2", "Me"));
    // The number in a bank url is the child's place in the file, counted from 1, not its place in
    // the list. The unnamed program takes number 2 without being listed, so B3 keeps /3, and it is
    // listed although its element is not a Program.
    write ("Mix/bank.xml", "<Bank Application=\"Tarvo2\">" + presetText ("B1") + presetText ("") + "<Other Name=\"B3\"/>"
                               + "</Bank>");
    write ("Mix/UPPER.XML", presetText ("Upper"));
    // This shorter application name is accepted as well, unlike "Other" or a missing attribute in
    // the files below.
    write ("Mix/first.xml", presetText ("First Edition", "", "", "tarvo"));
    // From here on come files that must not be listed: a hidden name, a foreign or missing
    // application, an empty name, another root element, text that is not XML, and an empty file.
    // The one in Sub is a good preset, left out because a folder scan does not go into subfolders.
    write ("Mix/.hidden.xml", presetText ("Hidden"));
    write ("Mix/foreign.xml", presetText ("Foreign", "", "", "Other"));
    write ("Mix/noapp.xml", presetText ("No application", "", "", ""));
    write ("Mix/unnamed.xml", presetText (""));
    write ("Mix/other.xml", "<Partset Application=\"Tarvo2\" Name=\"P\"/>");
    write ("Mix/broken.xml", "no XML here");
    write ("Mix/empty.xml", "");
    write ("Mix/Sub/deeper.xml", presetText ("Deeper"));
    // A folder whose name ends like a preset file, to show that the extension alone does not make
    // an entry.
    presets.getChildFile ("Mix/dir.xml").createDirectory();
    writeBytes ("Mix/c.fxp", vstFile (1, stateChunk (presetText ("Gamma"))));
    // A bank inside an .fxp gives no entry, while the same content inside an .fxb (e.fxb below) is
    // listed program by program.
    writeBytes ("Mix/bankroot.fxp", vstFile (1, stateChunk (bank ({ presetText ("NotListed") }))));
    // An .fxb holding one bare program gets the number 0 and does not count as a bank, so its kind
    // is that of an .fxp. Numbers from 1 on are kept for programs inside a real bank, as in e.fxb.
    writeBytes ("Mix/d.fxb", vstFile (2, stateChunk (presetText ("Delta"))));
    writeBytes ("Mix/e.fxb", vstFile (2, stateChunk (bank ({ presetText ("E1"), presetText ("E2") }))));
    writeBytes ("Mix/.h.fxb", vstFile (2, stateChunk (presetText ("HiddenBank"))));
    writeBytes ("Mix/short.fxb", juce::MemoryBlock (100, true));
    // A pipe is never opened (it would block), nor is a file beyond the size cap read.
    ASSERT_EQ (::mkfifo (presets.getChildFile ("Mix/pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
    {
        // The block closes the stream, so the file is complete on disk before the scan. It starts
        // with a good program followed by kMaxTextBytes spaces, which XML allows after the root
        // element: only its size, past the cap by the length of that program, can keep it out.
        juce::FileOutputStream huge (presets.getChildFile ("Mix/huge.xml"));
        ASSERT_TRUE (huge.openedOk());
        huge << presetText ("Huge");
        huge.writeRepeatedByte (' ', (size_t) PresetXml::kMaxTextBytes);
    }

    struct Expected
    {
        const char* url;
        const char* name;
        int kind;
        bool inBank;
    };
    // The order is part of the check: .xml files first, then .fxb, then .fxp, each group sorted by
    // name without regard to case. A plain byte order would put UPPER.XML before a.xml.
    const Expected expected[] = {
        { "[User]/Mix/a.xml", "Alpha", userProgramFile, false },
        { "[UsBk]/Mix/bank.xml/1", "B1", userXmlBankProgram, true },
        { "[UsBk]/Mix/bank.xml/3", "B3", userXmlBankProgram, true },
        { "[User]/Mix/first.xml", "First Edition", userProgramFile, false },
        { "[User]/Mix/UPPER.XML", "Upper", userProgramFile, false },
        { "[UsFb]/Mix/d.fxb/0", "Delta", userVstProgramFile, false },
        { "[UsFb]/Mix/e.fxb/1", "E1", userFxbBankProgram, true },
        { "[UsFb]/Mix/e.fxb/2", "E2", userFxbBankProgram, true },
        { "[UsFp]/Mix/c.fxp", "Gamma", userVstProgramFile, false },
    };
    const auto found = scan ("[User]/Mix");
    // Stops here on a wrong count, because the loop below uses the index of a found entry to read
    // the expected table.
    ASSERT_EQ (found.size(), std::size (expected)) << urlsOf (found).joinIntoString (" ");
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].url, expected[i].url) << i;
        EXPECT_EQ (found[i].name, expected[i].name) << i;
        EXPECT_EQ (found[i].kind, expected[i].kind) << expected[i].url;
        EXPECT_EQ (found[i].inBank, expected[i].inBank) << expected[i].url;
        // The folder is the one scanned, also for programs inside a bank; the bank file itself
        // does not count as a folder.
        EXPECT_EQ (found[i].folder, "[User]/Mix") << expected[i].url;
    }
    EXPECT_EQ (found[0].tags, "Rock");
    EXPECT_EQ (found[0].author, "Me");

    // Search words filter; the store steps through the same list.
    EXPECT_EQ (urlsOf (scan ("[User]/Mix", parseSearchWords ("fxb"))),
               juce::StringArray ({ "[UsFb]/Mix/d.fxb/0", "[UsFb]/Mix/e.fxb/1", "[UsFb]/Mix/e.fxb/2" }));
    // "rock" is in the tags and "me" is the author, so a.xml is the only entry with both.
    EXPECT_EQ (urlsOf (scan ("[User]/Mix", parseSearchWords ("rock me"))), juce::StringArray ({ "[User]/Mix/a.xml" }));
    EXPECT_EQ (PresetStore::scanUserFolder (library, "[User]/Mix"), urlsOf (found));

    // Missing folders give nothing and are not made.
    EXPECT_TRUE (scan ("[User]/Nothing").empty());
    EXPECT_FALSE (presets.getChildFile ("Nothing").exists());
    // An alias that climbs out of the presets folder finds nothing, even though the folder it
    // would lead to exists.
    EXPECT_TRUE (scan ("[User]/../../").empty());
}

TEST_F (SearchFixture, ScanNeverMakesTheLibraryFolder)
{
    PresetLibrary elsewhere;
    elsewhere.libraryRoot = root.getChildFile ("not-there").getFullPathName();
    PresetEntryList found;
    // Scanning is a reading operation, so a missing library root must give an empty list and leave
    // the disk as it was.
    PresetLibraryScan::scanPresetFolder (elsewhere, {}, "[User]", false, found, nullptr);
    EXPECT_TRUE (found.empty());
    EXPECT_FALSE (root.getChildFile ("not-there").exists());
}

TEST_F (SearchFixture, BatchesAfterEveryTenthReadableProgram)
{
    // The numbers are padded to two digits so that name order equals number order and the batch
    // borders fall at known files.
    for (int i = 1; i <= 25; ++i)
        write ("Many/p" + juce::String (i).paddedLeft ('0', 2) + ".xml", presetText ("P" + juce::String (i)));
    // Has no name, so it is not listed and the remainder stays at five entries.
    write ("Many/unnamed.xml", presetText (""));

    RecordingTarget target;
    PresetEntryList rest;
    PresetLibraryScan::scanPresetFolder (library, {}, "[User]/Many", true, rest, &target);
    // 25 programs give p01 to p10 and p11 to p20 as batches. The remaining p21 to p25 come back
    // through the list argument and are not given to the target, so a caller with batches on must
    // still deliver that list itself.
    ASSERT_EQ (target.batches.size(), 2u);
    EXPECT_EQ (target.batches[0].size(), 10u);
    EXPECT_EQ (target.batches[0].front().name, "P1");
    EXPECT_EQ (target.batches[1].size(), 10u);
    EXPECT_EQ (target.batches[1].front().name, "P11");
    ASSERT_EQ (rest.size(), 5u);
    EXPECT_EQ (rest.back().name, "P25");

    // Programs that do not match still count towards the batches.
    RecordingTarget filtered;
    rest.clear();
    // The word is found in the names P2 and P20 to P25. The urls do not help, since p02.xml does
    // not contain "p2". Ten programs read make a batch however few of them matched, so both
    // batches hold a single entry.
    PresetLibraryScan::scanPresetFolder (library, parseSearchWords ("P2"), "[User]/Many", true, rest, &filtered);
    ASSERT_EQ (filtered.batches.size(), 2u);
    EXPECT_EQ (urlsOf (filtered.batches[0]), juce::StringArray ({ "[User]/Many/p02.xml" }));
    EXPECT_EQ (filtered.batches[1].size(), 1u); // p20
    EXPECT_EQ (rest.size(), 5u);                  // p21 to p25

    // Without batches the whole folder comes at once; asked to stop, the scan stops at once.
    RecordingTarget stopping;
    // The target answers false three times and then true, so three programs are read. They stay in
    // the list: stopping does not empty it, and a caller that no longer wants them has to drop
    // them.
    stopping.exitAfterFiles = 3;
    rest.clear();
    PresetLibraryScan::scanPresetFolder (library, {}, "[User]/Many", false, rest, &stopping);
    EXPECT_TRUE (stopping.batches.empty());
    EXPECT_EQ (rest.size(), 3u);
}

TEST (PresetBanks, FactoryAndHostBanksCountEveryChild)
{
    // The Comment element is child 1, so the programs get the numbers 2, 3 and 4. The program
    // without a name is listed as "untitled" here, whereas in a user's bank file an unnamed one is
    // left out.
    const auto factory = "<Bank><Comment/>" + presetText ("One", "Pad") + "<Program Tags=\"x\"/>" + presetText ("Three")
                         + "</Bank>";
    PresetEntryList found;
    PresetLibraryScan::scanFactoryBank ({}, found, factory, {});
    ASSERT_EQ (urlsOf (found), juce::StringArray ({ "[Fact]/2", "[Fact]/3", "[Fact]/4" }));
    EXPECT_EQ (found[0].name, "One");
    EXPECT_EQ (found[1].name, "untitled");
    EXPECT_EQ (found[0].kind, factoryProgram);
    // Factory programs do not count as bank programs, though they come from a Bank element; the
    // same text read as the host bank below gives entries that do.
    EXPECT_FALSE (found[0].inBank);
    EXPECT_EQ (found[0].folder, "[Fact]");

    // Hidden urls are compared without regard to case, and one that names no program is ignored.
    // The others keep their numbers: hiding child 2 does not turn /3 into /2, or stored urls would
    // point to another preset.
    for (const char* hidden : { "[Fact]/2", "[fACT]/2", "[FACT]/2" })
    {
        found.clear();
        PresetLibraryScan::scanFactoryBank ({}, found, factory, { "[Fact]/9", hidden });
        EXPECT_EQ (urlsOf (found), juce::StringArray ({ "[Fact]/3", "[Fact]/4" })) << hidden;
    }
    found.clear();
    PresetLibraryScan::scanFactoryBank (parseSearchWords ("pad"), found, factory, {});
    EXPECT_EQ (urlsOf (found), juce::StringArray ({ "[Fact]/2" }));

    found.clear();
    PresetLibraryScan::scanHostBank ({}, found, factory);
    EXPECT_EQ (urlsOf (found), juce::StringArray ({ "[BkCk]/2", "[BkCk]/3", "[BkCk]/4" }));
    EXPECT_EQ (found[0].kind, hostBankProgram);
    EXPECT_TRUE (found[0].inBank);

    // Empty, unreadable and cut-off bank texts all count as a bank without programs.
    for (const char* bad : { "", "not xml", "<Bank" })
    {
        found.clear();
        PresetLibraryScan::scanHostBank ({}, found, bad);
        PresetLibraryScan::scanFactoryBank ({}, found, bad, {});
        EXPECT_TRUE (found.empty()) << bad;
    }
}

//==============================================================================
TEST_F (SearchFixture, SearchListsFactoryHostThenUserFoldersDepthFirst)
{
    write ("a.xml", presetText ("Top echo"));
    write ("B/b.xml", presetText ("In B echo"));
    write ("B/C/c.xml", presetText ("In C echo"));
    write ("D/d.xml", presetText ("In D echo"));
    write ("D/other.xml", presetText ("not matching"));
    // The folder is hidden but the file in it is not. Hidden folders are walked, while a hidden
    // file is skipped by the folder scan.
    write (".Hid/h.xml", presetText ("Hidden folder echo"));
    // A link back up is walked once only.
    ASSERT_EQ (::symlink (presets.getFullPathName().toRawUTF8(),
                          presets.getChildFile ("B/loop").getFullPathName().toRawUTF8()),
               0);

    // The mode is left at its default, which covers the factory bank, the host bank and the whole
    // user folder, instead of the one folder that folderRequest() asks for.
    PresetSearchRequest request;
    request.words = parseSearchWords ("echo");
    request.library = library;
    request.factoryBankText = "<Bank>" + presetText ("Factory echo") + presetText ("Factory dry") + "</Bank>";
    request.hostBankText = "<Bank>" + presetText ("Host echo") + "</Bank>";

    RecordingSink sink;
    // Runs the search to its end on this thread. Its result is checked against the full order
    // first and then serves as the reference for the threaded run.
    PresetSearchThread::runNow (request, sink);
    EXPECT_EQ (urlsOf (sink.entries),
               juce::StringArray ({ "[Fact]/1", "[BkCk]/1", "[User]/a.xml", "[User]/.Hid/h.xml", "[User]/B/b.xml",
                                    "[User]/B/C/c.xml", "[User]/D/d.xml" }));

    // The same from the "PresetSearch" thread, published under the message-manager lock.
    RecordingSink threaded;
    // Declared after the sink it writes to, so it is destroyed first and cannot outlive it.
    PresetSearchThread thread (threaded);
    thread.start (request);
    // The wait has to turn the message loop, because the thread appends under the message-manager
    // lock. A wait that just blocked this thread would keep the search from ever finishing.
    ASSERT_TRUE (pumpUntil ([&] { return ! thread.isRunning(); }));
    // The thread may have ended with its last message still in the queue, so the entries are
    // compared only after the queue has been worked off.
    EXPECT_TRUE (pumpPosted());
    EXPECT_EQ (urlsOf (threaded.entries), urlsOf (sink.entries));
}

TEST_F (SearchFixture, RestartDuringALargeScanShowsNoneOfTheOldResults)
{
    auto big = presets.getChildFile ("Big");
    big.createDirectory();
    // Enough files that the scan should still be running when its first batch has arrived.
    for (int i = 0; i < 2000; ++i)
        big.getChildFile ("p" + juce::String (i).paddedLeft ('0', 4) + ".xml")
            .replaceWithText (presetText ("Old " + juce::String (i)));
    write ("Small/s1.xml", presetText ("New 1"));
    write ("Small/s2.xml", presetText ("New 2"));

    RecordingSink sink;
    PresetSearchThread thread (sink);
    thread.start (folderRequest ("[User]/Big"));
    ASSERT_TRUE (pumpUntil ([&] { return sink.entries.size() >= 10; }));
    // If the scan were already over, nothing would be left to interrupt and the rest of the test
    // would prove nothing.
    ASSERT_TRUE (thread.isRunning()) << "the scan ended before the restart";

    // What a new request does: stop (waiting), clear the rows, start the next one.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    // The order matters: stop() returns only when the old scan can add nothing more, and then the
    // rows are cleared. Cleared first, the list could still receive a batch of "Old" entries
    // before the stop took hold.
    thread.stop();
    const auto stopMs = juce::Time::getMillisecondCounterHiRes() - before;
    sink.entries.clear();
    thread.start (folderRequest ("[User]/Small"));
    ASSERT_TRUE (pumpUntil ([&] { return ! thread.isRunning(); }));
    EXPECT_TRUE (pumpPosted());

    EXPECT_EQ (urlsOf (sink.entries), juce::StringArray ({ "[User]/Small/s1.xml", "[User]/Small/s2.xml" }));
    // The time is printed and not checked, since it depends on the machine.
    std::cout << "[ figures  ] stopping a scan of 2000 files took " << stopMs << " ms\n";

    // The same through the found list: a new request clears the rows, the old scan's later
    // batches never arrive.
    juce::StringArray hidden;
    FakeAsker asker;
    FoundPresetsModel model (FoundPresetsModel::loadMode, nullptr, {}, {}, library, hidden, asker);
    model.showFolder ("[User]/Big");
    ASSERT_TRUE (pumpUntil ([&] { return model.getNumRows() >= 20; }));
    ASSERT_TRUE (model.isSearching());
    // While a scan runs, rows arrive in whole batches of ten, because every file in this folder is
    // readable and there are no search words.
    EXPECT_EQ (model.getNumRows() % 10, 0);
    // This search goes through the entire library, the Big folder included, but none of the "Old"
    // names match. Any "Old" row in the result would therefore come from the scan that was
    // replaced.
    model.startSearch ("New");
    EXPECT_TRUE (model.isCurrentSource ("New"));
    ASSERT_TRUE (pumpUntil ([&] { return ! model.isSearching(); }));
    EXPECT_TRUE (pumpPosted());
    EXPECT_EQ (model.getUrls(), juce::StringArray ({ "[User]/Small/s1.xml", "[User]/Small/s2.xml" }));
}

TEST_F (SearchFixture, RestartWhileTheThreadWaitsForTheMessageLoop)
{
    // The message thread is busy (not dispatching) when the new request comes: the waiting
    // batch is dropped, not appended after the list was cleared.
    for (int i = 0; i < 30; ++i)
        write ("Wait/p" + juce::String (i).paddedLeft ('0', 2) + ".xml", presetText ("W" + juce::String (i)));
    RecordingSink sink;
    PresetSearchThread thread (sink);
    // No message is dispatched between this start and stop(), so the thread cannot get the lock
    // for its first batch of ten out of the 30 files.
    thread.start (folderRequest ("[User]/Wait"));
    // The thread comes to wait for the lock with its first batch.
    EXPECT_TRUE (tarvo2::test::waitUntilBlocked ([] { return tarvo2::test::threadIdNamed ("PresetSearch"); }));
    // Called on the very thread whose message loop the search is waiting for. stop() therefore has
    // to break off that wait; waiting for the batch to be delivered would hang both threads.
    thread.stop();
    // A batch it published all the same would be in once the messages posted by now are.
    EXPECT_TRUE (pumpPosted());
    EXPECT_TRUE (sink.entries.empty());
}

//==============================================================================
namespace
{
// The set keeps its rows sorted and without duplicates, so the order of the arguments is lost: {
// 7, 2 } and { 2, 7 } are the same selection. Each range is half open, so { r, r + 1 } is exactly
// one row.
juce::SparseSet<int> rowsOf (std::initializer_list<int> rows)
{
    juce::SparseSet<int> s;
    for (int r : rows)
        s.addRange ({ r, r + 1 });
    return s;
}

// Adds one preset of each user kind to the library, plus a factory bank of three and a host bank
// of one, and the fakes that record what the model asks for.
struct FoundListFixture : public SearchFixture
{
    void SetUp() override
    {
        // Has to come first, as it sets the presets folder that the write calls below use.
        SearchFixture::SetUp();
        write ("Pads/Warm.xml", presetText ("Warm"));
        write ("Pads/Banks.xml", "<Bank Application=\"Tarvo2\">" + presetText ("K1") + presetText ("K2") + "</Bank>");
        writeBytes ("Pads/One.fxb", vstFile (2, stateChunk (presetText ("Single"))));
        writeBytes ("Pads/Two.fxb", vstFile (2, stateChunk (bank ({ presetText ("F1"), presetText ("F2") }))));
        writeBytes ("Pads/Lead.fxp", vstFile (1, stateChunk (presetText ("Lead"))));
    }

    // The model keeps working with the fixture's handler, hidden list, asker and owner, which
    // outlive it because tests hold it in a local. The bank texts are passed at this moment, so a
    // test that wants other banks must set them before the call.
    std::unique_ptr<FoundPresetsModel> makeModel (int mode, const PresetLibrary& lib)
    {
        auto m = std::make_unique<FoundPresetsModel> (mode, &handler, factoryBank, hostBank, lib, hidden, asker);
        m->setOwner (&owner);
        return m;
    }

    // Rows are looked up by url because their positions move with every deletion. A missing url
    // gives -1, which tests use to show that a row has gone.
    int rowOf (const FoundPresetsModel& m, const juce::String& url)
    {
        for (int r = 0; r < m.getNumRows(); ++r)
            if (m.getEntry (r).url == url)
                return r;
        return -1;
    }

    juce::String factoryBank = "<Bank>" + presetText ("Fac1") + presetText ("Fac2") + presetText ("Fac3") + "</Bank>";
    juce::String hostBank = "<Bank>" + presetText ("Host1") + "</Bank>";
    juce::StringArray hidden;
    FakePresetHandler handler;
    FakeAsker asker;
    FakeBrowserPanel owner;
};
} // namespace

TEST_F (FoundListFixture, RowTextsMenusAndDragText)
{
    auto m = makeModel (FoundPresetsModel::loadMode, library);
    m->searchNow ("");
    // Eleven rows: three factory programs, one host program, Warm, two from Banks.xml, one from
    // One.fxb, two from Two.fxb, and Lead.
    ASSERT_EQ (m->getNumRows(), 1 + 3 + 1 + 2 + 1 + 2 + 1 + 0) << m->getUrls().joinIntoString (" ");

    struct Case
    {
        const char* url;
        const char* text;
        int menuItems;
    };
    // Only programs inside a bank get a suffix, and these lack "Delete", since they have no file
    // of their own. One.fxb holds a single program and is treated like a file. Factory programs do
    // offer "Delete", which hides them.
    const Case cases[] = {
        { "[Fact]/2", "Fac2", 2 },
        { "[BkCk]/1", "Host1 (bank)", 1 },
        { "[User]/Pads/Warm.xml", "Warm", 2 },
        { "[UsBk]/Pads/Banks.xml/2", "K2 (xml bank)", 1 },
        { "[UsFb]/Pads/One.fxb/0", "Single", 2 },
        { "[UsFb]/Pads/Two.fxb/1", "F1 (fxb)", 1 },
        { "[UsFp]/Pads/Lead.fxp", "Lead", 2 },
    };
    for (const auto& c : cases)
    {
        const int row = rowOf (*m, c.url);
        ASSERT_GE (row, 0) << c.url;
        EXPECT_EQ (m->getRowText (row), c.text) << c.url;
        const auto items = m->getMenuItems (row);
        ASSERT_EQ ((int) items.size(), c.menuItems) << c.url;
        EXPECT_EQ (items[0].text, "Set as Default");
        // Numbering starts at 1 because a JUCE popup menu returns 0 when it is closed without a
        // choice.
        EXPECT_EQ (items[0].result, 1);
        if (c.menuItems == 2)
        {
            EXPECT_EQ (items[1].text, "Delete");
            EXPECT_EQ (items[1].result, 2);
        }
    }
    EXPECT_EQ (m->getRowText (-1), "");
    EXPECT_TRUE (m->getMenuItems (999).empty());

    // Drag text: the first row's folder, then url and "copy"/"move" per row.
    const int warm = rowOf (*m, "[User]/Pads/Warm.xml");
    const int fac3 = rowOf (*m, "[Fact]/3");
    const int k1 = rowOf (*m, "[UsBk]/Pads/Banks.xml/1");
    // The rows come in list order, not in the order given: [Fact]/3 stands above Warm, so the
    // first line is its folder. A program that is a file of its own is moved, any other is copied.
    EXPECT_EQ (m->getDragSourceDescription (rowsOf ({ warm, fac3 })),
               "[Fact]\n[Fact]/3\ncopy\n[User]/Pads/Warm.xml\nmove\n");
    // For a bank program the folder is the one the bank file lies in, and the program is copied so
    // that the bank stays whole.
    EXPECT_EQ (m->getDragSourceDescription (rowsOf ({ k1, warm })),
               "[User]/Pads\n[UsBk]/Pads/Banks.xml/1\ncopy\n[User]/Pads/Warm.xml\nmove\n");
    EXPECT_EQ (m->getDragSourceDescription ({}), "");

    // Row 999 is beyond the end and is dropped without affecting the other two.
    const auto links = m->getSelectedPresets (rowsOf ({ warm, fac3, 999 }));
    ASSERT_EQ (links.size(), 2u);
    EXPECT_EQ (links[0].url, "[Fact]/3");
    EXPECT_EQ (links[1].name, "Warm");
}

TEST_F (FoundListFixture, DeleteAsksThenDeletesFilesHidesFactoryAndKeepsBankPrograms)
{
    auto m = makeModel (FoundPresetsModel::loadMode, library);
    m->searchNow ("");
    const int rowsBefore = m->getNumRows();

    // Cancel changes nothing.
    asker.answer = false;
    m->deleteSelected (rowsOf ({ rowOf (*m, "[User]/Pads/Warm.xml") }));
    EXPECT_EQ (asker.questions, juce::StringArray ({ "Are you sure you want to remove the selected preset?" }));
    EXPECT_TRUE (presets.getChildFile ("Pads/Warm.xml").existsAsFile());
    EXPECT_EQ (m->getNumRows(), rowsBefore);

    asker.answer = true;
    asker.questions.clear();
    // All rows are looked up before the call, against the unchanged list. Of the five, three go:
    // Warm and One.fxb lose their files and [Fact]/2 is hidden. The host program and the one
    // inside Banks.xml stay.
    m->deleteSelected (rowsOf ({ rowOf (*m, "[User]/Pads/Warm.xml"), rowOf (*m, "[Fact]/2"), rowOf (*m, "[BkCk]/1"),
                                 rowOf (*m, "[UsFb]/Pads/One.fxb/0"), rowOf (*m, "[UsBk]/Pads/Banks.xml/1") }));
    EXPECT_EQ (asker.questions, juce::StringArray ({ "Are you sure you want to remove the selected presets?" }));
    // Passing over programs that cannot be deleted singly is not a failure, so nothing is reported
    // for them.
    EXPECT_TRUE (asker.reports.isEmpty());
    EXPECT_FALSE (presets.getChildFile ("Pads/Warm.xml").exists());
    EXPECT_FALSE (presets.getChildFile ("Pads/One.fxb").exists());
    EXPECT_TRUE (presets.getChildFile ("Pads/Banks.xml").existsAsFile());
    EXPECT_EQ (hidden, juce::StringArray ({ "[Fact]/2" }));
    EXPECT_EQ (m->getNumRows(), rowsBefore - 3);
    EXPECT_LT (rowOf (*m, "[Fact]/2"), 0);
    EXPECT_GE (rowOf (*m, "[BkCk]/1"), 0);
    EXPECT_GE (rowOf (*m, "[UsBk]/Pads/Banks.xml/1"), 0);

    // Hiding again does not list it twice; a new search leaves it out.
    hidden.set (0, "[FACT]/2");
    m->clearResults();
    m->searchNow ("");
    EXPECT_LT (rowOf (*m, "[Fact]/2"), 0);
    m->deleteSelected ({});
    // The count is still the one from the deletion above: with nothing selected, no question is
    // asked.
    EXPECT_EQ (asker.questions.size(), 1);
}

TEST_F (FoundListFixture, AFailedDeletionKeepsItsRowAndSaysSo)
{
    auto m = makeModel (FoundPresetsModel::loadMode, library);
    m->listFolderNow ("[User]/Pads");
    // Tests run as root, whom permission bits do not stop: the file system refuses instead.
    m->setFileRemover ([] (const juce::File&) { return false; });
    // The first refusal does not end the deletion; each file gets its own attempt and its own
    // report, and both rows stay because their files do.
    m->deleteSelected (rowsOf ({ rowOf (*m, "[User]/Pads/Warm.xml"), rowOf (*m, "[UsFp]/Pads/Lead.fxp") }));
    EXPECT_EQ (asker.reports, juce::StringArray ({ "File 'Warm.xml' could not be deleted.",
                                                   "File 'Lead.fxp' could not be deleted." }));
    EXPECT_GE (rowOf (*m, "[User]/Pads/Warm.xml"), 0);
    EXPECT_GE (rowOf (*m, "[UsFp]/Pads/Lead.fxp"), 0);
    EXPECT_TRUE (presets.getChildFile ("Pads/Warm.xml").existsAsFile());

    // A file that is gone already, or a folder where the file was, is passed over: row removed.
    m->setFileRemover (nullptr);
    asker.reports.clear();
    const auto lead = presets.getChildFile ("Pads/Lead.fxp");
    ASSERT_TRUE (lead.deleteFile());
    // create() also makes the missing parent, so Lead.fxp is now a folder with a file in it. That
    // file must survive: deleting a preset may not remove a folder tree that happens to have its
    // name.
    ASSERT_TRUE (lead.getChildFile ("keep").create().wasOk());
    m->deleteSelected (rowsOf ({ rowOf (*m, "[UsFp]/Pads/Lead.fxp") }));
    EXPECT_TRUE (asker.reports.isEmpty());
    EXPECT_LT (rowOf (*m, "[UsFp]/Pads/Lead.fxp"), 0);
    EXPECT_TRUE (lead.getChildFile ("keep").existsAsFile());
}

TEST_F (FoundListFixture, DeletingWithoutALibraryFolderTouchesNothingOutside)
{
    // The rows came from a library that is gone (or whose folder cannot be made): the same
    // names exist elsewhere, in the working folder and at the top of the temporary home.
    auto m = makeModel (FoundPresetsModel::loadMode, library);
    m->listFolderNow ("[User]/Pads");
    ASSERT_GE (rowOf (*m, "[User]/Pads/Warm.xml"), 0);

    const auto outside = TempHome::makeFolder ("outside");
    outside.getChildFile ("Pads").createDirectory();
    // Has the same relative path as the listed preset. If an empty or missing library root led to
    // a relative path, the deletion would hit this file through the working folder set below.
    outside.getChildFile ("Pads/Warm.xml").replaceWithText ("keep");
    struct Root
    {
        const char* what;
        juce::String libraryRoot;
    };
    const auto blocker = outside.getChildFile ("blocker");
    blocker.replaceWithText ("a file where the library folder should be");
    const Root roots[] = {
        { "missing", outside.getChildFile ("gone").getFullPathName() },
        { "cannot be made", blocker.getFullPathName() },
        { "a path from the root", "/" },
    };
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    outside.setAsCurrentWorkingDirectory();
    for (const auto& r : roots)
    {
        // The model was made with this same library object, so the root changes under rows that
        // are already listed, and the deletion has to resolve their urls against the new one.
        library.libraryRoot = r.libraryRoot;
        const int rows = m->getNumRows();
        m->deleteSelected (rowsOf ({ rowOf (*m, "[User]/Pads/Warm.xml") }));
        EXPECT_TRUE (outside.getChildFile ("Pads/Warm.xml").existsAsFile()) << r.what;
        EXPECT_TRUE (presets.getChildFile ("Pads/Warm.xml").existsAsFile()) << r.what;
        EXPECT_FALSE (outside.getChildFile ("gone").exists()) << r.what;
        // Whether the row goes or stays is left open here; what matters is that no file is touched
        // and no folder made.
        EXPECT_LE (m->getNumRows(), rows);
        m->clearResults();
        // Puts the real root back and lists the folder again, so that each case starts with a row
        // for Warm.xml.
        library.libraryRoot = root.getFullPathName();
        m->listFolderNow ("[User]/Pads");
    }
    // The working folder belongs to the whole process, so it is restored for later tests, and
    // before the folder it points to is deleted.
    cwd.setAsCurrentWorkingDirectory();
    outside.deleteRecursively();
}

TEST_F (FoundListFixture, SetAsDefaultReportsAFailure)
{
    auto m = makeModel (FoundPresetsModel::loadMode, library);
    m->listFactoryBankNow();
    ASSERT_EQ (m->getUrls(), juce::StringArray ({ "[Fact]/1", "[Fact]/2", "[Fact]/3" }));
    // Rows count from 0 and bank children from 1, so row 1 is [Fact]/2.
    m->menuChosen (1, FoundPresetsModel::setAsDefault, rowsOf ({ 1 }));
    EXPECT_EQ (handler.defaults, juce::StringArray ({ "[Fact]/2" }));
    EXPECT_TRUE (asker.reports.isEmpty());
    handler.defaultSaves = false;
    m->menuChosen (2, FoundPresetsModel::setAsDefault, rowsOf ({ 2 }));
    EXPECT_EQ (asker.reports, juce::StringArray ({ FoundPresetsModel::kDefaultNotSaved }));
}

TEST_F (FoundListFixture, SelectionDoubleClickAndReturnInEachMode)
{
    struct Case
    {
        int mode;
        bool saveWorks;
        int accepted;     // after a double-click, then after Return
        int saves;
        bool listAdded;
        bool shownAndLoaded;
    };
    // In load mode the double-click and Return each accept, which makes 2. In save mode each tries
    // to save and accepts only if that worked, so a failing save gives 2 saves and 0 accepted. In
    // edit mode nothing is accepted, and one entry is added to the list.
    const Case cases[] = {
        { FoundPresetsModel::loadMode, true, 2, 0, false, true },
        { FoundPresetsModel::saveMode, true, 2, 2, false, false },
        { FoundPresetsModel::saveMode, false, 0, 2, false, false },
        { FoundPresetsModel::editListMode, true, 0, 0, true, false },
    };
    for (const auto& c : cases)
    {
        // Resets the counters of the last case. The object itself stays in place, so the pointer
        // handed over in makeModel() remains valid.
        owner = {};
        owner.saveWorks = c.saveWorks;
        handler.loaded.clear();
        auto m = makeModel (c.mode, library);
        m->listHostBankNow();
        m->listFactoryBankNow();
        // The second listing adds to the first instead of replacing it. The host program is row 0,
        // so row 1 used below is Fac1.
        ASSERT_EQ (m->getNumRows(), 4);
        m->setLoadOnSelect (true);
        m->selectedRowsChanged (1);
        m->doubleClicked (1, false); // right button: nothing
        m->doubleClicked (1, true);
        m->returnKeyPressed();
        EXPECT_EQ (owner.accepted, c.accepted) << c.mode;
        EXPECT_EQ (owner.saves, c.saves) << c.mode;
        if (c.mode == FoundPresetsModel::saveMode)
        {
            EXPECT_EQ (owner.names, juce::StringArray ({ "Fac1" }));
        }
        EXPECT_EQ (owner.added.size(), c.listAdded ? 1 : 0) << c.mode;
        // Only the selection loads in load mode: the double-click and Return that follow accept
        // the preset without loading it again, so the count stays at 1.
        EXPECT_EQ (handler.loaded.size(), c.shownAndLoaded ? 1 : 0) << c.mode;
        EXPECT_EQ (owner.shown.size(), c.mode == FoundPresetsModel::saveMode ? 0 : 1) << c.mode;
    }

    // selectUrl marks its row; the first click on it selects it anew, then the mark is gone.
    auto m = makeModel (FoundPresetsModel::loadMode, library);
    m->listFactoryBankNow();
    m->selectUrl ("[Fact]/3");
    EXPECT_EQ (m->getUrlSelectedRow(), 2);
    // A url that is not in the list leaves the earlier mark where it was.
    m->selectUrl ("[Fact]/9");
    EXPECT_EQ (m->getUrlSelectedRow(), 2);
    EXPECT_TRUE (m->clickReselects (2, true));
    EXPECT_FALSE (m->clickReselects (2, false));
    m->clickHandled();
    EXPECT_TRUE (m->hasNoUrlSelection());
    // Without loadOnSelect a selection shows the entry but loads nothing.
    handler.loaded.clear();
    // This model was not told to load on select, which is off unless set.
    m->selectedRowsChanged (0);
    EXPECT_TRUE (handler.loaded.isEmpty());
}

TEST_F (FoundListFixture, SearchDeleteAndRestoreTogether)
{
    // Run under ThreadSanitizer: the hidden factory list and the rows change on the message
    // thread while "PresetSearch" scans; each request carries its own copies.
    for (int i = 0; i < 40; ++i)
        write ("Load/p" + juce::String (i) + ".xml", presetText ("Load " + juce::String (i)));
    juce::String bigFactory = "<Bank>";
    for (int i = 0; i < 200; ++i)
        bigFactory << presetText ("F" + juce::String (i));
    // Must be set before makeModel(), which hands the bank text to the model.
    factoryBank = bigFactory + "</Bank>";

    auto m = makeModel (FoundPresetsModel::loadMode, library);
    for (int round = 0; round < 30; ++round)
    {
        // Starts a new search whether or not the last one has ended, switching between all presets
        // and those containing "1", so that restarts meet scans in different stages.
        m->startSearch (round % 3 == 0 ? "" : "1");
        pumpMessages (1); // a turn of the loop in each round, whatever has arrived: by design
        // Delete (hide) whatever factory rows have arrived, then restore them all.
        juce::SparseSet<int> factoryRows;
        // The rows are gathered first and deleted in one call, since deleting inside the loop
        // would shift the rows still to be looked at.
        for (int r = 0; r < m->getNumRows(); ++r)
            if (m->getEntry (r).kind == factoryProgram)
                factoryRows.addRange ({ r, r + 1 });
        m->deleteSelected (factoryRows);
        // Restoring only in every second round means that the searches start with both filled and
        // empty hidden lists.
        if (round % 2 == 1)
            hidden.clear();
        if (round % 5 == 4)
            m->showFolder ("[User]/Load");
    }
    ASSERT_TRUE (pumpUntil ([&] { return ! m->isSearching(); }));
    // The quotes make this one phrase. As two words it would also find "Load 13" or "Load 23",
    // where both parts occur.
    m->startSearch ("\"Load 3\"");
    ASSERT_TRUE (pumpUntil ([&] { return ! m->isSearching(); }));
    EXPECT_TRUE (pumpPosted());
    EXPECT_EQ (m->getNumRows(), 11); // "Load 3" and "Load 30" to "Load 39"
}

TEST_F (SearchFixture, OneSafePathForEveryFileOperation)
{
    // The folders have to be there first, since the table is checked with mustExist.
    presets.getChildFile ("My").createDirectory();
    const auto partsets = root.getChildFile ("Tarvo2/Partsets");
    partsets.createDirectory();
    struct Case
    {
        const char* alias;
        juce::File resolved; // resolve
        bool entry;          // resolveEntry gives the same (else nothing)
    };
    // User aliases lead to Presets and [Part] to Partsets; factory and host programs have no file.
    // Any ".." is refused, even in "[User]/../x.xml", which would still lie inside the library
    // root. A bare "[User]" resolves as a folder but not as an entry, so an operation meant for
    // one preset cannot be given the whole folder.
    const Case cases[] = {
        { "[User]", presets, false },
        { "[User]/My/a.xml", presets.getChildFile ("My/a.xml"), true },
        { "[UsFb]/My/b.fxb", presets.getChildFile ("My/b.fxb"), true },
        { "[Part]/grain/p.xml", partsets.getChildFile ("grain/p.xml"), true },
        { "[Part]", partsets, false },
        { "[Fact]/1", {}, false },
        { "[BkCk]/1", {}, false },
        { "[User]/../x.xml", {}, false },
        { "[User]/My/../../../x.xml", {}, false },
        { "[User]x.xml", {}, false },
        { "", {}, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (LibraryPaths::resolve (library, c.alias, LibraryPaths::Folders::mustExist), c.resolved) << c.alias;
        EXPECT_EQ (LibraryPaths::resolveEntry (library, c.alias, LibraryPaths::Folders::mustExist),
                   c.entry ? c.resolved : juce::File())
            << c.alias;
    }

    // A library whose folder is missing gives nothing unless the caller may make it; a
    // relative root or one that cannot be made gives nothing at all.
    PresetLibrary other;
    other.libraryRoot = root.getChildFile ("fresh").getFullPathName();
    // Checked before the call with make, which creates the folder and would leave nothing to test
    // here.
    EXPECT_EQ (LibraryPaths::resolve (other, "[User]/a.xml", LibraryPaths::Folders::mustExist), juce::File());
    EXPECT_FALSE (root.getChildFile ("fresh").exists());
    EXPECT_EQ (LibraryPaths::resolve (other, "[User]/a.xml", LibraryPaths::Folders::make),
               root.getChildFile ("fresh/Tarvo2/Presets/a.xml"));
    other.libraryRoot = "relative/root";
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // If a relative root were accepted, its folder would be made below the working folder; set to
    // the test's own root, that would show up in the check that follows.
    root.setAsCurrentWorkingDirectory();
    EXPECT_EQ (LibraryPaths::resolve (other, "[User]/a.xml", LibraryPaths::Folders::make), juce::File());
    EXPECT_FALSE (root.getChildFile ("relative").exists());
    cwd.setAsCurrentWorkingDirectory();
    // A plain file stands where the library folder should be, so making the folder must fail even
    // for a caller that may make it.
    root.getChildFile ("blocker").replaceWithText ("x");
    other.libraryRoot = root.getChildFile ("blocker").getFullPathName();
    EXPECT_EQ (LibraryPaths::resolve (other, "[User]/a.xml", LibraryPaths::Folders::make), juce::File());

    // Blank names, both kinds of slash and control characters are refused. "." and ".." are
    // refused only as whole names, so "..x" below is a valid one.
    for (const char* bad : { "", "  ", ".", "..", "a/b", "a\\b", "x\ty", "\x01" })
        EXPECT_FALSE (LibraryPaths::isSingleComponent (bad)) << bad;
    for (const char* good : { "Warm pad.xml", "..x", "a.b.c", "Ünïcode" })
        EXPECT_TRUE (LibraryPaths::isSingleComponent (good)) << good;
}
