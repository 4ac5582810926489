// The 167 parameters checked against a table typed separately from the product's.

#include <gtest/gtest.h>

#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// name | process curve min max | display curve min max | decimals | units | default | plain default | meta |
// describer (i int, f float, - none) | route ("c" = the voice's chain, "-" = no handler)
const char* const kVoiceBlock = R"(
On|enum 0 1|enum 0 1|0||V|V|0|i|c
DelayTime|sqr 0 2000|sqr 0 2000|2|ms|0|0|0|-|c 27
SyncTime|lin 0 2|dflt 0 8|3|beats|0|0|0|f|c 28
Feedback|lin 0 0.99|lin 0 100|2|%|0|0|0|-|c 29
ShiftMode|enum 0 2|enum 0 2|0||0|0|0|i|c
Tune|lin -1200 1200|lin -12 12|2|st|0.5|0|0|-|c 26
DiatonicTune|lin 50 1450|dint -700 700|0||0.5|750|0|i|c
FilterType|enum 0 3|enum 0 3|0||0|0|0|i|c
FltrCutoff|lin -0.6 1|lin 0 100|2|%|0|-0.6|0|-|c 31
FltrRes|lin 0 0.98|lin 0 100|2|%|0|0|0|-|c 32
Pan|lin 0 1|dint 0 200|0||0.5|0.5|0|i|c 30
WetVolume|log -70 18|log -70 18|2|dB|0.79545456|0|0|-|c 33
TimeModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c 75
TimeMod|lin -100 100|lin -100 100|2|ms|0.5|0|0|-|c 77 76 36
FeedbackModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c 83
FeedbackMod|lin -1 1|lin -100 100|2|%|0.5|0|0|-|c 85 84 37
TuneModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c
TuneMod|lin -1200 1200|lin -12 12|2|st|0.5|0|0|-|c
CutoffModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c 67
CutoffMod|lin -1.6 1.6|lin -100 100|2|%|0.5|0|0|-|c 69 68 34
ResModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c 71
ResMod|lin -0.98 0.98|lin -100 100|2|%|0.5|0|0|-|c 72 71 35
PanModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c 79
PanMod|lin -1 1|lin -100 100|2|%|0.5|0|0|-|c 81 80 38
VolModSrc|enum 0 4|enum 0 4|0||0|0|0|i|c 87
VolumeMod|lin -1 1|lin -100 100|2|%|0.5|0|0|-|c 89 88 39
)";

