// The platform layer: the path rules of both systems (the same code serves the Windows build,
// so its tables run here with Windows-style inputs), the quoting of a Windows command line,
// and this system's own file and clock calls. Nothing here is particular to one system: the
// POSIX-only cases (links, pipes) are in platform_files_posix_test.cpp.

#include "core/PresetLibrary.h"
#include "core/platform/PathRules.h"
#include "core/platform/PlatformClock.h"
#include "core/platform/PlatformFiles.h"
#include "core/platform/WindowsCommandLine.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <thread>

using PathRules::Style;

//==============================================================================
TEST (PathRules, RestsBelowALibraryFolder)
{
    // Each row holds the part of a path that follows a library folder or alias, and whether it may
    // be joined on under each system's rules. The same text is tried with both styles, so a row
    // with different answers shows a rule that only one system needs.
    struct Case
    {
        const char* rest;
        bool posix, windows;
    };
    // Empty and "." steps are accepted since they lead nowhere. A ".." step is refused under both
    // styles, even padded with spaces or behind a backslash: "/sub\..\..\x" is refused on POSIX
    // too, although "/sub\a.xml" passes there as an ordinary name. Device names count by their
    // stem, without regard to case or trailing spaces, so "Com1 .xml" is refused while "com0" and
    // "console" pass.
    const Case cases[] = {
        { "", true, true },
        { "/a.xml", true, true },
        { "/My/a.xml", true, true },
        { "/Mü/Ökö ä.xml", true, true },
        { "//a.xml", true, true },
        { "/./a.xml", true, true },
        { "/sub\\a.xml", true, true },       // a backslash is a character on POSIX, a separator on Windows
        { "a.xml", false, false },           // no leading separator
        { "\\a.xml", false, false },         // aliases are written with "/"
        { "/../x", false, false },
        { "/My/../../x.xml", false, false },
        { "/ .. /x", false, false },
        { "/..\\x", false, false },          // splits at "\" on Windows
        { "/sub\\..\\..\\x", false, false },
        { "/C:\\Windows\\x.xml", true, false }, // a drive
        { "/C:/x.xml", true, false },
        { "/a.xml:hidden", true, false },    // a stream of a.xml
        { "/...", true, false },             // Windows drops trailing dots: the folder itself
        { "/sub/. .", true, false },
        { "/a.xml.", true, false },
        { "/a.xml ", true, false },
        { "/CON", true, false },             // devices
        { "/sub/nul.xml", true, false },
        { "/Com1 .xml", true, false },
        { "/lpt9", true, false },
        { "/com0.xml", true, true },
        { "/console.xml", true, true },
        { "/a*.xml", true, false },
        { "/a?.xml", true, false },
        { "/\\\\?\\C:\\x", true, false },
        { "/a\x01.xml", true, false },
    };
    for (const auto& c : cases)
    {
        // The second argument asks for a leading separator: with true, "a.xml" fails although its
        // name is harmless. fromUTF8 is needed because JUCE does not read a plain char pointer as
        // UTF-8, so names such as "Mü" would arrive garbled.
        EXPECT_EQ (PathRules::staysBelow (juce::String::fromUTF8 (c.rest), true, Style::posix), c.posix) << c.rest;
        EXPECT_EQ (PathRules::staysBelow (juce::String::fromUTF8 (c.rest), true, Style::windows), c.windows)
            << c.rest;
    }
    // A sub-folder name has no leading separator.
    EXPECT_TRUE (PathRules::staysBelow ("Partsets/grain", false, Style::windows));
    // Under Windows rules this splits into Partsets, ".." and "..": the first ".." cancels
    // Partsets and the second would leave the folder.
    EXPECT_FALSE (PathRules::staysBelow ("Partsets\\..\\..", false, Style::windows));
    EXPECT_FALSE (PathRules::staysBelow ("../escape", false, Style::posix));
}

