// First-edition programs rewritten into the current parameters.

#include <gtest/gtest.h>

#include "processor/FirstEditionUpgrader.h"
#include "processor/PluginProcess.h"

#include <clocale>
#include <cmath>
#include <map>
#include <string>

namespace
{
// Builds a first-edition document in memory. An empty map still yields a Parameters child, just
// one without attributes, and the upgrader must treat that differently from a program that lacks
// the child altogether.
std::unique_ptr<juce::XmlElement> program (const std::map<std::string, double>& values)
{
    auto p = std::make_unique<juce::XmlElement> ("Program");
    p->setAttribute ("Version", 1);
    auto* parameters = p->createNewChildElement ("Parameters");
    for (const auto& [name, v] : values)
        parameters->setAttribute (juce::String (name), v);
    return p;
}

// The whole upgrade runs in the constructor, so a test only reads results afterwards. The process
// is a local there and is gone by then; the rewritten attributes live on in xml, which is edited
// in place and owned here.
struct Upgraded
{
    std::unique_ptr<juce::XmlElement> xml;
    bool result = false;

    explicit Upgraded (const std::map<std::string, double>& values, int fromVersion = 1) : xml (program (values))
    {
        PluginProcess process;
        result = process.upgradeProgram (xml.get(), fromVersion, 2);
    }

    const juce::XmlElement& params() const { return *xml->getChildByName ("Parameters"); }
    bool has (const char* name) const { return params().hasAttribute (name); }
    // An absent attribute fails the expectation but does not stop the test. The -1.0 then returned
    // lies outside the 0 to 1 range of the expected values, so it cannot pass for a real one.
    double at (const char* name) const
    {
        EXPECT_TRUE (has (name)) << name;
        return params().getDoubleAttribute (name, -1.0);
    }
};

struct ValueCase
{
    const char* name;
    double expected;
};

void expectValues (const Upgraded& u, std::initializer_list<ValueCase> cases)
{
    // The tolerance leaves room for expected values typed with six decimals, such as 0.113636 for
    // 10/88 = 0.11363636.
    for (const auto& c : cases)
        EXPECT_NEAR (u.at (c.name), c.expected, 2e-6) << c.name;
}
} // namespace

TEST (FirstEditionUpgrade, OtherVersionsAndMissingParametersChangeNothing)
{
    // Having nothing to convert counts as success, so these calls return true. Comparing the
    // serialised text catches an added attribute as well as a changed one.
    for (int version : { 0, 2, 3 })
    {
        auto xml = program ({ { "InputGain", 0.5 } });
        const auto before = xml->toString();
        PluginProcess process;
        EXPECT_TRUE (process.upgradeProgram (xml.get(), version, 4));
        EXPECT_EQ (xml->toString(), before);
    }

    // A false result marks input that cannot be converted: version 1 without a Parameters child,
    // or a null element.
    juce::XmlElement noParameters ("Program");
    noParameters.createNewChildElement ("Other");
    const auto before = noParameters.toString();
    PluginProcess process;
    EXPECT_FALSE (process.upgradeProgram (&noParameters, 1, 2));
    EXPECT_EQ (noParameters.toString(), before);
    EXPECT_FALSE (process.upgradeProgram (nullptr, 1, 2));
}

TEST (FirstEditionUpgrade, ParametersTagMatchesIgnoringCase)
{
    juce::XmlElement p ("Program");
    p.createNewChildElement ("PARAMETERS")->setAttribute ("InputGain", 1.0);
    // Calls the conversion directly, without a PluginProcess. The new attribute must land in the
    // element that was found, whatever the case of its tag. 0.86364 is 76/88, the value for +6 dB.
    EXPECT_TRUE (FirstEdition::upgradeProgram (p, 1));
    EXPECT_NEAR (p.getChildByName ("PARAMETERS")->getDoubleAttribute ("InputVolume"), 0.86364, 1e-5);
}

