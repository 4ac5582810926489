// Value texts of the enumerated and described parameters.

#include <gtest/gtest.h>

#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"
#include "processor/ValueTexts.h"
#include "processor_describer.h"

#include <clocale>
#include <string>

namespace
{
using Describer = ProcessorDescriber;

// Connects a parameter model to a real process through the describer, so texts can be asked for
// directly or through pm. The process is declared before the describer because the describer is
// built from it.
struct DescribedProcessor : ::testing::Test
{
    ParameterManager pm;
    PluginProcess process;
    Describer describer { process };

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a model
        // without its parameters.
        ASSERT_TRUE (process.declareParameters (pm));
        pm.setValueDescriber (&describer);
    }

    juce::String intText (int index, int value)
    {
        // The buffer starts with a marker text, so a describer that hands it back untouched fails
        // the cases that expect an empty string.
        juce::String out ("stale");
        return process.describeIntValue (out, index, value);
    }

    juce::String floatText (int index, float value)
    {
        juce::String out ("stale");
        return process.describeFloatValue (out, index, value);
    }

    // Sets the snap on the process directly, bypassing pm. The value is the plain item number as a
    // float, not a normalised one.
    void setTimeSnap (int item)
    {
        EventSender sender;
        process.setTimeSnapIndex (sender, 0, ParameterIndex::TimeSnap, (float) item, nullptr);
    }
};

struct IntCase
{
    int index;
    int value;
    const char* text;
};
} // namespace