// index | then the same columns
const char* const kOthers = R"(
0|VisibleVoice|enum 0 4|enum 0 4|0||0|0|0|i|-
131|GridVertical|enum 0 3|enum 0 3|0||0.33333334|1|0|i|-
132|GridHorizontal|enum 0 2|enum 0 2|0||0|0|0|i|-
133|GridVertLock|enum 0 1|enum 0 1|0||0|0|0|i|-
134|GridHorizLock|enum 0 1|enum 0 1|0||0|0|0|i|-
135|TempoSync|enum 0 1|enum 0 1|0||1|1|0|i|0
136|TimeSnap|enum 0 7|enum 0 7|0||0.71428573|5|1|i|0
137|BottomPanel|enum 0 1|enum 0 1|0||0|0|0|i|-
138|LFO|enum 0 3|enum 0 3|0||0|0|0|i|-
139|LFO1Shape|enum 0 4|enum 0 4|0||0|0|0|i|46 48 47
140|LFO1TempoSync|enum 0 1|enum 0 1|0||0|0|0|i|46 45 44
141|LFO1SyncRate|enum 0 18|enum 0 18|0||0.5|9|0|i|45
142|LFO1Rate|cub 0.01 40|cub 0.01 40|2|Hz|0|0.01|0|-|3 43
143|LFO2Shape|enum 0 4|enum 0 4|0||0|0|0|i|52 54 53
144|LFO2TempoSync|enum 0 1|enum 0 1|0||0|0|0|i|52 51 50
145|LFO2SyncRate|enum 0 18|enum 0 18|0||0.5|9|0|i|51
146|LFO2Rate|cub 0.01 40|cub 0.01 40|2|Hz|0|0.01|0|-|3 49
147|LFO3Shape|enum 0 4|enum 0 4|0||0|0|0|i|58 60 59
148|LFO3TempoSync|enum 0 1|enum 0 1|0||0|0|0|i|58 57 56
149|LFO3SyncRate|enum 0 18|enum 0 18|0||0.5|9|0|i|57
150|LFO3Rate|cub 0.01 40|cub 0.01 40|2|Hz|0|0.01|0|-|3 55
151|LFO4Shape|enum 0 4|enum 0 4|0||0|0|0|i|64 66 65
152|LFO4TempoSync|enum 0 1|enum 0 1|0||0|0|0|i|64 63 62
153|LFO4SyncRate|enum 0 18|enum 0 18|0||0.5|9|0|i|63
154|LFO4Rate|cub 0.01 40|cub 0.01 40|2|Hz|0|0.01|0|-|3 61
155|GrainSize|lin 10 100|lin 10 100|0|ms|0.67499977|70.75|0|-|0
156|GrainRange|lin 1 100|lin 1 100|0|ms|0.0975|10.6525|0|-|0
157|GrainShape|lin 20 45|lin 0 100|0|%|0.87999994|42|0|-|0
158|DryVolume|log -70 18|dflt -70 18|2|dB|0|-70|0|f|3 13
159|TrackChannel|enum 0 2|enum 0 2|0||0|0|0|i|0
160|TrackHP|lin -1 1|lin 0 100|0|%|0.29999989|-0.4|0|-|3 15
161|TrackLP|lin -1 1|lin 0 100|0|%|0.70000017|0.4|0|-|3 16
162|TrackSpeed|lin 0 1|lin 0 100|0|%|0.4|0.4|0|-|0
163|TrackKey|enum 0 11|enum 0 11|0||0|0|0|i|0
164|TrackScale|enum 0 9|enum 0 9|0||0|0|0|i|0
165|InputVolume|log -70 18|log -70 18|2|dB|0.79545456|0|0|-|3 5
166|OutputVolume|log -70 18|log -70 18|2|dB|0.79545456|0|0|-|3 6
)";

// One curve with its end points, read from a cell such as "sqr 0 2000". The process mapping gives
// the value passed to the change notifier, the display mapping the range shown in texts.
struct Mapping
{
    int curve;
    float min, max;
};

// One table row after parsing, with the voice number already worked into name, defaults and route.
struct Expected
{
    int index;
    std::string name;
    Mapping process, display;
    int decimals;
    std::string units;
    // defaultValue is normalised, plainDefault is the same setting after the process curve:
    // TimeSnap has 0.71428573 and 5, since floor (8 * 0.71428573) is 5.
    float defaultValue, plainDefault;
    bool meta;
    char describer;
    std::vector<int> route; // empty: no handler
};

// Keeps empty fields, because columns are found by position: dropping a blank units field would
// shift the default into its place.
std::vector<std::string> split (const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in (s);
    while (std::getline (in, part, sep))
        parts.push_back (part);
    // getline yields nothing after a final separator, so "a|" would give one part; the empty
    // second one is added here.
    if (! s.empty() && s.back() == sep)
        parts.emplace_back();
    return parts;
}

Mapping parseMapping (const std::string& s)
{
    static const std::map<std::string, int> curves = { { "lin", kCurveLinear }, { "log", kCurveLogarithm },
                                                       { "sqr", kCurveSquared }, { "cub", kCurveCubed },
                                                       { "enum", kCurveEnum },   { "dint", kCurveDescribedInt },
                                                       { "dflt", kCurveDescribedFloat } };
    std::istringstream in (s);
    std::string curve;
    Mapping m {};
    in >> curve >> m.min >> m.max;
    // at() throws on an unknown word, so a mistyped curve in the table stops the test instead of
    // passing as some other curve.
    m.curve = curves.at (curve);
    return m;
}