TEST (FirstEditionUpgrade, EmptyProgramGetsTheMissingValueResults)
{
    // A missing volume or time reads as 0 and still goes through its conversion, so the result
    // need not be 0. Volume 0 means -60 dB, stored as (-60 + 70) / 88 = 10/88; time 0 means 100
    // ms, stored as sqrt (100 / 2000) = 0.223607.
    Upgraded u ({});
    ASSERT_TRUE (u.result);
    expectValues (u, {
        { "InputVolume", 10.0 / 88.0 }, { "OutputVolume", 10.0 / 88.0 }, { "DryVolume", 10.0 / 88.0 },
        { "LFO1TempoSync", 0 }, { "LFO1SyncRate", 0 }, { "LFO1Rate", 0 }, { "TrackKey", 0 }, { "TrackChannel", 0 },
        { "TempoSync", 0 }, { "On1", 0 }, { "WetVolume1", 0.113636 }, { "DelayTime2", 0.223607 },
        { "Tune1", 0 }, { "DiatonicTune3", 0 }, { "ShiftMode2", 0 }, { "Feedback3", 0 }, { "Pan1", 0 },
        { "GrainSize", 0.637499809 }, { "GrainRange", 0.100000001 }, { "GrainShape", 0.404999942 },
    });
    // These must stay unset, not be written as 0. TrackScale appears once DiatonicScale is
    // present, and TimeSnap once a delay is synced, as later tests show.
    for (const char* absent : { "TrackScale", "TimeSnap", "SyncTime1", "TuneModSrc1", "TuneMod1", "TimeModSrc2",
                                "TimeMod2", "On4", "LFO2Rate", "FilterType1" })
        EXPECT_FALSE (u.has (absent)) << absent;
}

TEST (FirstEditionUpgrade, ConversionsMatchTheTable)
{
    // Volumes run linearly from -60 to +6 dB, so 0.5 gives -27 dB and (-27 + 70) / 88 = 43/88. The
    // delay times fit 100 + 1900 * v * v ms: 0.5 gives 575 ms, stored as sqrt (575 / 2000).
    Upgraded u ({ { "InputGain", 1.0 }, { "MasterVolume", 0.5 }, { "DryVolume", 0.25 }, { "LFOTempoSync", 1.0 },
                  { "LFOSyncRate", 0.3 }, { "LFORate", 1.0 }, { "DiatonicKey", 0.4 }, { "DiatonicScale", 1.0 },
                  { "TrackInput", 0.6 }, { "Delay1Volume", 0.5 }, { "Delay1Mode", 0.75 }, { "Delay1Feedback", 0.2 },
                  { "Delay1Pan", 0.9 }, { "Delay1Time", 1.0 }, { "Delay1Transpose", 0.5 }, { "Delay1Detune", 0.5 },
                  { "Delay1Interval", 0.5 }, { "Delay2Time", 0.5 }, { "Delay2PitchMod", 0.5 },
                  { "Delay2TimeMod", 1.0 }, { "Delay3Transpose", 1.0 }, { "Delay3Detune", 1.0 },
                  { "Delay3Interval", 1.0 }, { "Delay2Transpose", 0.0 }, { "Delay2Detune", 0.0 } });
    ASSERT_TRUE (u.result);
    // Tune values follow (cents + 1201) / 2401 and diatonic ones (cents + 700) / 1401 with 100
    // cents to a degree, so the two offsets must not be swapped. No shift gives 1201/2401 and
    // 700/1401. A modulation source of 0.25 is item 1 of 0 to 4, which is LFO 1.
    expectValues (u, {
        { "InputVolume", 76.0 / 88.0 },            // +6 dB
        { "OutputVolume", 43.0 / 88.0 },           // -27 dB
        { "DryVolume", 26.5 / 88.0 },              // -43.5 dB
        { "LFO1TempoSync", 1.0 }, { "LFO1SyncRate", 0.3 }, { "TrackKey", 0.4 }, { "TrackChannel", 0.6 },
        { "LFO1Rate", std::cbrt (19.99 / 39.99) },
        { "TrackScale", 7.0 / 9.0 },               // item 8 limited to 7
        { "On1", 1.0 }, { "ShiftMode1", 0.75 }, { "Feedback1", 0.2 }, { "Pan1", 0.9 },
        { "WetVolume1", 43.0 / 88.0 },
        { "DelayTime1", 1.0 },                     // 2000 ms
        { "DelayTime2", std::sqrt (0.2875) },      // 575 ms
        { "Tune1", 1201.0 / 2401.0 }, { "DiatonicTune1", 700.0 / 1401.0 },
        { "TuneModSrc2", 0.25 }, { "TuneMod2", 0.562682 },
        { "TimeModSrc2", 0.25 }, { "TimeMod2", 111.0 / 201.0 },
        { "Tune3", 1.0 },                          // 1.02 before clamping
        { "DiatonicTune3", 1.0 },                  // +7 degrees +50 cents: 1450 / 1401
        { "Tune2", 0.0 }, { "DiatonicTune2", 0.0 },
        { "On2", 0.0 }, { "On3", 0.0 },
    });
    // The input has no PitchMod or TimeMod for delay 1, so no source may be written for it, while
    // delay 2 has both and gets both.
    EXPECT_FALSE (u.has ("TuneModSrc1"));
    EXPECT_FALSE (u.has ("TimeModSrc1"));
    EXPECT_TRUE (u.has ("InputGain")); // first-edition attributes stay
}

