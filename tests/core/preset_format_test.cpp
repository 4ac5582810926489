// Program, bank, partset and program-change-list text: exact form, numbers, header test,
// reading rules and round trips.

#include "preset_test_core.h"
#include "presets/PartsetRegistry.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace ParameterIndex;

namespace
{
// Joins the pieces as raw text, so attribute values must arrive already quoted and escaped. The
// tail lands behind the Parameters element but still inside the program, which is where a program
// change list travels.
juce::String programText (const juce::String& attributes, const juce::String& parameters,
                          const juce::String& tail = {})
{
    return "<Program " + attributes + "><Parameters " + parameters + "/>" + tail + "</Program>";
}
} // namespace

TEST (ProgramText, InitialisedProgramIsOneExactLine)
{
    PresetTestCore core;
    core.store.initialiseProgram ("");
    // True asks for the program change list as well. After an initialise the links are empty and
    // the list is left out altogether, as the check for its tag below shows.
    const auto text = core.store.writeProgramXml (true);

    EXPECT_TRUE (text.startsWith ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"untitled preset\" Author=\"\" "
                                  "Notes=\"\" Tags=\"\"><Parameters VisibleVoice=\"0\" On1=\"1\" "))
        << text.substring (0, 200);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("<?xml"));
    EXPECT_FALSE (text.contains ("MIDIProgramChangeList"));
    EXPECT_TRUE (text.endsWith ("/></Program>"));

    auto xml = PresetXml::parse (text);
    ASSERT_NE (xml, nullptr);
    auto* params = xml->getChildByName ("Parameters");
    ASSERT_NE (params, nullptr);
    // The loop below reads attributes by position, so a wrong count has to end the test here.
    ASSERT_EQ (params->getNumAttributes(), kNumProductParameters);
    for (int i = 0; i < kNumProductParameters; ++i)
    {
        // Attributes are written in parameter index order, although reading goes by name.
        EXPECT_EQ (params->getAttributeName (i), juce::String (getParameterSpec (i)->name));
        EXPECT_EQ (params->getAttributeValue (i), PresetXml::formatNumber ((double) getParameterSpec (i)->defaultValue));
    }
    // Initialising also renews the stored text, so it equals a fresh write straight away.
    EXPECT_EQ (core.store.getStoredProgramXml(), core.store.writeProgramXml (false));
}

TEST (ProgramText, NumbersAreWrittenAsNineSignificantDigitsInAnyLocale)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // 0.3f is really 0.300000011920929, which nine significant digits give as 0.300000012.
    // Trailing zeros are dropped, so 0.5f stays "0.5", and very small values take an exponent of
    // two digits.
    const Case cases[] = { { 0.0f, "0" },         { 1.0f, "1" },           { 0.5f, "0.5" },
                           { 0.3f, "0.300000012" }, { 0.1f, "0.100000001" }, { 1.0e-7f, "1.00000001e-07" },
                           { 0.25f, "0.25" } };

    // A null locale only asks for the current one. The answer is copied because later setlocale
    // calls may overwrite the buffer it points to.
    const std::string saved = std::setlocale (LC_ALL, nullptr);
    // German and French write a decimal comma, so a conversion that followed the locale would give
    // "0,5" and would stop reading "0.5" at the point.
    for (const char* locale : { "C", "de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8" })
    {
        // A locale that is not installed gives null and leaves the current one in force, so it is
        // skipped.
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;
        for (const auto& c : cases)
        {
            EXPECT_EQ (PresetXml::formatNumber ((double) c.value), juce::String (c.text)) << locale;
            // Compared exactly after narrowing to float: nine significant digits are enough to
            // tell any two floats apart.
            EXPECT_EQ ((float) PresetXml::parseNumber (c.text), c.value) << locale;
        }
    }
    // The locale belongs to the whole process, so tests that run later need the old one back.
    std::setlocale (LC_ALL, saved.c_str());

    PresetTestCore core;
    core.store.initialiseProgram ("");
    core.edit (Feedback1, 0.3f);
    core.edit (Tune1, 0.1f);
    const auto text = core.store.writeProgramXml (false);
    EXPECT_TRUE (text.contains ("Feedback1=\"0.300000012\""));
    EXPECT_TRUE (text.contains ("Tune1=\"0.100000001\""));
}