// Turns the ten columns into one row. voice is 1 to 5 for the voice block and 0 for a single
// parameter, whose name then gets no number.
Expected parseRow (int index, const std::vector<std::string>& f, int voice)
{
    Expected e;
    e.index = index;
    e.name = f[0] + (voice > 0 ? std::to_string (voice) : "");
    e.process = parseMapping (f[1]);
    e.display = parseMapping (f[2]);
    e.decimals = std::stoi (f[3]);
    e.units = f[4];
    // V marks a default that depends on the voice: 1 for voice 1, 0 for the other four.
    e.defaultValue = f[5] == "V" ? (voice == 1 ? 1.0f : 0.0f) : std::stof (f[5]);
    e.plainDefault = f[6] == "V" ? (voice == 1 ? 1.0f : 0.0f) : std::stof (f[6]);
    e.meta = f[7] == "1";
    e.describer = f[8][0];
    if (f[9] != "-")
    {
        // "c" becomes 4 + voice, so the DelayTime route "c 27" reads 7, 27 for voice 3.
        std::istringstream in (f[9]);
        std::string token;
        while (in >> token)
            e.route.push_back (token == "c" ? 4 + voice : std::stoi (token));
    }
    return e;
}

// Repeats the voice rows for five voices, then appends the rows that carry their own index. The
// result is not sorted: index 0 comes after 130.
std::vector<Expected> expectedTable()
{
    std::vector<Expected> rows;
    std::vector<std::vector<std::string>> voiceRows;
    for (const auto& line : split (kVoiceBlock, '\n'))
        if (! line.empty())
            voiceRows.push_back (split (line, '|'));
    // Voice 1 takes indices 1 to 26 and voice 5 takes 105 to 130, which leaves 0 and 131 to 166
    // for the other block.
    for (int v = 1; v <= 5; ++v)
        for (size_t k = 0; k < voiceRows.size(); ++k)
            rows.push_back (parseRow (1 + 26 * (v - 1) + (int) k, voiceRows[k], v));

    for (const auto& line : split (kOthers, '\n'))
        if (! line.empty())
        {
            auto f = split (line, '|');
            const int index = std::stoi (f[0]);
            // Without the index column the fields line up with those of a voice row, so parseRow
            // serves both.
            f.erase (f.begin());
            rows.push_back (parseRow (index, f, 0));
        }
    return rows;
}

float curveOf (const Mapping& m, float n)
{
    switch (m.curve)
    {
        case kCurveSquared: return m.min + (m.max - m.min) * n * n;
        case kCurveCubed: return m.min + (m.max - m.min) * n * n * n;
        // An enum with maximum 4 has five equal steps; at n = 1 the floor gives 5, which min
        // brings back to 4. The minimum is taken as 0, as in every enum row of the table.
        case kCurveEnum: return std::min (m.max, std::floor ((m.max + 1.0f) * n));
        default: return m.min + (m.max - m.min) * n;
    }
}

// Keeps the process values of each index in order of arrival, so a test can check the values and
// also how many notifications came.
struct Recorder : IExposedParameterChangedCoreNotifier
{
    std::map<int, std::vector<float>> values;
    void exposedParameterChanged (int, int index, float processValue, float) override
    {
        values[index].push_back (processValue);
    }
};

// Gives each test a fresh manager with the product's parameters declared. A failed declaration is
// fatal in SetUp, so the test body is then not run.
struct DeclaredProcessor : ::testing::Test
{
    ParameterManager pm;
    PluginProcess process;

    void SetUp() override { ASSERT_TRUE (process.declareParameters (pm)); }
};
} // namespace

// Checks the expected table itself, without any product object: 167 distinct indices from 0 to 166
// leave no gap, so a loop over the table reaches every parameter.
TEST (ParameterTableData, ExpectedTableCoversEveryIndexOnce)
{
    const auto rows = expectedTable();
    std::set<int> seen;
    for (const auto& e : rows)
        EXPECT_TRUE (seen.insert (e.index).second) << e.index;
    EXPECT_EQ (seen.size(), 167u);
    EXPECT_EQ (*seen.begin(), 0);
    EXPECT_EQ (*seen.rbegin(), 166);
}

