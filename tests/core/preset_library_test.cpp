// The user library on disk (HOME is a temporary folder): folders, aliases, file readers
// for XML, .fxp and .fxb files, and the store loading presets through them.

#include "preset_files.h"
#include "tests/support/time_scale.h"
#include "preset_test_core.h"
#include "core/platform/PlatformFiles.h"
#include "presets/PartsetRegistry.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ParameterIndex;

namespace
{
// Gives each test its own core and its own library folder on disk. Test files are written below
// Tarvo2/Presets, the folder that the user preset aliases resolve to, so a file written as
// "My/a.xml" is loaded as "[User]/My/a.xml".
struct LibraryFixture : public ::testing::Test
{
    void SetUp() override
    {
        root = TempHome::makeFolder ("lib");
        // Must be set before an alias is resolved: with an empty root the library lies in the
        // documents folder instead.
        core.library.libraryRoot = root.getFullPathName();
        // This only names the folder. It comes into being with the first file written, so a test
        // that needs it earlier creates it itself.
        presets = root.getChildFile ("Tarvo2/Presets");
    }
    // Runs after a failed ASSERT too, so a broken test leaves no folder behind.
    void TearDown() override { root.deleteRecursively(); }

    void write (const juce::String& below, const juce::String& text) { writeLibraryFile (presets, below, text); }
    void writeBytes (const juce::String& below, const juce::MemoryBlock& data)
    {
        writeLibraryFile (presets, below, data);
    }

    juce::File root, presets;
    PresetTestCore core;
};
} // namespace

TEST (LibraryFolders, DefaultPlaceAndChosenRoot)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Ends the test unless the documents folder lies in the temporary home, since the next call
    // creates folders there.
    ASSERT_TRUE (documents.isAChildOf (TempHome::get())) << documents.getFullPathName();

    // Asking for a folder also creates it. An empty root means the documents folder, with one more
    // level above Tarvo2 than a chosen root gets.
    const auto folder = getUserDataFolder ({}, "Presets");
    EXPECT_EQ (folder, documents.getFullPathName() + "/Vesker/Tarvo2/Presets");
    EXPECT_TRUE (juce::File (folder).isDirectory());

    const auto chosen = TempHome::makeFolder ("chosen");
    // A name with a slash makes both levels in one call.
    EXPECT_EQ (getUserDataFolder (chosen.getFullPathName(), "Partsets/grain"),
               chosen.getFullPathName() + "/Tarvo2/Partsets/grain");
    EXPECT_TRUE (chosen.getChildFile ("Tarvo2/Partsets/grain").isDirectory());
    EXPECT_FALSE (chosen.getChildFile ("Vesker").exists());

    // A file where the folder should be counts as existing.
    chosen.getChildFile ("Tarvo2/Odd").replaceWithText ("x");
    EXPECT_EQ (getUserDataFolder (chosen.getFullPathName(), "Odd"), chosen.getFullPathName() + "/Tarvo2/Odd");

    // A folder that cannot be made gives nothing, and so do aliases below it.
    const auto blocker = chosen.getChildFile ("blocker");
    blocker.replaceWithText ("a file, not a folder");
    // The root is itself a file, so no folder can be made below it, and the failure shows as an
    // empty path.
    EXPECT_EQ (getUserDataFolder (blocker.getFullPathName(), "Presets"), "");
    EXPECT_EQ (resolveAliasedPath (blocker.getFullPathName(), "[User]/a.xml"), "");
    // A name that climbs out of the library is refused.
    EXPECT_EQ (getUserDataFolder (chosen.getFullPathName(), "../escape"), "");
    chosen.deleteRecursively();
}