TEST (ProgramText, RoundTripKeepsEveryValueAndText)
{
    PresetTestCore core;
    core.store.initialiseProgram ("me");
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random rng (7);
    for (int i = 0; i < kNumProductParameters; ++i)
        core.edit (i, rng.nextFloat());
    // The values are read back from the parameters instead of being kept from the generator, so
    // the later comparison is with what the parameters really held.
    const std::vector<float> before = [&]
    {
        std::vector<float> v;
        for (int i = 0; i < kNumProductParameters; ++i)
            v.push_back (core.parameters.getNormalised (i));
        return v;
    }();

    // Name, notes and tags are set in the parsed tree, which leaves the escaping to toOneLine. The
    // author "me" is already in the text from the initialise above.
    auto program = PresetXml::parse (core.store.writeProgramXml (false));
    ASSERT_NE (program, nullptr);
    program->setAttribute ("Name", "Wide & \"bright\" <one>");
    program->setAttribute ("Notes", "line one\nline two");
    program->setAttribute ("Tags", "echo pitch");
    const auto text = PresetXml::toOneLine (*program);
    // A line break in a value has to become a character reference, or the program would no longer
    // fit on one line.
    EXPECT_TRUE (text.contains ("line one&#10;line two"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // Wipes the values and the author first, so what is found afterwards can only have come from
    // the text.
    core.store.initialiseProgram ("");
    ASSERT_TRUE (core.store.applyProgramXml (text, "[User]/a.xml", true, true, false));
    for (int i = 0; i < kNumProductParameters; ++i)
        EXPECT_EQ (core.parameters.getNormalised (i), before[(size_t) i]) << i;
    EXPECT_EQ (core.store.getProgramName(), "Wide & \"bright\" <one>");
    EXPECT_EQ (core.store.getNotes(), "line one\nline two");
    EXPECT_EQ (core.store.getTags(), "echo pitch");
    EXPECT_EQ (core.store.getAuthor(), "me");
    EXPECT_EQ (core.store.getPath(), "[User]/a.xml");
    // Writing what was read gives the same characters again: attribute order, escapes and number
    // format are all stable.
    EXPECT_EQ (core.store.writeProgramXml (false), text);
    EXPECT_FALSE (core.store.isModified());
}

TEST (ProgramHeader, EachMessageAndTheUpgrade)
{
    struct Case
    {
        const char* attributes;
        bool accepted;
        const char* message;
        int upgradedFrom; // -1: no upgrade call
    };
    // The application name matches in any case, and "tarvo" counts as ours too. A version that is
    // missing or does not start with a digit reads as 0 and is upgraded, while "2.9" reads as 2
    // and needs no upgrade.
    const Case cases[] = {
        { "Version=\"2\" Application=\"Tarvo2\"", true, "", -1 },
        { "Version=\"2\" Application=\"tarvo\"", true, "", -1 },
        { "Version=\"2\" Application=\"Other\"", false, PresetStore::kMessageNotOurs, -1 },
        { "Version=\"2\"", false, PresetStore::kMessageNotOurs, -1 },
        { "Version=\"3\" Application=\"Tarvo2\"", false, PresetStore::kMessageNewer, -1 },
        { "Version=\"1\" Application=\"TARVO\"", true, "", 1 },
        { "Application=\"Tarvo2\"", true, "", 0 },
        { "Version=\"x9\" Application=\"Tarvo2\"", true, "", 0 },
        { "Version=\"2.9\" Application=\"Tarvo2\"", true, "", -1 },
    };
    for (const auto& c : cases)
    {
        // A fresh core for each case, because upgrade calls add up and a message already pending
        // is not replaced.
        PresetTestCore core;
        core.store.initialiseProgram ("");
        auto program = PresetXml::parse (programText (c.attributes, "Feedback1=\"0.5\""));
        ASSERT_NE (program, nullptr);
        // The check may change the tree it is given. For "x9" the version reads as 0, the upgrader
        // is called with 0 and 2, and the same tree then says version 2.
        EXPECT_EQ (core.store.checkProgramHeader (program.get()), c.accepted) << c.attributes;
        EXPECT_EQ (core.pendingMessage, juce::String (c.message)) << c.attributes;
        if (c.upgradedFrom < 0)
            EXPECT_TRUE (core.upgrader.calls.empty()) << c.attributes;
        else
        {
            // Ends the test before calls[0] is read from an empty list.
            ASSERT_EQ (core.upgrader.calls.size(), 1u) << c.attributes;
            EXPECT_EQ (core.upgrader.calls[0], std::make_pair (c.upgradedFrom, 2));
            EXPECT_EQ (program->getStringAttribute ("Version"), "2");
        }
    }

    PresetTestCore core;
    // A null program is refused without a message, so the core is still clean for the two checks
    // that follow on it.
    EXPECT_FALSE (core.store.checkProgramHeader (nullptr));
    EXPECT_TRUE (core.pendingMessage.isEmpty());

    // A failed upgrade (no "Parameters") gives the third message; the first message stays.
    auto broken = PresetXml::parse ("<Program Version=\"1\" Application=\"Tarvo2\"/>");
    EXPECT_FALSE (core.store.checkProgramHeader (broken.get()));
    EXPECT_EQ (core.pendingMessage, PresetStore::kMessageInvalid);
    auto newer = PresetXml::parse ("<Program Version=\"3\" Application=\"Tarvo2\"/>");
    // On its own this header would give kMessageNewer, as in the table above.
    EXPECT_FALSE (core.store.checkProgramHeader (newer.get()));
    EXPECT_EQ (core.pendingMessage, PresetStore::kMessageInvalid);

    // Without an upgrader an older program fails without a message.
    PresetStore bare;
    juce::String pending;
    // Only the message string is attached and the other pointers are null, so there is nothing to
    // upgrade an older program with.
    bare.attach ({}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pending, nullptr);
    // Version 1 counts as older only in comparison with this 2.
    bare.setProgramVersion (2);
    auto old = PresetXml::parse (programText ("Version=\"1\" Application=\"Tarvo2\"", ""));
    EXPECT_FALSE (bare.checkProgramHeader (old.get()));
    EXPECT_TRUE (pending.isEmpty());
}

TEST (ProgramReading, NamesMatchIgnoringCaseAndMissingValuesFallBack)
{
    PresetTestCore core;
    core.parameters.setAlternativeName (Feedback2, "FeedbackTwo");
    core.store.initialiseProgram ("");
    // Pan3 is moved off its default and then left out of the text, which tells a reset to the
    // default from a value that was merely kept.
    core.edit (Pan3, 0.9f);

    // Tags and attributes are in mixed case on purpose. 7 is clamped to 1 and -3 to 0, "0.5xyz"
    // counts up to its first bad character, and the unknown name is passed over.
    const auto text = "<program version=\"2\" application=\"TARVO2\" NAME=\"lower\"><parameters feedback1=\"0.25\" "
                      "FeedbackTwo=\"0.75\" NotAParameter=\"0.5\" Tune1=\"7\" Tune2=\"-3\" Pan1=\"abc\" Pan2=\"0.5xyz\"/>"
                      "</program>";
    ASSERT_TRUE (core.store.applyProgramXml (text, "[Host]", true, true, false));
    EXPECT_EQ (core.store.getProgramName(), "lower");
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.25f);
    EXPECT_EQ (core.parameters.getNormalised (Feedback2), 0.75f);
    EXPECT_EQ (core.parameters.getNormalised (Tune1), 1.0f);
    EXPECT_EQ (core.parameters.getNormalised (Tune2), 0.0f);
    // A value that is present but no number reads as 0. Only a missing one falls back to the
    // default.
    EXPECT_EQ (core.parameters.getNormalised (Pan1), 0.0f);
    EXPECT_EQ (core.parameters.getNormalised (Pan2), 0.5f);
    EXPECT_EQ (core.parameters.getNormalised (Pan3), getParameterSpec (Pan3)->defaultValue);
    EXPECT_EQ (core.store.getPath(), "[Host]");
    EXPECT_FALSE (core.store.isModified());
    // The stored text is the program as it now is, clamped values included.
    EXPECT_TRUE (core.store.getStoredProgramXml().contains ("Tune1=\"1\""));
}

TEST (ProgramReading, ExponentsTooLongForAnIntReadAsTheirValueNotAsADigit)
{
    // A number that overflows is not finite, and non-finite values read as 0; one that
    // underflows is 0 itself. Before, the exponent wrapped around and "0.5e4294967297" read
    // as 5, which set the maximum.
    PresetTestCore core;
    core.store.initialiseProgram ("");
    // 4294967297 is 2 to the power 32 plus 1, so cut to 32 bits it leaves an exponent of 1. The
    // feedback values show that length alone does no harm: leading zeros in an exponent are
    // skipped, and 2.5e-1 is 0.25.
    const auto text = programText ("Version=\"2\" Application=\"Tarvo2\"",
                                   "OutputVolume=\"0.5e4294967297\" DryVolume=\"0.5e-4294967297\" "
                                   "Feedback1=\"  +0.5e0000000000\" Feedback2=\"2.5e-0000000000001\"");
    ASSERT_TRUE (core.store.applyProgramXml (text, "[User]/x.xml", true, true, false));
    // Not 1, as clamping a large finite number would give: a result that is not finite is turned
    // into 0 instead.
    EXPECT_EQ (core.parameters.getNormalised (OutputVolume), 0.0f);
    EXPECT_EQ (core.parameters.getNormalised (DryVolume), 0.0f);
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.5f);
    EXPECT_EQ (core.parameters.getNormalised (Feedback2), 0.25f);
}

