// The processor contract: value describer and handler tables, the upgrade helpers.

#include <gtest/gtest.h>

#include "spy_process.h"

#include <limits>

namespace
{
// The texts encode which method answered and with what arguments: "i10:3@1" is intText for index
// 10, value 3, list position 1.
class Describing : public SpyProcess
{
public:
    juce::String& intText (juce::String& out, int index, int value, int position)
    {
        out = "i" + juce::String (index) + ":" + juce::String (value) + "@" + juce::String (position);
        return out;
    }
    // A fixed text, so an answer from the second registration can't be mistaken for one from
    // intText.
    juce::String& otherIntText (juce::String& out, int, int, int)
    {
        out = "second";
        return out;
    }
    juce::String& floatText (juce::String& out, int index, float value, int position)
    {
        out = "f" + juce::String (index) + ":" + juce::String (value, 1) + "@" + juce::String (position);
        return out;
    }
    ValueDescriberTable<Describing> describers;
};

// Fills all 16 places with -1 before copying, so the first unused place ends the list: 40, 10, 30
// is followed by thirteen times -1. The caller must pass at most 16 values and an array of 16.
int list (std::initializer_list<int> l, int* out)
{
    int n = 0;
    for (int i = 0; i < 16; ++i)
        out[i] = -1;
    for (int v : l)
        out[n++] = v;
    return n;
}
} // namespace

TEST (ValueDescriberTable, FindsEveryIndexAndTheFirstRegisteredWins)
{
    Describing p;
    p.describers.setOwner (&p);
    int a[16], b[16], c[16];
    // The lists overlap on purpose: 10 is in a and b, 30 is in a and c. In both cases a is
    // registered first and has to win.
    list ({ 40, 10, 30 }, a);
    list ({ 20, 10 }, b);
    list ({ 30, 5 }, c);
    p.describers.addInt (a, &Describing::intText);
    p.describers.addInt (b, &Describing::otherIntText);
    p.describers.addFloat (c, &Describing::floatText);
    // Equal indices must keep their registration order through the sort, or the first one
    // registered would no longer win.
    p.describers.sort();
    EXPECT_TRUE (p.describers.isSorted());

    juce::String out;
    EXPECT_EQ (p.describers.describeInt (out, 10, 3), "i10:3@1");
    EXPECT_EQ (p.describers.describeFloat (out, 10, 3.0f), "i10:3@1"); // same entry both ways
    EXPECT_EQ (p.describers.describeInt (out, 30, 2), "i30:2@2");
    // Index 30 belongs to the int entry from a, not the later float entry from c, so 2.5 arrives
    // as the int 2.
    EXPECT_EQ (p.describers.describeFloat (out, 30, 2.5f), "i30:2@2");
    EXPECT_EQ (p.describers.describeFloat (out, 5, 2.5f), "f5:2.5@1");
    EXPECT_EQ (p.describers.describeInt (out, 20, 1), "second");
    EXPECT_EQ (p.describers.describeFloat (out, 40, 1.0f), "i40:1@0");
    // The string still holds the text of the previous call, so an unknown index has to clear it.
    EXPECT_EQ (p.describers.describeInt (out, 11, 1), "");
    EXPECT_EQ (p.describers.describeFloat (out, 99, 1.0f), "");
}