TEST_F (DeclaredProcessor, EveryParameterMatchesTheTable)
{
    ASSERT_EQ (pm.getNumExposed(), 167);
    ASSERT_EQ (pm.getNumClosed(), 0);

    for (const auto& e : expectedTable())
    {
        SCOPED_TRACE (e.name + " at " + std::to_string (e.index));
        const int i = e.index;
        EXPECT_EQ (pm.getName (i).toStdString(), e.name);
        // FeedbackModSrc1 to FeedbackModSrc5 use all 15 characters.
        EXPECT_LE (e.name.size(), 15u);
        EXPECT_EQ (pm.getProcessCurve (i), e.process.curve);
        EXPECT_EQ (pm.getDisplayCurve (i), e.display.curve);
        EXPECT_FLOAT_EQ (pm.getDisplayMin (i), e.display.min);
        EXPECT_FLOAT_EQ (pm.getDisplayMax (i), e.display.max);
        EXPECT_EQ (pm.getUnits (i).toStdString(), e.units);
        EXPECT_FLOAT_EQ (pm.getDefaultValue (i), e.defaultValue);
        EXPECT_EQ (pm.isMeta (i), e.meta);

        const auto* spec = getParameterSpec (i);
        ASSERT_NE (spec, nullptr);
        EXPECT_EQ (spec->decimals, e.decimals);
        EXPECT_FLOAT_EQ (spec->processMin, e.process.min);
        EXPECT_FLOAT_EQ (spec->processMax, e.process.max);
    }
}

// All writes come before the first check, so a write that also moved another parameter would show
// up as an extra value for that index.
TEST_F (DeclaredProcessor, ProcessMappingDeliversTheTablesValues)
{
    Recorder rec;
    pm.setChangeNotifier (&rec);
    const auto rows = expectedTable();
    for (const auto& e : rows)
    {
        pm.setNormalised (0, e.index, 0.0f);
        // Enums are driven only at their ends. The others also get the midpoint, where the curves
        // part: DelayTime gives 500 there, a linear curve would give 1000.
        if (e.process.curve != kCurveEnum)
            pm.setNormalised (0, e.index, 0.5f);
        pm.setNormalised (0, e.index, 1.0f);
    }

    for (const auto& e : rows)
    {
        SCOPED_TRACE (e.name);
        const auto& got = rec.values[e.index];
        const std::vector<float> ns = e.process.curve == kCurveEnum ? std::vector<float> { 0.0f, 1.0f }
                                                                    : std::vector<float> { 0.0f, 0.5f, 1.0f };
        // Each write has to notify exactly once, the first write of 0 included. Being fatal, the
        // check also keeps got[k] in range.
        ASSERT_EQ (got.size(), ns.size());
        // The tolerance grows with the maximum: 0.2 for DelayTime with 2000, 0.0001 where the
        // maximum is 1 or less.
        for (size_t k = 0; k < ns.size(); ++k)
            EXPECT_NEAR (got[k], curveOf (e.process, ns[k]), 1e-4f * std::max (1.0f, std::abs (e.process.max)));
    }
}

// Feeds the manager's own normalised default back in and compares the outcome with the plain one:
// GrainSize gives 10 + 90 * 0.67499977, about 70.75.
TEST_F (DeclaredProcessor, DefaultsMapToTheirPlainValues)
{
    Recorder rec;
    pm.setChangeNotifier (&rec);
    for (const auto& e : expectedTable())
    {
        pm.setNormalised (0, e.index, pm.getDefaultValue (e.index));
        ASSERT_EQ (rec.values[e.index].size(), 1u) << e.name;
        // The plain values are given rounded to the digits shown.
        EXPECT_NEAR (rec.values[e.index][0], e.plainDefault, 1e-3f * std::max (1.0f, std::abs (e.process.max)))
            << e.name;
    }
}

// Takes each text apart from its end, first the units, then the digits after the point: "37.00%"
// leaves "37.00", hence two decimals.
TEST_F (DeclaredProcessor, DisplayTextsUseTheDeclaredDecimalsAndUnits)
{
    for (const auto& e : expectedTable())
    {
        if (e.display.curve == kCurveEnum || e.display.curve == kCurveDescribedInt
            || e.display.curve == kCurveDescribedFloat)
            continue;
        const auto text = pm.getValueTextFor (e.index, 0.37f).toStdString();
        SCOPED_TRACE (e.name + ": " + text);
        // With a shorter text the unsigned subtraction below would wrap round and substr would
        // throw.
        ASSERT_GE (text.size(), e.units.size());
        EXPECT_EQ (text.substr (text.size() - e.units.size()), e.units);
        const auto number = text.substr (0, text.size() - e.units.size());
        const auto dot = number.find ('.');
        // No point counts as 0 decimals. After a point, a space before the units would be counted
        // as one more decimal, so the units have to follow directly.
        EXPECT_EQ (dot == std::string::npos ? 0 : (int) (number.size() - dot - 1), e.decimals);
    }
}