TEST_F (DescribedProcessor, IntegerTextsAtTheGivenValues)
{
    using namespace ParameterIndex;
    // Pan is centred on 100, one step per percent: 65 is 35 to the left. Diatonic tunes have 100
    // cents to a degree and show the nearest degree plus a remainder from -49 to +50, so 50 stays
    // at Unis+50 while 51 becomes +Scnd-49, and -650 is -Octv+50. Whole degrees use the long name,
    // the others a short one. A value outside a list gives an empty text.
    const IntCase cases[] = {
        { Pan1, 100, "C" },  { Pan2, 99, "L 1%" },  { Pan3, 0, "L 100%" }, { Pan4, 101, "R 1%" },
        { Pan5, 200, "R 100%" }, { Pan1, 65, "L 35%" },
        { DiatonicTune1, 0, "Unison" }, { DiatonicTune2, 700, "+Octave" }, { DiatonicTune3, -700, "-Octave" },
        { DiatonicTune4, 50, "Unis+50" }, { DiatonicTune5, 51, "+Scnd-49" }, { DiatonicTune1, -300, "-Fourth" },
        { DiatonicTune1, -400, "-Fifth" }, { DiatonicTune1, 425, "+Ffth+25" }, { DiatonicTune1, 25, "Unis+25" },
        { DiatonicTune1, -30, "Unis-30" }, { DiatonicTune1, 390, "+Ffth-10" }, { DiatonicTune1, -650, "-Octv+50" }, { DiatonicTune1, -649, "-Svn-49" },
        { VisibleVoice, 0, "Voice 1" }, { VisibleVoice, 4, "Voice 5" }, { VisibleVoice, 5, "" },
        { On1, 0, "Off" }, { On5, 1, "On" }, { TempoSync, 1, "On" }, { GridVertLock, 0, "Off" },
        { GridHorizLock, 1, "On" }, { LFO3TempoSync, 1, "On" },
        { ShiftMode2, 0, "No Echo Shift" }, { ShiftMode2, 1, "Echo Shift" }, { ShiftMode2, 2, "Diatonic" },
        { FilterType3, 0, "Off" }, { FilterType3, 1, "LP" }, { FilterType3, 2, "BP" }, { FilterType3, 3, "HP" },
        { FilterType3, 4, "" },
        { TimeModSrc1, 0, "-" }, { FeedbackModSrc2, 1, "LFO 1" }, { TuneModSrc3, 2, "LFO 2" },
        { CutoffModSrc4, 3, "LFO 3" }, { ResModSrc5, 4, "LFO 4" }, { PanModSrc1, 5, "" }, { VolModSrc2, -1, "" },
        { TimeSnap, 0, "Off" }, { TimeSnap, 2, "1/32t" }, { TimeSnap, 7, "1/8" }, { TimeSnap, 8, "" },
        { GridVertical, 0, "Feedback" }, { GridVertical, 3, "Level" }, { GridHorizontal, 2, "Pan" },
        { BottomPanel, 0, "Global" }, { BottomPanel, 1, "Tracking" }, { LFO, 2, "LFO 3" },
        { LFO2Shape, 0, "Sine" }, { LFO2Shape, 3, "Triangle" }, { LFO4Shape, 4, "Random" },
        { LFO1SyncRate, 0, "2/1" }, { LFO1SyncRate, 9, "1/8" }, { LFO4SyncRate, 18, "1/64" },
        { LFO2SyncRate, 1, "1/1" }, { LFO3SyncRate, 4, "1/4." }, { LFO1SyncRate, 19, "" }, { LFO1SyncRate, -1, "" },
        { TrackChannel, 0, "Left" }, { TrackChannel, 1, "Mix" }, { TrackChannel, 2, "Right" },
        { TrackKey, 0, "C" }, { TrackKey, 1, "C#" }, { TrackKey, 11, "B" }, { TrackKey, 12, "" },
        { TrackScale, 0, "Major" }, { TrackScale, 4, "Mixolydian" }, { TrackScale, 7, "Harmonic Minor" },
        { TrackScale, 8, "Melodic Minor" }, { TrackScale, 9, "Enigmatic" },
        // Parameters without a describer.
        { DelayTime1, 5, "" }, { GrainSize, 50, "" }, { 500, 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (intText (c.index, c.value), c.text) << c.index << " at " << c.value;
}

TEST_F (DescribedProcessor, LfoSyncRatesRunFromTwoBarsToOneSixtyFourth)
{
    // The order is by length, not by note name: a dotted quarter (3/8 bar) comes before a half
    // triplet (1/3), which comes before a plain quarter. The item number is the position in this
    // list, so inserting or moving a name changes what existing values mean.
    const char* const names[] = { "2/1",  "1/1",   "1/2.", "1/2",  "1/4.",  "1/2t", "1/4",
                                  "1/8.", "1/4t",  "1/8",  "1/16.", "1/8t", "1/16", "1/32.",
                                  "1/16t", "1/32", "1/64.", "1/32t", "1/64" };
    for (int item = 0; item < 19; ++item)
        EXPECT_EQ (intText (ParameterIndex::LFO2SyncRate, item), names[item]) << item;
}

TEST_F (DescribedProcessor, SyncTimeFollowsTheSnap)
{
    using namespace ParameterIndex;
    // With snap 0 the text is the length in bars, beats / 4, with at most four decimals and no
    // trailing zeros: 7.5 beats is 1.875. With another snap it is the number of snap units over
    // the unit's name: 2 beats at snap 6 is half of 12 units, 6 / 8t.
    const struct { int snap; float beats; const char* text; } cases[] = {
        { 0, 4.0f, "1" },       { 0, 1.0f, "0.25" },   { 0, 4.0f / 3.0f, "0.3333" }, { 0, 7.5f, "1.875" },
        { 0, 0.0f, "0" },       { 5, 4.0f, "16 / 16" }, { 6, 4.0f, "12 / 8t" },     { 6, 2.0f, "6 / 8t" },
        { 4, 1.0f, "6 / 16t" }, { 1, 0.0f, "0 / 64" },  { 2, 4.0f, "48 / 32t" },    { 4, 4.0f, "24 / 16t" },
        { 7, 8.0f, "16 / 8" },  { 3, 2.0f, "16 / 32" },
    };
    for (const auto& c : cases)
    {
        // The snap is state kept in the process and read when the text is made, so each case sets
        // its own before asking.
        setTimeSnap (c.snap);
        EXPECT_EQ (floatText (SyncTime3, c.beats), c.text) << "snap " << c.snap << ", " << c.beats << " beats";
    }
}

TEST_F (DescribedProcessor, SyncTimeTextChangesWithTheTimeSnapParameter)
{
    // Passes changes made in pm on to the process. The process keeps its own snap index, and
    // without this link the SyncTime texts would go on using the old one.
    struct Forward : IExposedParameterChangedCoreNotifier
    {
        PluginProcess& p;
        explicit Forward (PluginProcess& pp) : p (pp) {}
        void exposedParameterChanged (int offset, int index, float v, float) override { p.parameterChanged (offset, index, v); }
    } forward (process);
    pm.setChangeNotifier (&forward);

    pm.setNormalised (0, ParameterIndex::SyncTime1, 0.5f); // 4 beats
    pm.setNormalised (0, ParameterIndex::TimeSnap, 0.0f);
    EXPECT_EQ (pm.getValueText (ParameterIndex::SyncTime1), "1");
    // Only TimeSnap changes here. SyncTime1 stays at 4 beats, yet its text changes, so a display
    // of it has to be refreshed when the snap changes. The default is item 5, 1/16, which has 16
    // units in a bar.
    pm.setNormalised (0, ParameterIndex::TimeSnap, pm.getDefaultValue (ParameterIndex::TimeSnap));
    EXPECT_EQ (process.getTimeSnapIndex(), 5);
    EXPECT_EQ (pm.getValueText (ParameterIndex::SyncTime1), "16 / 16");
    pm.setNormalised (0, ParameterIndex::TimeSnap, 1.0f);
    EXPECT_EQ (pm.getValueText (ParameterIndex::SyncTime1), "8 / 8");
}

// The table holds lengths as floats, and 1/48 has no exact one. Its reciprocal falls just short of
// 48, so a plain cast to int gives 47 and every text in 1/32 triplets would be wrong. Item 0,
// shown as Off, has a unit count too.
TEST (TimeSnapTable, StepCountsRoundToTheNearestUnit)
{
    const int expected[] = { 2048, 64, 48, 32, 24, 16, 12, 8 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (snapUnitsPerBar (i), expected[i]) << TimeSnapTable[i].name;
    // The trap the rounding avoids.
    EXPECT_EQ ((int) (1.0 / (double) TimeSnapTable[2].lengthInBars), 47);
}

TEST_F (DescribedProcessor, DryVolumeTexts)
{
    // Off depends on a small tolerance around -70 dB, not on the rounded text: -69.99996 is Off,
    // while -69.9999 prints as -70.00 dB. A tiny negative value must lose its sign once it rounds
    // to zero. The float nearest to -12.345 lies slightly beyond it, hence -12.35.
    const struct { float db; const char* text; } cases[] = {
        { -70.0f, "Off" },         { -69.99996f, "Off" },   { -69.9999f, "-70.00 dB" }, { 18.0f, "18.00 dB" },
        { 0.0f, "0.00 dB" },       { -12.5f, "-12.50 dB" }, { -0.001f, "0.00 dB" },    { -12.345f, "-12.35 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (floatText (ParameterIndex::DryVolume, c.db), c.text) << c.db;
    // Nothing has set a value in this test, so this checks that the default sits at the bottom of
    // the range.
    EXPECT_EQ (pm.getValueText (ParameterIndex::DryVolume), "Off");
}

TEST_F (DescribedProcessor, ScaleNamesAreShortenedForTrackScaleOnly)
{
    // The match is exact, including case, and applies to the TrackScale index alone. Any other
    // text or index comes back unchanged.
    const struct { int index; const char* in; const char* out; } cases[] = {
        { ParameterIndex::TrackScale, "Harmonic Minor", "Harm Min" },
        { ParameterIndex::TrackScale, "Melodic Minor", "Mldc Minr" },
        { ParameterIndex::TrackScale, "Mixolydian", "Mixolydn" },
        { ParameterIndex::TrackScale, "Major", "Major" },
        { ParameterIndex::TrackScale, "harmonic minor", "harmonic minor" },
        { ParameterIndex::TrackKey, "Harmonic Minor", "Harmonic Minor" },
        { ParameterIndex::ShiftMode1, "Mixolydian", "Mixolydian" },
    };
    for (const auto& c : cases)
    {
        juce::String out;
        EXPECT_EQ (process.abbreviateValueText (out, c.index, c.in), c.out);
    }
    juce::String out;
    // Feeds the real name of item 7 into the shortening. Renaming the scale in the value list
    // without changing the short form would break this check, though the literal cases above would
    // still pass.
    EXPECT_EQ (process.abbreviateValueText (out, ParameterIndex::TrackScale, intText (ParameterIndex::TrackScale, 7)),
               "Harm Min");
}

TEST_F (DescribedProcessor, TextsDoNotDependOnTheProcessLocale)
{
    const char* previous = std::setlocale (LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // The same locale may be installed under either spelling. If both calls fail the locale is
    // unchanged, so the skip needs no restore.
    if (std::setlocale (LC_ALL, "de_DE.utf8") == nullptr && std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";

    // Snap 0 makes the sync text a decimal number; any other snap would give whole units with no
    // decimal point to test.
    setTimeSnap (0);
    const auto sync = floatText (ParameterIndex::SyncTime1, 1.0f);
    const auto dry = floatText (ParameterIndex::DryVolume, -12.5f);
    const auto gain = pm.getValueTextFor (ParameterIndex::WetVolume1, 0.5f);
    // All three texts were made under the comma locale; it is restored before the checks. The gain
    // text comes from the parameter model: 0.5 on the -70 to 18 dB range is -70 + 44 = -26.
    std::setlocale (LC_ALL, saved.c_str());

    EXPECT_EQ (sync, "0.25");
    EXPECT_EQ (dry, "-12.50 dB");
    EXPECT_EQ (gain, "-26.00dB");
}

TEST_F (DescribedProcessor, ValueTextsThroughTheParameterModel)
{
    using namespace ParameterIndex;
    // Here the model first turns the normalised value into an item or a step count. 0.71428573 is
    // 5/7, item 5 of 0 to 7; 0.5 on the 0 to 18 sync rates is item 9; 0.33333334 on four grid
    // items is item 1. A conversion that rounded down could miss an item by one.
    const struct { int index; float normalised; const char* text; } cases[] = {
        { Pan2, 0.5f, "C" },          { Pan2, 0.0f, "L 100%" },       { Pan2, 1.0f, "R 100%" },
        { DiatonicTune1, 0.5f, "Unison" }, { DiatonicTune1, 1.0f, "+Octave" }, { DiatonicTune1, 0.0f, "-Octave" },
        { TimeSnap, 0.71428573f, "1/16" }, { LFO1SyncRate, 0.5f, "1/8" },     { GridVertical, 0.33333334f, "Tune" },
        { TrackScale, 1.0f, "Enigmatic" }, { On1, 1.0f, "On" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pm.getValueTextFor (c.index, c.normalised), c.text) << c.index;
}