TEST (LibraryFolders, AliasResolutionForEveryToken)
{
    const auto root = TempHome::makeFolder ("aliases").getFullPathName();
    const auto p = root + "/Tarvo2/Presets";
    const auto s = root + "/Tarvo2/Partsets";
    struct Case
    {
        const char* alias;
        juce::String resolved;
    };
    // Preset tokens lead to Presets and the partset token to Partsets. A program number stays at
    // the end of the path, as in "bank.xml/3", for the file reader to split off. Factory, category
    // and host aliases name no file and give nothing, and tokens match only in their exact case.
    const Case cases[] = {
        { "[User]", p },
        { "[User]/My/a.xml", p + "/My/a.xml" },
        { "[UsBk]/My/bank.xml/3", p + "/My/bank.xml/3" },
        { "[UsFp]/x.fxp", p + "/x.fxp" },
        { "[UsFb]/b.fxb/0", p + "/b.fxb/0" },
        { "[Part]/grain/p.xml", s + "/grain/p.xml" },
        { "[Fact]/12", "" },
        { "[FPrt]/grain/1", "" },
        { "[BkCk]/2", "" },
        { "[Ctgr]/Echo", "" },
        { "[Host]", "" },
        { "[user]/a.xml", "" },
        { "plain/path.xml", "" },
        { "", "" },
        // Paths that would leave the library are refused.
        { "[User]/../../etc/passwd", "" },
        { "[User]/My/../../x.xml", "" },
        { "[Part]/..", "" },
        { "[User]../x.xml", "" },
        { "[User]x.xml", "" },
        { "[UsBk]/../bank.xml/1", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (resolveAliasedPath (root, c.alias), c.resolved) << c.alias;
    juce::File (root).deleteRecursively();
}

TEST (LibraryFolders, BackslashesAfterTheTokenAreSeparatorsWhereTheSystemSplitsAtThem)
{
    // How a Windows user types an address into the preferences file: backslashes right after
    // the token, or further in. Where a backslash separates folders (Windows) the alias is the
    // one written with "/" and is taken as that; where it is a character of a name (POSIX) the
    // alias keeps it, and one right after the token leaves no leading separator.
    using PathRules::Style;
    struct Case
    {
        const char* alias;
        const char* windows;       // the Windows spelling; POSIX keeps every alias as written
        bool posixOk, windowsOk;   // whether the alias names something below the library
    };
    // In the first case POSIX sees "\Folder\x.xml" behind the token, which starts with an ordinary
    // character and so is refused. Windows sees "/Folder/x.xml" and accepts it. In the second case
    // the slash is there already, so POSIX takes "Folder\x.xml" as one file name.
    const Case cases[] = {
        { "[User]\\Folder\\x.xml", "[User]/Folder/x.xml", false, true },
        { "[User]/Folder\\x.xml", "[User]/Folder/x.xml", true, true },
        { "[User]\\x.xml", "[User]/x.xml", false, true },
        { "[User]\\", "[User]/", false, true },
        { "[UsBk]\\My\\bank.xml\\3", "[UsBk]/My/bank.xml/3", false, true },
        { "[UsFp]\\a.fxp", "[UsFp]/a.fxp", false, true },
        { "[UsFb]\\b.fxb\\0", "[UsFb]/b.fxb/0", false, true },
        { "[Part]\\grain\\p.xml", "[Part]/grain/p.xml", false, true },
        { "[User]/My/a.xml", "[User]/My/a.xml", true, true },
        // Escapes stay refused in either spelling.
        { "[User]\\..\\x.xml", "[User]/../x.xml", false, false },
        { "[User]\\Folder\\..\\..\\x.xml", "[User]/Folder/../../x.xml", false, false },
        { "[User]/..\\x.xml", "[User]/../x.xml", false, false },
        { "[User]\\C:\\Windows\\x.xml", "[User]/C:/Windows/x.xml", false, false },
        { "[User]x.xml", "[User]x.xml", false, false },
        // Only user aliases name files; the others are left as written.
        { "[Ctgr]\\Echo", "[Ctgr]\\Echo", false, false },
        { "[Fact]\\12", "[Fact]\\12", false, false },
        { "[user]\\a.xml", "[user]\\a.xml", false, false },
    };
    const auto root = TempHome::makeFolder ("backslash aliases").getFullPathName();
    // Does the steps of resolving for a given style: spell the alias, check its token, then check
    // that the rest stays in the library. Passing the style lets both sets of rules be tested on
    // one system.
    const auto below = [] (const juce::String& alias, Style style)
    {
        // The spelling has to come first, because the check below looks for separators of the
        // given style in the part behind the token.
        const auto spelt = aliasWithSlashes (alias, style);
        const bool user = isUserPresetAlias (spelt) || isUserXmlBankAlias (spelt) || isUserFxpAlias (spelt)
                          || isUserFxbAlias (spelt) || isUserPartsetAlias (spelt);
        return user && PathRules::staysBelow (spelt.substring (AliasToken::length), true, style);
    };
    for (const auto& c : cases)
    {
        // Names the alias in each failure of this round, as the expectations themselves do not
        // print it.
        SCOPED_TRACE (c.alias);
        EXPECT_EQ (aliasWithSlashes (c.alias, Style::windows), juce::String (c.windows));
        EXPECT_EQ (aliasWithSlashes (c.alias, Style::posix), juce::String (c.alias));
        EXPECT_EQ (below (c.alias, Style::windows), c.windowsOk);
        EXPECT_EQ (below (c.alias, Style::posix), c.posixOk);
        // This build resolves what it accepts, and nothing else.
        const bool ok = PathRules::native == Style::windows ? c.windowsOk : c.posixOk;
        // Resolving takes no style and follows the system it runs on, so the expected answer is
        // picked by the native style.
        EXPECT_EQ (resolveAliasedPath (root, c.alias).isNotEmpty(), ok);
    }
    juce::File (root).deleteRecursively();
}

TEST (LibraryFolders, AliasHelpers)
{
    EXPECT_EQ (getAliasFolder ("[User]/My/a.xml"), "[User]/My");
    // For a bank both the program number and the file name are dropped, so two parts go instead of
    // one.
    EXPECT_EQ (getAliasFolder ("[UsBk]/My/bank.xml/3"), "[UsBk]/My");
    EXPECT_EQ (getAliasFolder ("[UsFb]/b.fxb/0"), "[UsFb]");
    EXPECT_EQ (getAliasFolder ("[Fact]/12"), "[Fact]");
    // A host bank alias has no folder, and neither has a bare token.
    EXPECT_EQ (getAliasFolder ("[BkCk]/2"), "");
    EXPECT_EQ (getAliasFolder ("[User]"), "");

    juce::StringArray parts { "keep" };
    // Parts are added behind those already in the array. An empty part between two slashes is
    // kept, but a slash at the end adds none.
    splitAliasPath ("a//b/", parts);
    EXPECT_EQ (parts, juce::StringArray ({ "keep", "a", "", "b" }));

    EXPECT_EQ (replaceAliasToken ("[User]/a.fxp", "[UsFp]"), "[UsFp]/a.fxp");
    // "[Use]" is shorter than a token, so there is nothing to replace.
    EXPECT_EQ (replaceAliasToken ("[Use]", "[UsFp]"), "");
    EXPECT_EQ (getAliasProgramNumber ("[Fact]/39"), 39);
    // No number reads as 0, which no program has where counting starts at one.
    EXPECT_EQ (getAliasProgramNumber ("[Fact]"), 0);

    // Blank names, dot names even with spaces around them, both kinds of separator and control
    // characters are refused on each system alike.
    for (const char* bad : { "", " ", ".", "..", " .. ", "a/b", "a\\b", "../x", "a\nb", "tab\t", "\x7f" })
        EXPECT_FALSE (isSafeFileName (bad)) << bad;
    EXPECT_TRUE (isSafeFileName ("My preset.xml"));
}

TEST (PresetFileData, VstHeadersAreCheckedAgainstTheLength)
{
    const auto text = program ("fx", 0.25f);
    const auto chunk = stateChunk (text);

    // Both wrappings come off: the file header by its kind, then the magic and length of the
    // chunk. What is left must equal the text exactly.
    EXPECT_EQ (PresetLibrary::convertPresetFileData (vstFile (1, chunk), 1), text);
    EXPECT_EQ (PresetLibrary::convertPresetFileData (vstFile (2, chunk), 2), text);

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        int kind;
    };
    auto truncated = vstFile (1, chunk);
    // The header of a program file takes 60 bytes, so 63 leave three of a chunk that is stated to
    // be longer.
    truncated.setSize (63);
    auto shortBank = vstFile (2, chunk);
    // Cuts into the 160-byte header itself, so the chunk size at its end must not be read.
    shortBank.setSize (150);
    auto wrongMagic = chunk;
    // Spoils the first byte of the chunk's magic; the file header around it stays correct.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto hugeLength = chunk;
    // The length is little-endian in bytes 4 to 7, so this sets its highest byte and makes it more
    // than two thousand million.
    static_cast<uint8_t*> (hugeLength.getData())[7] = 0x7f; // text length far beyond the chunk

    // The stated sizes sit at the limits: one byte too many, none, the lowest negative 32-bit
    // number, and 0xfffffff0. Added to the 160-byte header in 32 bits, that last one would wrap to
    // 144 and seem to fit in the file, so the comparison must not overflow.
    const Case cases[] = {
        { "63 bytes", truncated, 1 },
        { "bank shorter than its header", shortBank, 2 },
        { "chunk past the end", vstFile (1, chunk, (int64_t) chunk.getSize() + 1), 1 },
        { "bank chunk past the end", vstFile (2, chunk, (int64_t) chunk.getSize() + 1), 2 },
        { "size 0", vstFile (1, chunk, 0), 1 },
        { "negative size", vstFile (2, chunk, 0x80000000LL), 2 },
        { "size near 4 GB", vstFile (2, chunk, 0xfffffff0LL), 2 },
        { "chunk without magic", vstFile (1, wrongMagic), 1 },
        { "a chunk that is not XML", vstFile (1, stateChunk ("no xml here")), 1 },
        { "empty", juce::MemoryBlock(), 1 },
        { "unknown kind", vstFile (1, chunk), 3 },
        { "binary as XML", juce::MemoryBlock ("\x01\x80\x81\xc3\x28\xff", 6), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::convertPresetFileData (c.data, c.kind), "") << c.what;

    // A text length beyond the chunk reads what is there.
    EXPECT_EQ (PresetLibrary::convertPresetFileData (vstFile (1, hugeLength), 1), text);
}

TEST_F (LibraryFixture, ReadsXmlProgramsBanksAndVstFiles)
{
    // The feedback values here are sums of powers of two, so they survive text and float exactly
    // and can be compared with EXPECT_EQ.
    write ("My/a.xml", program ("A", 0.25f));
    write ("My/bank.xml", bank ({ program ("B1", 0.5f), program ("B2", 0.75f) }));
    writeBytes ("My/c.fxp", vstFile (1, stateChunk (program ("C", 0.125f))));
    writeBytes ("My/d.fxb", vstFile (2, stateChunk (bank ({ program ("D1", 0.5f), program ("D2", 0.0625f) }))));
    // A bank file may hold a single program instead of a bank, and its alias then ends in 0.
    writeBytes ("My/e.fxb", vstFile (2, stateChunk (program ("E", 1.0f))));

    struct Case
    {
        const char* alias;
        const char* name;
        float feedback;
    };
    // Programs in a bank count from 1, so "bank.xml/2" is B2. Number 0 stands for the whole chunk
    // of a bank file, which for e.fxb is a program that loads directly.
    const Case cases[] = {
        { "[User]/My/a.xml", "A", 0.25f },    { "[UsBk]/My/bank.xml/2", "B2", 0.75f },
        { "[UsFp]/My/c.fxp", "C", 0.125f },    { "[UsFb]/My/d.fxb/2", "D2", 0.0625f },
        { "[UsFb]/My/e.fxb/0", "E", 1.0f },
    };
    for (const auto& c : cases)
    {
        // Starts from defaults, so a value left by the case before cannot pass for a loaded one.
        core.store.initialiseProgram ("");
        ASSERT_TRUE (core.store.loadPreset (c.alias, false)) << c.alias;
        EXPECT_EQ (core.store.getProgramName(), c.name);
        EXPECT_EQ (core.store.getPath(), c.alias);
        EXPECT_EQ (core.parameters.getNormalised (Feedback1), c.feedback);
    }

    EXPECT_TRUE (core.store.readPresetXml ("[UsBk]/My/bank.xml/3").isEmpty());
    // Number 0 of a file that does hold a bank returns the bank text, not its first program.
    EXPECT_TRUE (core.store.readPresetXml ("[UsFb]/My/d.fxb/0").startsWith ("<Bank"));
    EXPECT_TRUE (core.store.readPresetXml ("[User]/My/missing.xml").isEmpty());
    EXPECT_TRUE (core.store.readPresetXml ("[User]/My").isEmpty()); // a folder
    EXPECT_TRUE (core.store.readPresetXml ("[BkCk]/1").isEmpty());
    EXPECT_TRUE (core.store.readPresetXml ("[Host]").isEmpty());
    // The host bank is text held by the store, not a file, so its alias gives nothing until this
    // call.
    core.store.setHostBankXml (bank ({ program ("H1", 0.5f) }));
    EXPECT_TRUE (core.store.readPresetXml ("[BkCk]/1").contains ("H1"));

    juce::String text;
    // The library readers take a path on disk instead of an alias, and a bank path carries its
    // program number as one more part.
    EXPECT_TRUE (core.library.readFxbBankFile (presets.getChildFile ("My/d.fxb").getFullPathName() + "/0", text));
    EXPECT_TRUE (text.startsWith ("<Bank"));
    EXPECT_TRUE (core.library.readFxpPresetFile (presets.getChildFile ("My/c.fxp").getFullPathName(), text));
    EXPECT_TRUE (text.startsWith ("<Program"));
    // A folder can be named like a file in a path, and the reader has to refuse it.
    EXPECT_FALSE (core.library.readFxpPresetFile (presets.getChildFile ("My").getFullPathName(), text));
    EXPECT_FALSE (core.library.readFxbBankFile (presets.getChildFile ("My/none.fxb").getFullPathName() + "/0", text));

    // The folder scan lists ".xml" programs and banks, then ".fxb", then ".fxp" files.
    EXPECT_EQ (PresetStore::scanUserFolder (core.library, "[User]/My"),
               juce::StringArray ({ "[User]/My/a.xml", "[UsBk]/My/bank.xml/1", "[UsBk]/My/bank.xml/2",
                                    "[UsFb]/My/d.fxb/1", "[UsFb]/My/d.fxb/2", "[UsFb]/My/e.fxb/0",
                                    "[UsFp]/My/c.fxp" }));
}

TEST_F (LibraryFixture, BadFilesGiveNothingAndChangeNothing)
{
    juce::MemoryBlock binary;
    // Repeats four bytes 4096 times, which gives 16384 bytes with zeros and broken UTF-8
    // throughout.
    for (int i = 0; i < 4096; ++i)
        binary.append ("\x00\xff\xc3\x28", 4);
    writeBytes ("bin.xml", binary);
    write ("empty.xml", "");
    // The first 40 characters end inside the opening tag, so the XML cannot be parsed.
    write ("half.xml", program ("half", 0.5f).substring (0, 40));
    write ("newer.xml", program ("newer", 0.5f, 3));
    write ("foreign.xml", "<Program Version=\"2\" Application=\"Other\"><Parameters/></Program>");
    auto shortFxp = vstFile (1, stateChunk (program ("C", 0.125f)));
    // Leaves 40 bytes behind the 60-byte header, fewer than the chunk size it states.
    shortFxp.setSize (100);
    writeBytes ("short.fxp", shortFxp);
    // A folder that carries the name of a preset.
    presets.getChildFile ("dir.xml").createDirectory();

    core.store.initialiseProgram ("");
    // Moves one value off its default, so a failed load that reset the program would show up too.
    core.edit (Feedback1, 0.3f);
    // The whole program as text covers its name and each parameter in one comparison.
    const auto before = core.store.writeProgramXml (false);

    struct Case
    {
        const char* alias;
        const char* message;
    };
    // A message comes only from a program that could be parsed and has the wrong header. Files
    // that cannot be read or parsed fail silently.
    const Case cases[] = {
        { "[User]/bin.xml", "" },
        { "[User]/empty.xml", "" },
        { "[User]/half.xml", "" },
        { "[User]/dir.xml", "" },
        { "[UsFp]/short.fxp", "" },
        { "[User]/../../../etc/passwd", "" },
        { "[User]/newer.xml", PresetStore::kMessageNewer },
        { "[User]/foreign.xml", PresetStore::kMessageNotOurs },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, because a pending message is not replaced by a later one.
        core.pendingMessage = {};
        EXPECT_FALSE (core.store.loadPreset (c.alias, true)) << c.alias;
        EXPECT_EQ (core.pendingMessage, juce::String (c.message)) << c.alias;
        EXPECT_EQ (core.store.writeProgramXml (false), before) << c.alias;
    }
}

TEST_F (LibraryFixture, ReplacingAFileNeverAppendsAndFailsCleanly)
{
    const auto f = presets.getChildFile ("r.xml");
    // Needed because replaceFileContents makes no folders, as the last check here shows.
    presets.createDirectory();
    ASSERT_TRUE (replaceFileContents (f, juce::String::repeatedString ("long text ", 100)));
    // Five characters over a thousand: without a real replacement the rest of the long text would
    // still follow.
    ASSERT_TRUE (replaceFileContents (f, "short"));
    EXPECT_EQ (f.loadFileAsString(), "short");

    presets.getChildFile ("folder.xml").createDirectory();
    EXPECT_FALSE (replaceFileContents (presets.getChildFile ("folder.xml"), "x"));
    EXPECT_FALSE (replaceFileContents (presets.getChildFile ("no/such/folder/x.xml"), "x"));
}

// A pipe that takes a preset's place between a look at the path and its opening must not hold
// the reader up: a preset and a pipe trade places as fast as the system can swap them while the
// presets are read over and over. Every read returns, and the preset is found whenever it is
// there, also through a link to it.
TEST_F (LibraryFixture, APipeSwappedInForAPresetNeverHoldsTheReaderUp)
{
    // Under an emulator (the 32-bit build where the kernel cannot start it), 20 to 40 times
    // slower, the reads race the swaps for ten times as long, and the bounds grow by the
    // emulator's factor.
    const int racingMs = tarvo2::test::underEmulator() ? 10000 : 1000;
    const int emulator = tarvo2::test::emulatorFactor();
    write ("Swap/a.xml", program ("A", 0.25f));
    writeBytes ("Swap/c.fxp", vstFile (1, stateChunk (program ("C", 0.125f))));
    // The target is relative, so it is looked up in the folder of the link. The link itself is
    // never renamed, only the file it leads to.
    ASSERT_EQ (::symlink ("a.xml", presets.getChildFile ("Swap/link.xml").getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        const char* alias;
        /** The file that trades places with a pipe (the link's target, for the link). */
        const char* file;
    };
    const Case cases[] = {
        { "[User]/Swap/a.xml", "a.xml" },
        { "[UsFp]/Swap/c.fxp", "c.fxp" },
        { "[User]/Swap/link.xml", "a.xml" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alias);
        const auto file = presets.getChildFile ("Swap").getChildFile (c.file);
        // Both names lie in one folder and so on one file system, which an exchange by rename
        // requires.
        const auto pipe = file.getSiblingFile ("pipe");
        // Opening a pipe for reading normally blocks until somebody opens it for writing, and here
        // nobody does while the race runs.
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
        // Shows that the preset loads before the race begins, so a later miss is due to the
        // swapping.
        ASSERT_FALSE (core.store.readPresetXml (c.alias).isEmpty());

        // Three threads share these. The main thread sets stop, the reader sets done after its
        // last read, and the counts are also read while the reader may still be running.
        std::atomic<bool> stop { false }, done { false };
        std::atomic<int> reads { 0 }, found { 0 };
        // The swapping thread uses these characters directly, so the strings have to outlive it.
        const std::string a = file.getFullPathName().toStdString(), b = pipe.getFullPathName().toStdString();
        std::thread swapper ([&]
                             {
                                 // The exchange is atomic: both names exist at each moment, and
                                 // the reader meets either the preset or the pipe, never a gap.
                                 while (! stop)
                                     ::renameat2 (AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
                             });
        std::thread reader ([&]
                            {
                                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (racingMs);
                                while (! stop && std::chrono::steady_clock::now() < end)
                                {
                                    // An empty result is no failure here, since the pipe may have
                                    // been in place at that moment.
                                    if (core.store.readPresetXml (c.alias).isNotEmpty())
                                        ++found;
                                    ++reads;
                                }
                                // Set only after the last read has returned, so it stays false for
                                // as long as a read is held up.
                                done = true;
                            });
        // Has to be longer than the racing time, or a reader still at work would be taken for one
        // held up.
        const auto bound = std::chrono::steady_clock::now() + tarvo2::test::scaled (std::chrono::milliseconds (6000 * emulator));
        while (! done && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the step between two looks, inside the wait
        // Noted before anything is done to free the reader, so one that needed help still fails
        // the test.
        const bool returned = done;
        stop = true;
        // The swapping ends before the reader is freed, so the two paths no longer change under
        // the code below.
        swapper.join();
        // A reader held up in opening the pipe is let go: a writer comes and goes. One held up
        // elsewhere, which no writer frees, cannot be joined: the test ends at the bound.
        const auto freeing = std::chrono::steady_clock::now() + tarvo2::test::scaled (std::chrono::milliseconds (6000 * emulator));
        while (! done)
        {
            if (std::chrono::steady_clock::now() >= freeing)
            {
                ADD_FAILURE() << "a read waited for the pipe, after " << reads.load()
                              << " reads, and no writer let it go";
                // _Exit runs no destructors and flushes no streams, so the message has to be
                // written out first. A normal return would destroy a thread that is still
                // joinable, which ends the program by std::terminate.
                std::fflush (stdout);
                std::_Exit (1);
            }
            // Either path may be the pipe after the last swap, so both are tried. With O_NONBLOCK
            // the opening of a pipe nobody reads fails at once instead of waiting. The preset is
            // opened without truncating, so its contents stay as they are.
            for (const auto* path : { a.c_str(), b.c_str() })
                if (const int fd = ::open (path, O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close (fd);
        }
        // Cannot block for long: done is set, so the thread has only to end.
        reader.join();

        EXPECT_TRUE (returned) << "a read waited for the pipe, after " << reads.load() << " reads";
        // Without this the test could pass on a reader that never saw the preset at all.
        EXPECT_GT (found.load(), 0) << "the preset was never read, in " << reads.load() << " reads";
        // The preset back in its place for the next case.
        if (! PlatformFiles::attributesOf (file).isRegularFile)
            ::renameat2 (AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        // The name must belong to the pipe again by now, or this would delete the preset. It also
        // has to be gone before the next case, since mkfifo fails on an existing name.
        ASSERT_TRUE (pipe.deleteFile());
        ASSERT_FALSE (core.store.readPresetXml (c.alias).isEmpty());
    }
}

TEST_F (LibraryFixture, PartsetsFromFilesAndTheFactory)
{
    // The loader is shared by all definitions and is asked while one is being constructed. It is
    // therefore set just before and taken away right after, and the factory partsets load later
    // without it.
    PartsetDefinition::resourceLoader = [] (const char*, const char*)
    {
        const juce::String text = "<Partsets><Partset Name=\"F1\" Version=\"2\"><Parameters Size=\"0.25\"/></Partset>"
                                  "<Partset Name=\"F2\" Version=\"3\"><Parameters Size=\"0.75\"/></Partset></Partsets>";
        // The block copies the bytes, so it stays valid after the local text is gone.
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };
    PartsetDefinition grain ("grain", "Grain Settings", 0, 360, 190, "grain", "xml");
    PartsetDefinition::resourceLoader = nullptr;
    grain.addParameter ("Size", GrainSize);
    grain.addParameter ("Range", GrainRange);

    const auto folder = root.getChildFile ("Tarvo2/Partsets/grain");
    folder.createDirectory();
    folder.getChildFile ("mine.xml").replaceWithText (
        "<Partset Name=\"mine\" Version=\"2\" Application=\"Tarvo2\"><Parameters Size=\"0.5\" Range=\"0.5\"/></Partset>");
    folder.getChildFile ("newer.xml").replaceWithText ("<Partset Version=\"3\"><Parameters Size=\"0.9\"/></Partset>");

    core.store.initialiseProgram ("");
    // Factory partsets count from 1, so this is F1 with a size of 0.25.
    EXPECT_TRUE (core.store.loadPartset (grain, "[FPrt]/grain/1"));
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.25f);
    EXPECT_TRUE (core.store.loadPartset (grain, "[Part]/grain/mine.xml"));
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.5f);
    // Each load made one undo step, so two undos pass 0.25 and end at the default.
    core.undo.undo();
    core.undo.undo();
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), getParameterSpec (GrainSize)->defaultValue);
    EXPECT_TRUE (core.store.loadPartset (grain, "[FPrt]/grain/1"));
    // The load just before cleared the two steps that could have been redone.
    EXPECT_FALSE (core.undo.canRedo());

    // F2 and newer.xml have a version above 2, and the factory has no third partset. The rest are
    // a path that leaves the library, a preset alias where a partset is due, and an empty alias.
    for (const char* refused : { "[FPrt]/grain/2", "[FPrt]/grain/3", "[Part]/grain/newer.xml",
                                 "[Part]/../../../etc/passwd", "[User]/x.xml", "" })
    {
        // 0.125 occurs in none of the partsets above, so a refused load that still wrote a value
        // would be noticed.
        core.edit (GrainSize, 0.125f);
        EXPECT_FALSE (core.store.loadPartset (grain, refused)) << refused;
        EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.125f) << refused;
    }
}

TEST_F (LibraryFixture, FolderScanListsBanksOfPlainParameterValues)
{
    // A bank of two programs stored as parameter values (no chunk), as other hosts write them.
    auto fxProgram = [] (const char* name, float feedback)
    {
        juce::MemoryOutputStream p;
        p.write ("CcnK", 4);
        // The size counts the bytes behind this field: five fields of 4 and the 28-byte name make
        // 48, then 4 for each value.
        p.writeIntBigEndian (48 + 4 * (Feedback1 + 1));
        // Marks a program of plain values; one around a chunk has "FPCh" here.
        p.write ("FxCk", 4);
        p.writeIntBigEndian (1);
        p.write ("Vkra", 4);
        p.writeIntBigEndian (1);
        // Values have no names, only places, so the list has to run from index 0 up to Feedback1.
        p.writeIntBigEndian (Feedback1 + 1);
        char prgName[28] {};
        // Copies at most 27 characters into a zeroed field of 28, so the name keeps its closing
        // zero.
        std::strncpy (prgName, name, 27);
        p.write (prgName, 28);
        for (int i = 0; i <= Feedback1; ++i)
            p.writeFloatBigEndian (i == Feedback1 ? feedback : 0.0f);
        return p.getMemoryBlock();
    };
    juce::MemoryOutputStream b;
    b.write ("CcnK", 4);
    // The size field is left at 0, and the bank is still listed and loaded below.
    b.writeIntBigEndian (0);
    b.write ("FxBk", 4);
    b.writeIntBigEndian (1);
    b.write ("Vkra", 4);
    b.writeIntBigEndian (1);
    // The number of programs that follow, which the scan turns into one alias each.
    b.writeIntBigEndian (2);
    // Fills the header up to 156 bytes, seven fields of 4 and these 128. The programs follow
    // directly, where a bank with a chunk would have its size.
    b.writeRepeatedByte (0, 128);
    b << fxProgram ("P1", 0.25f) << fxProgram ("P2", 0.75f);
    writeBytes ("Plain/p.fxb", b.getMemoryBlock());

    PluginProcess process;
    // The library only borrows the process here, and the last line takes it back before the local
    // object goes; the library itself lives on in the fixture.
    core.library.setProcessor (&process);
    EXPECT_EQ (PresetStore::scanUserFolder (core.library, "[User]/Plain"),
               juce::StringArray ({ "[UsFb]/Plain/p.fxb/1", "[UsFb]/Plain/p.fxb/2" }));
    // Program 2 is P2, whose last value, at the place of Feedback1, is 0.75.
    ASSERT_TRUE (core.store.loadPreset ("[UsFb]/Plain/p.fxb/2", false));
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.75f);
    core.library.setProcessor (nullptr);
}