// Copies both product tables into maps by parameter index, then looks up each expected row. The
// totals catch entries for indices outside the table, which the row loop cannot see.
TEST_F (DeclaredProcessor, DescribersAndHandlersAreRegisteredAsTheTableSays)
{
    std::map<int, int> describerKind; // 1 int, 0 float
    for (const auto& entry : process.getDescriberTable().getEntries())
        EXPECT_TRUE (describerKind.emplace (entry.parameterIndex, entry.isInt).second) << entry.parameterIndex;
    // 13 described rows in the voice block times 5 voices make 65, and 25 single parameters bring
    // it to 90.
    EXPECT_EQ (describerKind.size(), 90u);
    EXPECT_TRUE (process.getDescriberTable().isSorted());

    std::map<int, std::vector<int>> routes;
    for (const auto& h : process.getHandlerTable().getEntries())
    {
        // route[0] is the count of numbers that follow, so TimeMod1 is stored as 4, 5, 77, 76, 36.
        // It is checked before it sets the range to copy.
        ASSERT_GE (h.route[0], 1);
        ASSERT_LE (h.route[0], 5);
        EXPECT_TRUE (routes.emplace (h.parameterIndex, std::vector<int> (h.route.begin() + 1,
                                                                          h.route.begin() + 1 + h.route[0]))
                         .second);
    }
    // 167 less the seven parameters whose route is "-": VisibleVoice, the four Grid ones,
    // BottomPanel and LFO.
    EXPECT_EQ (routes.size(), 160u);

    for (const auto& e : expectedTable())
    {
        SCOPED_TRACE (e.name);
        if (e.describer == '-')
            EXPECT_EQ (describerKind.count (e.index), 0u);
        else
            EXPECT_EQ (describerKind.at (e.index), e.describer == 'i' ? 1 : 0);

        if (e.route.empty())
            EXPECT_EQ (routes.count (e.index), 0u);
        else
            EXPECT_EQ (routes.at (e.index), e.route);
    }
}

// Checks the index helpers through the names they lead to. FltrCutoff of voice 3 is 1 + 26 * 2 + 8
// = 61; lfoParameterIndex (4, 3) is 139 + 4 * 3 + 3 = 154, with the LFO counted from 1 and its
// parameter from 0.
TEST (ParameterIndexNames, VoiceAndLfoArithmeticNamesTheParameters)
{
    ParameterManager pm;
    PluginProcess process;
    ASSERT_TRUE (process.declareParameters (pm));

    const struct { int index; const char* name; } cases[] = {
        { 112, "FilterType5" }, { 130, "VolumeMod5" }, { voiceParameterIndex (3, VoiceParameter::FltrCutoff), "FltrCutoff3" },
        { voiceParameterIndex (5, VoiceParameter::FeedbackModSrc), "FeedbackModSrc5" },
        { lfoParameterIndex (4, 3), "LFO4Rate" }, { lfoParameterIndex (1, 0), "LFO1Shape" },
        { ParameterIndex::TrackScale, "TrackScale" }, { ParameterIndex::On3, "On3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pm.getName (c.index), c.name);
    EXPECT_EQ (pm.getName (voiceParameterIndex (5, VoiceParameter::FeedbackModSrc)).length(), 15);
}

// Only VisibleVoice, BottomPanel and LFO may carry the flag; the other 164 are checked to be
// without it.
TEST (ParameterIndexNames, EditorStateParametersCarryTheViewFlag)
{
    ParameterManager pm;
    PluginProcess process;
    ASSERT_TRUE (process.declareParameters (pm));
    for (int i = 0; i < 167; ++i)
        EXPECT_EQ (pm.getViewFlag (i), i == 0 || i == 137 || i == 138) << i;
}