TEST (ProgramReading, WithoutParametersTheHeaderFieldsChangeButNoValue)
{
    PresetTestCore core;
    core.store.initialiseProgram ("");
    core.edit (Feedback1, 0.4f);
    const auto stored = core.store.getStoredProgramXml();

    // The header fields are taken over before the missing Parameters element is noticed. A caller
    // therefore cannot read false as "nothing has changed".
    EXPECT_FALSE (core.store.applyProgramXml (
        "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"n\" Author=\"a\" Notes=\"o\" Tags=\"t\"/>", "[User]/x.xml",
        true, true, false));
    EXPECT_EQ (core.pendingMessage, PresetStore::kMessageInvalid);
    EXPECT_EQ (core.store.getProgramName(), "n");
    EXPECT_EQ (core.store.getAuthor(), "a");
    EXPECT_EQ (core.store.getNotes(), "o");
    EXPECT_EQ (core.store.getTags(), "t");
    EXPECT_EQ (core.store.getPath(), "[User]/x.xml");
    EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.4f);
    // The stored text is renewed only when the values were applied, so here it still describes the
    // program from before.
    EXPECT_EQ (core.store.getStoredProgramXml(), stored);
}

TEST (ProgramReading, BadTextChangesNothing)
{
    // The root tag decides: the partset has a valid header and a Parameters element and is still
    // no program.
    const char* texts[] = { "", "not xml", "<Program", "\x01\x02\x03", "<Bank/>",
                            "<Partset Version=\"2\" Application=\"Tarvo2\"><Parameters/></Partset>" };
    for (const char* t : texts)
    {
        PresetTestCore core;
        core.store.initialiseProgram ("");
        core.edit (Feedback1, 0.4f);
        EXPECT_FALSE (core.store.applyProgramXml (t, "[User]/x.xml", true, true, false)) << t;
        EXPECT_EQ (core.parameters.getNormalised (Feedback1), 0.4f);
        // Unlike a program without parameters, text without a program root leaves even the name
        // alone.
        EXPECT_EQ (core.store.getProgramName(), "untitled preset");
    }

    // Deep nesting is refused before the recursive parser sees it.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    EXPECT_EQ (PresetXml::parse (deep), nullptr);
    // Tags quoted in an attribute value or a comment neither stop the parse nor become children,
    // so only the b element is counted.
    EXPECT_EQ (PresetXml::parse ("<a x=\"<b><c>\"><b/><!-- <d><e> --></a>")->getNumChildElements(), 1);
}