// A single component is stricter than a rest below a folder: no separator of either system may
// occur in it, so "a\b" is refused on POSIX too, where staysBelow takes the backslash as part of a
// name.
TEST (PathRules, NamesOfOneFileOrFolder)
{
    struct Case
    {
        const char* name;
        bool posix, windows;
    };
    // Empty, blank, dot-only and control-character names fail under both styles. The Windows
    // column adds drive and stream colons, wildcards, quotes, a trailing dot or space, and device
    // names with or without an extension. A leading space is allowed, and COM10 passes because the
    // device names end at one digit.
    const Case cases[] = {
        { "My preset", true, true },
        { "Lead 1.5", true, true },
        { "Ökö ä 日本", true, true },
        { " leading space", true, true },
        { "", false, false },
        { " ", false, false },
        { ".", false, false },
        { "..", false, false },
        { " .. ", false, false },
        { "a/b", false, false },
        { "a\\b", false, false },
        { "..\\x", false, false },
        { "C:\\x", false, false },
        { "tab\t", false, false },
        { "\x7f", false, false },
        { "C:x", true, false },
        { "a:b", true, false },
        { "what?", true, false },
        { "star*", true, false },
        { "say \"hi\"", true, false },
        { "a<b>c", true, false },
        { "pipe|", true, false },
        { "trailing.", true, false },
        { "trailing ", true, false },
        { "CON", true, false },
        { "aux.xml", true, false },
        { "Prn", true, false },
        { "COM9.txt", true, false },
        { "CONOUT$", true, false },
        { "COM10", true, true },
        { "connect", true, true },
    };
    for (const auto& c : cases)
    {
        // Converted once for both checks; the messages print the raw bytes, so a failing row can
        // be found in the table.
        const auto name = juce::String::fromUTF8 (c.name);
        EXPECT_EQ (PathRules::isSingleComponent (name, Style::posix), c.posix) << c.name;
        EXPECT_EQ (PathRules::isSingleComponent (name, Style::windows), c.windows) << c.name;
    }
    // The two lines fix the limit from both sides: 255 characters are still a name, 256 are not.
    // With "a" a character is also one byte, so this does not tell which of the two is counted.
    EXPECT_FALSE (PathRules::isSingleComponent (juce::String::repeatedString ("a", 256), Style::posix));
    EXPECT_TRUE (PathRules::isSingleComponent (juce::String::repeatedString ("a", 255), Style::windows));
    // The library's own check is this system's.
    EXPECT_FALSE (isSafeFileName ("a/b"));
    // The expected value follows the system the test is built for, since a colon is a plain
    // character on POSIX and refused on Windows.
    EXPECT_EQ (isSafeFileName ("a:b"), PathRules::native == Style::posix);
}