TEST (FirstEditionUpgrade, SyncedDelaysTakeSyncTimeOthersDelayTime)
{
    // The sync switch turns on at 0.5, so 0.49 leaves delay 2 unsynced. Each delay gets both a
    // time and a sync rate, which shows that the one not in use is ignored. A single synced delay
    // is enough to turn the shared TempoSync on.
    Upgraded u ({ { "Delay1TempoSync", 0.5 }, { "Delay2TempoSync", 0.49 }, { "Delay3TempoSync", 1.0 },
                  { "Delay1SyncRate", 0.5 }, { "Delay3SyncRate", 1.0 }, { "Delay2Time", 0.0 },
                  { "Delay1Time", 1.0 }, { "Delay3Time", 1.0 }, { "Delay2SyncRate", 1.0 } });
    expectValues (u, {
        { "TempoSync", 1 }, { "TimeSnap", 0 },
        { "SyncTime1", 0.5 / 8.0 },         // item 9: 1/8 bar
        { "SyncTime3", 1.0 },               // item 19 limited to 18: 2 bars
        { "DelayTime2", 0.223607 },
    });
    for (const char* absent : { "DelayTime1", "DelayTime3", "SyncTime2" })
        EXPECT_FALSE (u.has (absent)) << absent;
}

TEST (FirstEditionUpgrade, SyncRateItemsFollowTheNoteLengths)
{
    // The item is v * 19 rounded down: 0.11 gives 2.09, item 2. The 1e-6 added to 1/19 keeps the
    // product from landing just under 1 after the cast to float. Items run from short to long, the
    // reverse of the LFO sync-rate names.
    const struct { double v; double bars; } cases[] = {
        { 0.0, 1.0 / 64 }, { 1.0 / 19 + 1e-6, 1.0 / 48 }, { 0.11, 3.0 / 128 }, { 0.5, 1.0 / 8 },
        { 0.85, 3.0 / 4 }, { 0.9, 1.0 }, { 0.95, 2.0 }, { 1.0, 2.0 },
    };
    // The result is normalised to a longest time of 2 bars, hence bars * 0.5.
    for (const auto& c : cases)
        EXPECT_NEAR (FirstEdition::convertSyncRate ((float) c.v), c.bars * 0.5, 1e-7) << c.v;
}

TEST (FirstEditionUpgrade, NoSyncedDelayTurnsTempoSyncOff)
{
    // A sync value that is present but below 0.5 still counts as off. Scale 0.3 picks item 2 (0.3
    // * 8 = 2.4), written over the nine steps of the new list as 2/9.
    Upgraded u ({ { "Delay1TempoSync", 0.4 }, { "DiatonicScale", 0.3 } });
    expectValues (u, { { "TempoSync", 0 }, { "TrackScale", 2.0 / 9.0 } });
    EXPECT_FALSE (u.has ("TimeSnap"));
}