TEST (BankText, ChildrenCountFromOneAndTheRootIsExact)
{
    // The line break and spaces between the programs are text, not a child, and must not shift the
    // numbering.
    const juce::String bank = "<Bank Version=\"1\"><Program Name=\"a\"/>\n  <Program Name=\"b\"/></Bank>";
    EXPECT_EQ (PresetStore::getBankProgramXml (bank, 1), "<Program Name=\"a\"/>");
    EXPECT_EQ (PresetStore::getBankProgramXml (bank, 2), "<Program Name=\"b\"/>");
    // Numbers outside 1 to the count give empty text instead of the nearest program.
    EXPECT_EQ (PresetStore::getBankProgramXml (bank, 0), "");
    EXPECT_EQ (PresetStore::getBankProgramXml (bank, 3), "");
    // The replacement changes the opening and closing tags alike, so the text is still well formed
    // and fails only for the case of its root.
    EXPECT_EQ (PresetStore::getBankProgramXml (bank.replace ("Bank", "bank"), 1), "");
    // The same function takes single partsets out of a partset collection.
    EXPECT_EQ (PresetStore::getBankProgramXml ("<Partsets><Partset Name=\"p\"/></Partsets>", 1),
               "<Partset Name=\"p\"/>");
    EXPECT_EQ (PresetStore::getBankProgramXml ("garbage", 1), "");
}

