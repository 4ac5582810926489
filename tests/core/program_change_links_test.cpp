// The programs of the MIDI program-change slots: addresses that name one program, however
// they spell it, share one read and one parsed program, and the cache's size cap is checked
// before a program is read or written out, so no spelling costs a second read.

#include <gtest/gtest.h>

#include "preset_test_core.h"
#include "temp_home.h"

#include <unistd.h>

namespace
{
juce::String programText (const juce::String& name, const juce::String& notes = {})
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name + "\" Notes=\"" + notes
           + "\"><Parameters OutputVolume=\"0.25\"/></Program>";
}

juce::String bankText (std::initializer_list<juce::String> programs)
{
    juce::String bank ("<Bank>");
    for (const auto& p : programs)
        bank += p;
    return bank + "</Bank>";
}

struct LinkCase
{
    const char* name;
    const char* url;
};
} // namespace

TEST (ProgramChangeLinks, EverySpellingOfOneProgramSharesOneRead)
{
    const auto root = TempHome::makeFolder ("links_spellings");
    const auto presets = root.getChildFile ("Tarvo2/Presets");
    ASSERT_TRUE (presets.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (presets.getChildFile ("big.xml").replaceWithText (programText ("big")));
    ASSERT_TRUE (presets.getChildFile ("bank.xml").replaceWithText (bankText ({ programText ("u1"), programText ("u2") })));
    ASSERT_EQ (symlink (presets.getChildFile ("big.xml").getFullPathName().toRawUTF8(),
                        presets.getChildFile ("sub/link.xml").getFullPathName().toRawUTF8()),
               0);

    PresetTestCore core (bankText ({ programText ("f1"), programText ("f2") }));
    core.library.libraryRoot = root.getFullPathName();
    core.store.setHostBankXml (bankText ({ programText ("h1"), programText ("h2"), programText ("h3") }));

    // Each group names one program; five programs in all.
    const LinkCase cases[] = {
        { "h2", "[BkCk]/2" },          { "h2", "[BkCk]/02" },          { "h2", "[BkCk]/+2" },
        { "h2", "[BkCk]/ 2" },         { "h2", "[BkCk]/0000002" },     { "h3", "[BkCk]/3" },
        { "big", "[User]/big.xml" },   { "big", "[User]/./big.xml" },  { "big", "[User]//big.xml" },
        { "big", "[User]/sub/link.xml" }, { "big", "[User]/sub/.//../big.xml" },
        { "u1", "[UsBk]/bank.xml/1" }, { "u1", "[UsBk]/./bank.xml/01" }, { "u1", "[UsBk]//bank.xml/+1" },
        { "f1", "[Fact]/1" },          { "f1", "[Fact]/001" },
    };
    ProgramChangeLink links[kNumProgramChangeSlots];
    for (size_t i = 0; i < std::size (cases); ++i)
        links[i] = { cases[i].name, cases[i].url };
    core.store.setProgramChangeLinks (links);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // ".." never leaves the library's folders, so that spelling names nothing.
        const bool named = juce::String (cases[i].url) != "[User]/sub/.//../big.xml";
        EXPECT_EQ (core.store.hasCachedProgram ((int) i), named) << cases[i].url;
    }
    EXPECT_EQ (core.store.countCachedPrograms(), 5);
    EXPECT_TRUE (core.pendingMessage.isEmpty()) << core.pendingMessage;

    // Each slot loads the program its address names, under its own address.
    core.store.loadProgramChangeSlot (9);
    EXPECT_EQ (core.store.getProgramName(), "big");
    EXPECT_EQ (core.store.getPath(), "[User]/sub/link.xml");
    core.store.loadProgramChangeSlot (5);
    EXPECT_EQ (core.store.getProgramName(), "h3");

    // Caching again keeps what is cached: the shared program stays one.
    core.store.setProgramChangeLinks (links);
    EXPECT_EQ (core.store.countCachedPrograms(), 5);
}

TEST (ProgramChangeLinks, AllSlotsLinkingOneLargeBankProgramFitTheCap)
{
    // The host's bank with a 12 MB second program, linked from all 128 slots in 128 spellings:
    // one program of 12 MB is held, so every slot has it and nothing is over the cap.
    PresetTestCore core;
    core.store.setHostBankXml (
        bankText ({ programText ("first"), programText ("second", juce::String::repeatedString ("n", 12 * 1024 * 1024)) }));
    ProgramChangeLink links[kNumProgramChangeSlots];
    for (int i = 0; i < kNumProgramChangeSlots; ++i)
        links[i] = { "second", "[BkCk]/" + juce::String::repeatedString ("0", i) + "2" };
    core.store.setProgramChangeLinks (links);

    for (int i = 0; i < kNumProgramChangeSlots; ++i)
        EXPECT_TRUE (core.store.hasCachedProgram (i)) << i;
    EXPECT_EQ (core.store.countCachedPrograms(), 1);
    EXPECT_TRUE (core.pendingMessage.isEmpty()) << core.pendingMessage;
}

TEST (ProgramChangeLinks, ProgramsPastTheCapAreNotKeptWhereverTheyComeFrom)
{
    // Four distinct 12 MB programs, two in files, one in the host's bank, one more in a file:
    // the first two fit the 32 MB cap, the bank program and the last file do not.
    const auto root = TempHome::makeFolder ("links_cap");
    const auto presets = root.getChildFile ("Tarvo2/Presets");
    ASSERT_TRUE (presets.createDirectory());
    const auto notes = juce::String::repeatedString ("n", 12 * 1024 * 1024);
    for (const char* name : { "p0", "p1", "p3" })
        ASSERT_TRUE (presets.getChildFile (juce::String (name) + ".xml").replaceWithText (programText (name, notes)));

    PresetTestCore core;
    core.library.libraryRoot = root.getFullPathName();
    core.store.setHostBankXml (bankText ({ programText ("p2", notes) }));
    ProgramChangeLink links[kNumProgramChangeSlots];
    links[0] = { "p0", "[User]/p0.xml" };
    links[1] = { "p1", "[User]/p1.xml" };
    links[2] = { "p2", "[BkCk]/1" };
    links[3] = { "p3", "[User]/p3.xml" };
    links[4] = { "p0", "[User]/./p0.xml" };
    core.store.setProgramChangeLinks (links);
    for (int i : { 0, 1, 4 })
        EXPECT_TRUE (core.store.hasCachedProgram (i)) << i;
    for (int i : { 2, 3 })
        EXPECT_FALSE (core.store.hasCachedProgram (i)) << i;
    EXPECT_EQ (core.store.countCachedPrograms(), 2);
    EXPECT_EQ (core.pendingMessage, PresetStore::kMessageLinksTooLarge);
}