TEST (ValueDescriberTable, ListsEndAtMinusOneOrAfterSixteen)
{
    Describing p;
    p.describers.setOwner (&p);
    int none[16];
    // The very first place is -1, so nothing is registered.
    list ({}, none);
    p.describers.addInt (none, &Describing::intText);
    EXPECT_TRUE (p.describers.getEntries().empty());

    // No -1 anywhere: only the fixed length of 16 stops the reading.
    int full[16];
    for (int i = 0; i < 16; ++i)
        full[i] = 100 + i;
    p.describers.addFloat (full, &Describing::floatText);
    ASSERT_EQ (p.describers.getEntries().size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (p.describers.getEntries()[(size_t) i].position, i);
}

TEST (ParameterHandlerTable, OnlyTheFirstRegisteredHandlerIsCalledOnce)
{
    AudioStreamHandle engine;
    ASSERT_TRUE (engine.create());
    SpyProcess p;
    // The engine is created first because the table is given it here and its queue is inspected at
    // the end.
    p.handlers.setOwner (&p, &engine);
    const int route[6] = { 3, 1, 0, 0, 0, 0 };
    // many entries so that an unstable sort would reorder equal indices
    for (int i = 20; i > 0; --i)
    {
        p.handlers.add (i, &SpyProcess::onValue, route);
        p.handlers.add (i, &SpyProcess::onValueSecond, route);
    }
    p.handlers.sort();

    // The first argument runs from 2 to 40, so a sender still holding the time of an earlier call
    // would be noticed.
    for (int i = 1; i <= 20; ++i)
        p.handlers.dispatch (i * 2, i, 0.5f);
    // There are 40 registrations but 20 calls, one for each dispatch.
    ASSERT_EQ (p.numCalls, 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (p.calls[(size_t) i].handler, 1);
        EXPECT_EQ (p.calls[(size_t) i].senderTime, p.calls[(size_t) i].offset);
    }
    // on the message thread the events reach the engine's pending queue
    EXPECT_TRUE (engine->hasPendingEvents());
}

TEST (ParameterHandlerTable, NoHandlerNoQueue)
{
    AudioStreamHandle engine;
    ASSERT_TRUE (engine.create());
    SpyProcess p;
    p.declareHandlers (2, &engine);
    p.handlers.dispatch (0, 5, 1.0f);
    EXPECT_EQ (p.numCalls, 0);
    // A dispatch that finds no handler must not keep a queue from the pool, since nothing would be
    // sent with it.
    for (auto& q : engine->eventPool())
        EXPECT_FALSE (q.isInUse());
    EXPECT_FALSE (engine->hasPendingEvents());
}

TEST (ParameterHandlerTable, WithoutAnEngineTheHandlerStillRuns)
{
    SpyProcess p;
    // With no engine the handler is still called, but its sender isn't open, so handlers can't
    // rely on an open one.
    p.declareHandlers (1, nullptr);
    p.handlers.dispatch (8, 0, 1.0f);
    ASSERT_EQ (p.numCalls, 1);
    EXPECT_FALSE (p.calls[0].senderOpen);
}

// Checks the state before initialise is called: the engine and parameter pointers are null, and
// the optional operations still give usable answers.
TEST (ProcessBaseDefaults, ConstructionAndOptionalOperations)
{
    SpyProcess p;
    EXPECT_EQ (p.getEventGranularity(), 1);
    EXPECT_EQ (p.getNumInputChannels(), 0);
    EXPECT_EQ (p.getNumOutputChannels(), 0);
    EXPECT_FALSE (p.getPreProcessFlag());
    EXPECT_EQ (p.engine, nullptr);
    EXPECT_EQ (p.parameters, nullptr);
    EXPECT_TRUE (p.buildGraph (44100.0f));
    EXPECT_EQ (p.getNumItems(), 0);
    int id = 0;
    char text[32] = {};
    EXPECT_FALSE (p.getItem (0, id, text));
    // Starts non-empty, so a default that merely handed back the old contents would fail.
    juce::String out ("x");
    EXPECT_EQ (p.abbreviateValueText (out, 0, "long text"), "long text");
    EXPECT_EQ (p.describeIntValue (out, 0, 1), "");
}

//==============================================================================
namespace
{
// The upgrade helpers find an attribute through its parameter's name. Every index is called Mode
// here, so index 0 is enough.
struct Names : IGetParameterValue
{
    int getNumParameters() override { return 1; }
    int getNumExposedParameters() override { return 1; }
    int getNumClosedParameters() override { return 0; }
    juce::String getParameterName (int) override { return "Mode"; }
    int findParameter (int, int) override { return -1; }
    float getParameterValue (int) override { return 0; }
    ClosedParameterInternal* getClosedParameterState (int) override { return nullptr; }
    const ClosedParameterInternal* peekClosedParameterState (int, int, int) override { return nullptr; }
};

// Maps item 0 to 3 and 1 to 2, so a skipped mapping changes the result.
int reverseOfFour (int i) { return 3 - i; }
// Answers far outside every item count, to check that mapped items are limited as well.
int wildMap (int) { return 1000; }
} // namespace

TEST (UpgradeHelpers, EnumValues)
{
    struct Case
    {
        const char* stored;
        int oldCount, newCount;
        int (*map) (int);
        double expected;
    };
    // A value picks an item of the old count, which is written as item / (newCount - 1). 1.0 is
    // item 3 of four, and 3 / 6 is 0.5. 0.3 is item 1, reversed to 2, giving 2 / 3. Too large a
    // value takes the last item, and unreadable text or an unusable count gives 0. The mapped 1000
    // is limited to item 6 of seven, hence 1.0.
    const Case cases[] = {
        { "1.0", 4, 7, nullptr, 0.5 },
        { "0.49", 4, 7, nullptr, 1.0 / 6.0 },
        { "0.0", 4, 7, nullptr, 0.0 },
        { "0.3", 4, 4, reverseOfFour, 2.0 / 3.0 },
        // values from files are not trusted
        { "nan", 4, 7, nullptr, 0.0 },
        { "-3", 4, 7, nullptr, 0.0 },
        { "1e30", 4, 7, nullptr, 0.5 },
        { "rubbish", 4, 7, nullptr, 0.0 },
        { "0.7", 0, 7, nullptr, 0.0 },
        { "0.7", 4, 1, nullptr, 0.0 },
        { "0.7", 4, 0, nullptr, 0.0 },
        { "0.7", -5, -5, nullptr, 0.0 },
        { "0.7", 4, 7, wildMap, 1.0 },
    };
    Names names;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.stored << " " << c.oldCount << "->" << c.newCount);
        SpyProcess p;
        // Only the parameter names are supplied, as the helpers need nothing else in these cases.
        p.initialise (nullptr, nullptr, nullptr, nullptr, nullptr, &names, nullptr, nullptr, nullptr);
        juce::XmlElement program ("Parameters");
        program.setAttribute ("mode", c.stored); // matched ignoring case
        const bool ok = c.map != nullptr ? p.upgradeEnumValueMapped (program, 0, c.oldCount, c.newCount, c.map)
                                         : p.upgradeEnumValue (program, 0, c.oldCount, c.newCount);
        // True says the attribute was found, not that its text was a valid number: "rubbish"
        // succeeds too and is replaced by 0.
        EXPECT_TRUE (ok);
        // Still one attribute, so "mode" was overwritten and no second "Mode" was added beside it.
        EXPECT_EQ (program.getNumAttributes(), 1);
        const double written = program.getDoubleAttribute ("mode");
        EXPECT_NEAR (written, c.expected, 1.0e-7);
        EXPECT_TRUE (std::isfinite (written));
    }
}