TEST (ProgramChangeList, RoundTripAndPartialLists)
{
    PresetTestCore core;
    core.store.initialiseProgram ("");
    std::array<ProgramChangeLink, kNumProgramChangeSlots> links;
    // Only the first and last slots are filled, which covers both ends of the table and leaves
    // empty slots between them.
    links[0] = { "First", "[Fact]/1" };
    links[127] = { "Last & <odd>", "[User]/x.xml" };
    auto list = PresetXml::writeProgramChangeList (links.data());
    const auto text = PresetXml::toOneLine (*list);
    // Empty slots are written too, because a link has no number of its own: its place in the list
    // is its slot.
    EXPECT_TRUE (text.startsWith ("<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links><Link Name=\"First\" "
                                  "Url=\"[Fact]/1\"/><Link Name=\"\" Url=\"\"/>"));
    EXPECT_EQ (list->getChildByName ("Links")->getNumChildElements(), 128);

    // Carried inside a program and applied when asked for.
    core.store.setProgramChangeLinks (links.data());
    const auto program = core.store.writeProgramXml (true);
    EXPECT_TRUE (program.contains ("<MIDIProgramChangeList"));
    EXPECT_FALSE (core.store.writeProgramXml (false).contains ("<MIDIProgramChangeList"));

    // Initialising clears the links, so those found after the next load must come from the program
    // text.
    core.store.initialiseProgram ("");
    EXPECT_TRUE (core.store.getProgramChangeLinks()[0].url.isEmpty());
    // The last argument asks for the list to be applied; the round trip without a list passes
    // false.
    ASSERT_TRUE (core.store.applyProgramXml (program, "[User]/p.xml", true, true, true));
    const auto back = core.store.getProgramChangeLinks();
    EXPECT_EQ (back[0].name, "First");
    EXPECT_EQ (back[0].url, "[Fact]/1");
    EXPECT_EQ (back[127].name, "Last & <odd>");
    EXPECT_EQ (back[127].url, "[User]/x.xml");

    // A shorter list only replaces its own slots; lower-case tags match.
    const auto shortProgram = programText ("Version=\"2\" Application=\"Tarvo2\"", "",
                                           "<midiprogramchangelist application=\"tarvo2\"><links>"
                                           "<anything Name=\"A\" Url=\"[Fact]/5\"/></links></midiprogramchangelist>");
    // The first child fills slot 0 whatever its tag is called, and slot 127 keeps the link from
    // the program before.
    ASSERT_TRUE (core.store.applyProgramXml (shortProgram, "[User]/q.xml", true, true, true));
    const auto merged = core.store.getProgramChangeLinks();
    EXPECT_EQ (merged[0].url, "[Fact]/5");
    EXPECT_EQ (merged[127].url, "[User]/x.xml");

    // A list of another application is not applied.
    const auto foreign = programText ("Version=\"2\" Application=\"Tarvo2\"", "",
                                      "<MIDIProgramChangeList Application=\"Other\"><Links><Link Name=\"B\" "
                                      "Url=\"[Fact]/9\"/></Links></MIDIProgramChangeList>");
    // The program itself still loads. A refused list does not make the call fail.
    ASSERT_TRUE (core.store.applyProgramXml (foreign, "[User]/r.xml", true, true, true));
    EXPECT_EQ (core.store.getProgramChangeLinks()[0].url, "[Fact]/5");
}