// A full path must mean the same place whatever the current folder or drive is. That is why
// "C:lib" and "\lib" fail under Windows rules: the first depends on the current folder of drive C,
// the second on the current drive.
TEST (PathRules, FullPaths)
{
    struct Case
    {
        const char* path;
        bool posix, windows;
    };
    // A Windows path needs a letter, a colon and a separator, or a server name behind two
    // separators of either kind; "1:\x" and a bare "\\" meet neither form. On POSIX a leading "/"
    // or "~" decides, so "//server/share" is full under both styles.
    const Case cases[] = {
        { "/home/u/lib", true, false },  // on Windows: the current drive's root
        { "~/lib", true, false },
        { "C:\\Music\\Lib", false, true },
        { "d:/Music", false, true },
        { "\\\\server\\share\\lib", false, true },
        { "//server/share", true, true },
        { "C:", false, false },          // the current folder of drive C
        { "C:lib", false, false },
        { "\\lib", false, false },
        { "\\\\", false, false },
        { "lib", false, false },
        { "./lib", false, false },
        { "..\\lib", false, false },
        { "", false, false },
        { "1:\\x", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (PathRules::isFullPath (c.path, Style::posix), c.posix) << c.path;
        EXPECT_EQ (PathRules::isFullPath (c.path, Style::windows), c.windows) << c.path;
    }
}

// Normalising works on the text alone, so the paths in the table need not exist and a ".." simply
// cancels the name before it.
TEST (PathRules, LexicallyNormalForms)
{
    struct Case
    {
        const char* path;
        const char* posix;
        const char* windows;
    };
    // Traced for Windows, "C:/Lib/..\..\..": the first ".." removes Lib and the other two are
    // dropped at the root, which leaves "C:\". A relative path has no root to stop at, so
    // "a/../.." keeps one "..". On POSIX a backslash is part of a name, so the "C:\" rows come
    // back unchanged.
    const Case cases[] = {
        { "", "", "" },
        { "/", "/", "\\" },
        { "/a/./b/", "/a/b", "\\a\\b" },
        { "/a/b/.", "/a/b", "\\a\\b" },
        { "/a//b", "/a/b", "\\a\\b" },
        { "/a/b/../c", "/a/c", "\\a\\c" },
        { "/../a", "/a", "\\a" },
        { "a/../..", "..", ".." },
        { "a/..", ".", "." },
        { "C:\\Lib\\Presets\\.", "C:\\Lib\\Presets\\.", "C:\\Lib\\Presets" },
        { "C:\\Lib/Presets\\sub\\..", "C:\\Lib/Presets\\sub\\..", "C:\\Lib\\Presets" },
        { "C:/Lib/..\\..\\..", "C:/Lib/..\\..\\..", "C:\\" },
        { "c:\\", "c:\\", "c:\\" },
        { "C:a\\.\\b", "C:a\\.\\b", "C:a\\b" },
        { "\\\\server\\share\\a\\..\\..", "\\\\server\\share\\a\\..\\..", "\\\\server\\share" },
        { "//server/share/x/./y", "/server/share/x/y", "\\\\server\\share\\x\\y" },
        { "/Mü/./Ökö", "/Mü/Ökö", "\\Mü\\Ökö" },
    };
    for (const auto& c : cases)
    {
        // The input is converted once, and the expected texts go through the same conversion, so
        // non-ASCII rows are compared character by character.
        const auto path = juce::String::fromUTF8 (c.path);
        EXPECT_EQ (PathRules::lexicallyNormal (path, Style::posix), juce::String::fromUTF8 (c.posix)) << c.path;
        EXPECT_EQ (PathRules::lexicallyNormal (path, Style::windows), juce::String::fromUTF8 (c.windows)) << c.path;
    }
}

//==============================================================================
namespace
{
/** How a Windows program's C runtime splits its command line (the rules of CommandLineToArgvW
    for the arguments after the program's name). */
juce::StringArray splitLikeWindows (const juce::String& commandLine)
{
    juce::StringArray args;
    juce::String current;
    // haveArgument tells an empty argument from no argument: for "" in quotes, current stays empty
    // but the quote has set the flag, so an empty string is still added.
    bool inQuotes = false, haveArgument = false;
    int backslashes = 0;
    // The loop runs one step past the last character, where JUCE's index operator gives 0. That
    // extra pass writes out held backslashes and closes the last argument.
    for (int i = 0; i <= commandLine.length(); ++i)
    {
        const auto c = commandLine[i];
        if (c == '\\')
        {
            // Backslashes are only counted here, because their meaning depends on whether a quote
            // follows the run.
            ++backslashes;
            continue;
        }
        if (c == '"')
        {
            // Before a quote each pair of backslashes stands for one. Two backslashes and a quote
            // give one backslash and a quote that opens or closes; three give one backslash and a
            // literal quote.
            current << juce::String::repeatedString ("\\", backslashes / 2);
            haveArgument = true;
            if (backslashes % 2 == 1)
                current << "\"";
            else if (inQuotes && commandLine[i + 1] == '"')
            {
                // Two quotes in a row inside a quoted part stand for one literal quote, and the
                // part stays open. Stepping i past the second keeps it from being read as the
                // closing one.
                current << "\"";
                ++i;
            }
            else
                inQuotes = ! inQuotes;
            backslashes = 0;
            continue;
        }
        // No quote followed the run, so each backslash stands for itself, as in an ordinary path.
        current << juce::String::repeatedString ("\\", backslashes);
        haveArgument = haveArgument || backslashes > 0;
        backslashes = 0;
        if (c == 0 || ((c == ' ' || c == '\t') && ! inQuotes))
        {
            // A run of several blanks reaches this point more than once, and the flag keeps the
            // extra ones from adding empty arguments.
            if (haveArgument || current.isNotEmpty())
                args.add (current);
            current.clear();
            haveArgument = false;
            if (c == 0)
                break;
            continue;
        }
        current << juce::String::charToString (c);
        haveArgument = true;
    }
    return args;
}
} // namespace

TEST (WindowsCommandLine, EveryArgumentSplitsBackAsItself)
{
    const juce::StringArray arguments {
        "explorer.exe",
        "C:\\Users\\Jö\\Documents\\Vesker\\Tarvo2\\Presets",
        "a folder with spaces",
        "",
        "ends in a backslash\\",
        "C:\\with space\\",
        "say \"hi\"",
        "\\\"already\\\\\"escaped",
        "trailing\\\\",
        "tab\there",
        "&|<>^%PATH%;$(x)",
        juce::String::fromUTF8 ("日本 ä"),
    };
    // The round trip checks the meaning and not the exact text, so any quoting that splits back
    // correctly passes. Comparing with a one-element array also catches an argument that falls
    // apart into two.
    for (const auto& a : arguments)
        EXPECT_EQ (splitLikeWindows (WindowsCommandLine::quoteArgument (a)), juce::StringArray { a }) << a;
    // Joined, the empty argument must keep its place and the ones ending in a backslash must not
    // swallow the blank or quote behind them.
    EXPECT_EQ (splitLikeWindows (WindowsCommandLine::join (arguments)), arguments);
    EXPECT_EQ (WindowsCommandLine::quoteArgument ("plain"), "plain");
    EXPECT_EQ (WindowsCommandLine::quoteArgument (""), "\"\"");
    EXPECT_EQ (WindowsCommandLine::quoteArgument ("a b\\"), "\"a b\\\\\"");
}

//==============================================================================
TEST (PlatformFiles, AttributesOfWhatIsThere)
{
    const auto dir = TempHome::makeFolder (juce::String::fromUTF8 ("attributes Ökö"));
    const auto file = dir.getChildFile (juce::String::fromUTF8 ("ä file.xml"));
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto folder = dir.getChildFile (juce::String::fromUTF8 ("日本"));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto readOnly = dir.getChildFile ("locked.xml");
    ASSERT_TRUE (readOnly.replaceWithText ("x"));
    ASSERT_TRUE (readOnly.setReadOnly (true));

    struct Case
    {
        juce::File f;
        bool exists, isFolder, isRegularFile, readOnly;
    };
    // The last two rows, a missing path and an empty juce::File, must give false for every
    // attribute rather than an error.
    const Case cases[] = {
        { file, true, false, true, false },
        { folder, true, true, false, false },
        { readOnly, true, false, true, true },
        { dir.getChildFile ("missing"), false, false, false, false },
        { juce::File(), false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.f.getFullPathName());
        const auto a = PlatformFiles::attributesOf (c.f);
        EXPECT_EQ (a.exists, c.exists);
        EXPECT_EQ (a.isFolder, c.isFolder);
        // No row is a link, so the expected value is the same for all and needs no column.
        EXPECT_FALSE (a.isLink);
        EXPECT_EQ (a.isRegularFile, c.isRegularFile);
        EXPECT_EQ (a.readOnly, c.readOnly);
    }
    // The read-only mark is taken off first because Windows refuses to delete a read-only file,
    // which would leave the folder behind.
    readOnly.setReadOnly (false);
    dir.deleteRecursively();
}

TEST (PlatformFiles, MovingNeverReplacesUnlessAskedTo)
{
    const auto dir = TempHome::makeFolder ("moves");
    const auto source = dir.getChildFile (juce::String::fromUTF8 ("Ökö"));
    // JUCE's create makes the missing parent folder too, so source is now a folder with one file
    // in it, and the moves below move a whole folder.
    ASSERT_TRUE (source.getChildFile ("a.xml").create().wasOk());
    const auto emptyFolder = dir.getChildFile ("empty");
    // The empty target is the telling case: a plain POSIX rename would replace an empty folder
    // without an error.
    ASSERT_TRUE (emptyFolder.createDirectory().wasOk());

    // Onto an existing (even empty) folder: refused, nothing changes.
    EXPECT_FALSE (PlatformFiles::moveFile (source, emptyFolder));
    EXPECT_TRUE (source.getChildFile ("a.xml").existsAsFile());
    EXPECT_TRUE (emptyFolder.isDirectory());

    const auto target = dir.getChildFile (juce::String::fromUTF8 ("日本 ä"));
    EXPECT_TRUE (PlatformFiles::moveFile (source, target));
    EXPECT_FALSE (source.exists());
    EXPECT_TRUE (target.getChildFile ("a.xml").existsAsFile());
    EXPECT_FALSE (PlatformFiles::moveFile (dir.getChildFile ("missing"), dir.getChildFile ("other")));

    const auto oldFile = dir.getChildFile ("old.xml"), newFile = dir.getChildFile ("new.xml");
    ASSERT_TRUE (oldFile.replaceWithText ("old"));
    ASSERT_TRUE (newFile.replaceWithText ("new"));
    // The same rule for files. The content is read afterwards, since a false result alone would
    // not show that the old file survived.
    EXPECT_FALSE (PlatformFiles::moveFile (newFile, oldFile));
    EXPECT_EQ (oldFile.loadFileAsString(), "old");
    // The replacing variant reports a juce::Result instead of a bool. After it the target holds
    // the new text and the source name is gone.
    EXPECT_TRUE (PlatformFiles::moveFileReplacing (newFile, oldFile).wasOk());
    EXPECT_EQ (oldFile.loadFileAsString(), "new");
    EXPECT_FALSE (newFile.exists());
    dir.deleteRecursively();
}

TEST (PlatformFiles, RealPathsAndFilesFromTheRoot)
{
    const auto dir = TempHome::makeFolder (juce::String::fromUTF8 ("real ä"));
    const auto folder = dir.getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("x").createDirectory().wasOk());
    // Both spellings lead to one folder, so their real paths must be the same text. Two empty
    // results would be equal as well, which the next check rules out.
    EXPECT_EQ (PlatformFiles::realPathOf (juce::File (folder.getFullPathName() + "/x/..")),
               PlatformFiles::realPathOf (folder));
    EXPECT_TRUE (PlatformFiles::realPathOf (folder).isNotEmpty());
    EXPECT_EQ (PlatformFiles::realPathOf (dir.getChildFile ("missing")), "");

    // A relative path cannot be placed from the root, so the answer is an empty File and not one
    // below the current folder.
    EXPECT_EQ (PlatformFiles::fileFromRoot ("relative/x.pdf"), juce::File());
    dir.deleteRecursively();
}