TEST (UpgradeHelpers, WrittenAsNineSignificantDigits)
{
    Names names;
    SpyProcess p;
    p.initialise (nullptr, nullptr, nullptr, nullptr, nullptr, &names, nullptr, nullptr, nullptr);
    juce::XmlElement program ("Parameters");
    program.setAttribute ("Mode", "0.49");
    p.upgradeEnumValue (program, 0, 4, 7);
    // 0.49 is item 1 of four, so 1 / 6 is written. The last digits are those of the float nearest
    // to 1 / 6, and nine digits are enough to read the same float back.
    EXPECT_EQ (program.getStringAttribute ("Mode"), "0.166666672");
}

TEST (UpgradeHelpers, MissingAttributeLeavesTheProgram)
{
    Names names;
    SpyProcess p;
    p.initialise (nullptr, nullptr, nullptr, nullptr, nullptr, &names, nullptr, nullptr, nullptr);
    juce::XmlElement program ("Parameters");
    program.setAttribute ("Other", "1");
    // Without the attribute both helpers return false and don't create one, so a program that
    // never stored the value keeps its default.
    EXPECT_FALSE (p.upgradeEnumValue (program, 0, 4, 7));
    EXPECT_FALSE (p.upgradeEightItemAttribute (program, "Old", "New"));
    EXPECT_EQ (program.getNumAttributes(), 1);
}

// The item number stays the same and only the scale changes, from sevenths to ninths: 1.0 is item
// 7 and becomes about 0.7778, and 0.5 is item 4 and becomes about 0.4444. Values out of range take
// the nearest end, and nan takes item 0.
TEST (UpgradeHelpers, EightItemsBecomeTheSameItemOfTen)
{
    struct Case
    {
        const char* stored;
        int index;
    };
    const Case cases[] = { { "1.0", 7 }, { "0.0", 0 }, { "0.5", 4 }, { "nan", 0 }, { "-2", 0 }, { "1e300", 7 } };
    for (const auto& c : cases)
    {
        SpyProcess p;
        juce::XmlElement program ("Parameters");
        // Stored in capitals while the helper is asked for "OldName", so the old name has to match
        // ignoring case.
        program.setAttribute ("OLDNAME", c.stored);
        EXPECT_TRUE (p.upgradeEightItemAttribute (program, "OldName", "NewName"));
        // The factor is 1 / 9 cut to eight digits. At item 7 that is off by under 1.0e-8, well
        // inside the tolerance.
        EXPECT_NEAR (program.getDoubleAttribute ("NewName"), c.index * 0.11111111, 1.0e-7) << c.stored;
    }
}