namespace
{
// Maps short names used only inside partsets to parameter indices. The two null arguments leave it
// without a factory resource.
PartsetDefinition grainDefinition()
{
    PartsetDefinition grain ("grain", "Grain Settings", 0, 360, 190, nullptr, nullptr);
    grain.addParameter ("Size", GrainSize);
    grain.addParameter ("Range", GrainRange);
    grain.addParameter ("Envelope", GrainShape);
    return grain;
}
} // namespace

TEST (PartsetText, RoundTripUndoAndRefusals)
{
    PresetTestCore core;
    core.store.initialiseProgram ("");
    const auto grain = grainDefinition();
    core.edit (GrainSize, 0.3f);
    core.edit (GrainRange, 0.7f);

    juce::String text;
    core.store.writePartsetXml (text, grain, "Mine");
    // Names follow the order of the addParameter calls. The envelope was never edited, so its
    // expected text is taken from the current value.
    EXPECT_EQ (text, "<Partset Name=\"Mine\" Version=\"2\" Application=\"Tarvo2\"><Parameters Size=\"0.300000012\" "
                     "Range=\"0.699999988\" Envelope=\""
                         + PresetXml::formatNumber ((double) core.parameters.getNormalised (GrainShape)) + "\"/></Partset>");

    // Moves both values away from the written ones, so the read has something to restore.
    core.edit (GrainSize, 0.9f);
    core.edit (GrainRange, 0.1f);
    auto partset = PresetXml::parse (text);
    ASSERT_TRUE (core.store.readPartsetXml (*partset, grain));
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.3f);
    EXPECT_EQ (core.parameters.getNormalised (GrainRange), 0.7f);
    // The edits above added no undo steps, so the single step here is the whole partset.
    ASSERT_EQ (core.undo.getNumSteps(), 1);
    EXPECT_EQ (core.undo.getStep (0).floatChanges.size(), 3u); // every mapped parameter, changed or not
    // Undo goes back to 0.9, the value just before the read, not to anything older.
    core.undo.undo();
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.9f);

    // Missing attribute: default; case of names ignored; "Version" above 2 refused.
    auto lower = PresetXml::parse ("<partset version=\"2\"><parameters size=\"0.5\"/></partset>");
    ASSERT_TRUE (core.store.readPartsetXml (*lower, grain));
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.5f);
    EXPECT_EQ (core.parameters.getNormalised (GrainRange), getParameterSpec (GrainRange)->defaultValue);
    // The undo above had left a step to redo, and the new read discards it.
    EXPECT_FALSE (core.undo.canRedo());

    // A refused partset must not add an empty undo step, so the count is compared as well as the
    // value.
    const int steps = core.undo.getNumSteps();
    auto noParameters = PresetXml::parse ("<Partset Version=\"2\"/>");
    EXPECT_FALSE (core.store.readPartsetXml (*noParameters, grain));
    // It has a matching Size but the wrong root, and the root alone is enough to refuse it.
    auto program = PresetXml::parse ("<Program><Parameters Size=\"0.1\"/></Program>");
    EXPECT_FALSE (core.store.readPartsetXml (*program, grain));
    EXPECT_EQ (core.undo.getNumSteps(), steps);
    EXPECT_EQ (core.parameters.getNormalised (GrainSize), 0.5f);
}