//==============================================================================
TEST (PlatformClock, CountersMoveForwardTogether)
{
    // Ends the test at once when ticks are no finer than milliseconds, as the comparisons below
    // would mean nothing.
    ASSERT_GT (PlatformClock::ticksPerSecond(), 1000);
    // Tick reads on both sides of each millisecond read: a thread put off between two reads (a
    // busy machine, an emulator) widens the outer span only, so the spans bound the milliseconds
    // that passed whatever the scheduler does.
    const auto outer0 = PlatformClock::ticks();
    const auto ms0 = PlatformClock::milliseconds();
    const auto t0 = PlatformClock::ticks();
    std::this_thread::sleep_for (std::chrono::milliseconds (30)); // time for the clocks to count: by design
    const auto t1 = PlatformClock::ticks();
    const auto ms1 = PlatformClock::milliseconds();
    const auto outer1 = PlatformClock::ticks();
    const auto seconds = PlatformClock::secondsBetween (t0, t1);
    // One millisecond less than the sleep is accepted for rounding between clocks; the wide upper
    // limit only catches a wrong tick unit, not a slow machine.
    EXPECT_GE (seconds, 0.029);
    EXPECT_LT (seconds, 10.0);
    // The two clocks agree on the time that passed (the millisecond one to its step).
    const auto passedMs = (double) (uint32_t) (ms1 - ms0);
    // The difference is cast to 32 bits before it becomes a double, so it stays right when the
    // counter wraps: from 4294967290 to 30 counts as 36. The lower bound uses the inner tick span,
    // so a span of 31 ms asks for at least 26.
    EXPECT_GE (passedMs, seconds * 1000.0 - 5.0);
    EXPECT_LE (passedMs, PlatformClock::secondsBetween (outer0, outer1) * 1000.0 + 5.0);
}

//==============================================================================
TEST (LibraryFolders, NamesOutsideAsciiFromAliasToFile)
{
    const auto root = TempHome::makeFolder (juce::String::fromUTF8 ("Bibliothèque 日本"));
    const auto alias = juce::String::fromUTF8 ("[User]/Öko Pads/Ä lead.xml");
    // The alias "[User]" stands for Tarvo2/Presets below the library root, and the rest of the
    // text must arrive there unchanged, accents and spaces included.
    const auto path = resolveAliasedPath (root.getFullPathName(), alias);
    ASSERT_EQ (path, root.getFullPathName() + juce::String::fromUTF8 ("/Tarvo2/Presets/Öko Pads/Ä lead.xml"));
    const juce::File file (path);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText ("<Program Name=\"x\"><Parameters/></Program>"));

    PresetLibrary library;
    // Without the root the library could not tell that the path lies in its own folder tree; the
    // test sets it directly and needs no preferences file.
    library.libraryRoot = root.getFullPathName();
    juce::String xml;
    EXPECT_TRUE (library.readXmlPresetFile (path, xml));
    EXPECT_TRUE (xml.startsWith ("<Program"));
    root.deleteRecursively();
}