TEST (FirstEditionUpgrade, NumbersAreWrittenWithNineDigitsUnderAnyLocale)
{
    // A null locale argument only queries. The returned string may be overwritten by the next
    // setlocale call, so it is copied before the switch.
    const char* previous = std::setlocale (LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    const bool comma = std::setlocale (LC_ALL, "de_DE.utf8") != nullptr;
    Upgraded u ({ { "Delay1Transpose", 0.5 }, { "Delay1Detune", 0.5 } });
    // Restored before the skip and the checks, so that no way out of the test leaves the comma
    // locale set for the tests that follow.
    std::setlocale (LC_ALL, saved.c_str());
    if (! comma)
        GTEST_SKIP() << "no locale with a decimal comma";

    // Compared as text, because the digits and the decimal point are what is tested. Nine
    // significant digits are enough to restore a float exactly: Tune1 shows the float nearest to
    // 1201/2401, not the double, which would end in 247.
    EXPECT_EQ (u.params().getStringAttribute ("GrainSize"), "0.637499809");
    EXPECT_EQ (u.params().getStringAttribute ("TimeSnap"), "");
    EXPECT_EQ (u.params().getStringAttribute ("TempoSync"), "0");
    EXPECT_EQ (u.params().getStringAttribute ("Tune1"), "0.500208259");
}

TEST (FirstEditionUpgrade, ItemValuesOutsideTheRangeTakeTheNearestItemAndNaNTakesTheFirst)
{
    // The transpose, interval, sync-rate, scale and tempo-sync values pick an item; whatever a
    // file holds, the item stays within the table (non-finite numbers read as 0).
    const struct
    {
        // Kept as text so that the number parsing is tested too. 3.0e38 fits a float, but not once
        // multiplied by an item count. The exponent 4294967297 is 2^32 + 1; wrapped to 32 bits it
        // would turn 0.5e4294967297 into 5 and pick the last item.
        const char* text;
        bool lastItem;
    } cases[] = {
        { "1e30", true }, { "3.0e38", true }, { "17", true }, { "1", true },
        { "-1e30", false }, { "-17", false }, { "nan", false }, { "-nan", false }, { "inf", false },
        { "1e400", false }, { "0.5e4294967297", false }, { "0", false },
    };
    for (const auto& c : cases)
    {
        const juce::String t (c.text);
        // Detune 0.5 adds no cents, so Tune1 and DiatonicTune1 show the picked item alone. Delay 1
        // is always synced here, since SyncTime1 is written only for a synced delay.
        auto xml = juce::parseXML ("<Program Version=\"1\"><Parameters Delay1Transpose=\"" + t + "\" Delay1Interval=\""
                                   + t + "\" Delay1Detune=\"0.5\" Delay1TempoSync=\"1\" Delay1SyncRate=\"" + t
                                   + "\" DiatonicScale=\"" + t + "\" Delay2TempoSync=\"" + t + "\"/></Program>");
        ASSERT_NE (xml, nullptr);
        PluginProcess process;
        ASSERT_TRUE (process.upgradeProgram (xml.get(), 1, 2)) << c.text;
        const auto& p = *xml->getChildByName ("Parameters");
        const auto at = [&p] (const char* name) { return p.getDoubleAttribute (name, -1.0); };

        EXPECT_NEAR (at ("Tune1"), c.lastItem ? 1.0 : 1.0 / 2401.0, 2e-6) << c.text;   // +12 or -12 semitones
        EXPECT_NEAR (at ("DiatonicTune1"), c.lastItem ? 1400.0 / 1401.0 : 0.0, 2e-6) << c.text; // +7 or -7 degrees
        EXPECT_NEAR (at ("SyncTime1"), c.lastItem ? 1.0 : 0.5 / 64.0, 2e-6) << c.text;  // 2 bars or 1/64
        EXPECT_NEAR (at ("TrackScale"), c.lastItem ? 7.0 / 9.0 : 0.0, 2e-6) << c.text;
        // Delay 2's sync switch is itself a two-item pick: the last item writes SyncTime2, the
        // first writes DelayTime2, and the other attribute must be absent.
        EXPECT_EQ (p.hasAttribute ("SyncTime2"), c.lastItem) << c.text;
        EXPECT_EQ (p.hasAttribute ("DelayTime2"), ! c.lastItem) << c.text;
    }
}
