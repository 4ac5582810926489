// The effect's engine graph and parameter handlers against tables typed separately from the
// product's: modules and their types, fixed links, links per channel layout after the program
// is initialised, and the events every kind of handler sends.

#include <gtest/gtest.h>

#include "engine/module/mox_module.h"
#include "processor/dsp/ProductModules.h"
#include "processor_graph_harness.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>

namespace
{
// chain: "id type" pairs. Chain "v" is every voice chain.
const char* const kMainModules = "2 29 3 6 4 6 5 1 6 1 7 7 8 7 13 1 14 15 15 10 16 10 17 34 18 34 19 53459 "
                                 "20 1 21 7 22 14 23 7 24 19 25 19 42 9 "
                                 "43 1 44 16 45 18 46 27 47 25 48 5 49 1 50 16 51 18 52 27 53 25 54 5 "
                                 "55 1 56 16 57 18 58 27 59 25 60 5 61 1 62 16 63 18 64 27 65 25 66 5 "
                                 "97 7 98 7";
const char* const kOutputModules = "9 33 10 33 11 33 12 33 99 21 100 21 103 7 104 7 105 33 106 33";
// One list serves chains 5 to 9, so a module added to the voice chain needs one new pair here and
// is then expected in all five chains.
const char* const kVoiceModules = "26 1 27 1 28 10 29 1 30 1 31 1 32 1 33 1 34 1 35 1 36 1 37 1 38 1 39 1 "
                                  "40 53460 41 11 67 7 68 8 69 11 70 26 71 7 72 11 73 26 74 53458 75 7 76 8 "
                                  "77 12 78 26 79 7 80 8 81 11 82 26 83 7 84 8 85 11 86 26 87 7 88 8 89 11 "
                                  "90 26 91 53461 92 8 93 53456 94 53457 95 7 96 7 101 4";

// "dst.in<-src.out" with chain:id addresses; "v" is the voice chain itself.
const char* const kFixedLinks[] = {
    "3:7.1<-3:5.0", "3:8.1<-3:5.0", "3:14.0<-3:7.0", "3:14.1<-3:8.0", "3:17.1<-3:15.0", "3:18.0<-3:17.0",
    "3:18.1<-3:16.0", "3:19.0<-3:18.0", "3:21.0<-3:20.0", "3:22.0<-3:21.0", "3:22.1<-3:2.4", "3:23.0<-3:22.0",
    "3:24.0<-3:7.0", "3:24.1<-3:22.0", "3:25.0<-3:8.0", "3:25.1<-3:22.0",
    "3:44.0<-3:43.0", "3:46.0<-3:44.0", "3:47.0<-3:42.0", "3:47.1<-3:46.0",
    "3:50.0<-3:49.0", "3:52.0<-3:50.0", "3:53.0<-3:42.0", "3:53.1<-3:52.0",
    "3:56.0<-3:55.0", "3:58.0<-3:56.0", "3:59.0<-3:42.0", "3:59.1<-3:58.0",
    "3:62.0<-3:61.0", "3:64.0<-3:62.0", "3:65.0<-3:42.0", "3:65.1<-3:64.0",
    "3:97.0<-3:7.0", "3:97.1<-3:13.0", "3:98.0<-3:8.0", "3:98.1<-3:13.0",
    "4:9.0<-3:7.0", "4:10.0<-3:8.0", "4:11.0<-4:103.0", "4:12.0<-4:104.0", "4:105.0<-3:24.0", "4:106.0<-3:25.0",
    "4:99.0<-3:97.0", "4:99.1<-5:95.0", "4:99.2<-6:95.0", "4:99.3<-7:95.0", "4:99.4<-8:95.0", "4:99.5<-9:95.0",
    "4:100.0<-3:98.0", "4:100.1<-5:96.0", "4:100.2<-6:96.0", "4:100.3<-7:96.0", "4:100.4<-8:96.0",
    "4:100.5<-9:96.0", "4:103.1<-3:6.0", "4:104.1<-3:6.0",
    "v:41.0<-v:40.0", "v:67.1<-v:34.0", "v:68.0<-v:67.0", "v:69.0<-v:31.0", "v:70.0<-v:69.0",
    "v:71.1<-v:35.0", "v:72.0<-v:32.0", "v:73.0<-v:72.0", "v:75.1<-v:36.0", "v:76.0<-v:75.0",
    "v:78.0<-v:77.0", "v:79.1<-v:38.0", "v:80.0<-v:79.0", "v:81.0<-v:30.0", "v:82.0<-v:81.0",
    "v:83.1<-v:37.0", "v:84.0<-v:83.0", "v:85.0<-v:29.0", "v:86.0<-v:85.0", "v:87.1<-v:39.0",
    "v:88.0<-v:87.0", "v:89.0<-v:33.0", "v:90.0<-v:89.0", "v:91.0<-3:2.1", "v:91.1<-v:28.0",
    "v:92.0<-v:91.0", "v:93.2<-v:78.0", "v:93.4<-v:86.0", "v:94.0<-v:93.0", "v:94.1<-v:93.1",
    "v:94.2<-v:82.0", "v:74.0<-v:94.0", "v:74.1<-v:94.1", "v:74.2<-v:70.0", "v:74.3<-v:73.0",
    "v:101.0<-v:90.0", "v:95.1<-v:101.0", "v:96.1<-v:101.0",
};

// Links the handlers make for the default program (TrackChannel Left, every LFO free running
// with shape Sine, every voice linear with TempoSync on and filter Off, voice 1 on).
const char* const kDefaultProgramLinks[] = {
    "3:17.0<-3:7.0", "3:48.0<-3:46.0", "3:54.0<-3:52.0", "3:60.0<-3:58.0", "3:66.0<-3:64.0",
    "v:93.0<-3:7.0", "v:93.1<-3:8.0", "v:93.3<-v:26.0", "v:77.0<-v:92.0", "v:95.0<-v:94.0", "v:96.0<-v:94.1",
    "5:40.0<-3:19.0",
};

std::string chainName (int c) { return std::to_string (c); }

// Turns a link table into the set of links the engine should hold. A row starting with "v" becomes
// five rows: "v:41.0<-v:40.0" yields "5:41.0<-5:40.0" and so on up to chain 9. Other rows go in as
// they are. The set ignores table order and drops repeated rows.
std::set<std::string> expand (const char* const* links, size_t n)
{
    std::set<std::string> out;
    for (size_t i = 0; i < n; ++i)
    {
        std::string l = links[i];
        // Only the destination decides whether a row is expanded. A link from the voices into
        // another chain has to be written out per voice, as "4:99.1<-5:95.0" to "4:99.5<-9:95.0"
        // are; a "v" on the source side alone would stay in the text and match nothing.
        if (l[0] != 'v')
        {
            out.insert (l);
            continue;
        }
        for (int c = 5; c <= 9; ++c)
        {
            std::string s = l;
            // Swaps just the letter, then searches again, so both ends of a link inside a voice
            // get the same chain. The loop ends because a digit cannot match "v:". In
            // "v:91.0<-3:2.1" the source stays in chain 3.
            for (size_t p = s.find ("v:"); p != std::string::npos; p = s.find ("v:"))
                s.replace (p, 1, chainName (c));
            out.insert (s);
        }
    }
    return out;
}

/** Every connected input of every module of the engine. */
std::set<std::string> actualLinks (AudioStream& e)
{
    std::set<std::string> out;
    for (int c = 3; c <= 9; ++c)
    {
        Chain* chain = e.getChain (c);
        if (chain == nullptr)
            continue;
        for (int i = 0; i < chain->getNumModules(); ++i)
        {
            Module* m = chain->getListModule (i);
            for (int k = 0; k < m->getNumInputs(); ++k)
            {
                const auto& in = m->inputs[k];
                // Source chain 0 stands for an open input. Leaving it out is what lets the tests
                // prove that an input is open: a link that should not be there turns up as extra.
                if (in.sourceChainId == 0)
                    continue;
                // This text has to match the tables character for character, destination first:
                // input 1 of module 7 in chain 3, fed by output 0 of module 5, reads
                // "3:7.1<-3:5.0".
                out.insert (std::to_string (c) + ":" + std::to_string (m->getModuleId()) + "." + std::to_string (k)
                            + "<-" + std::to_string (in.sourceChainId) + ":" + std::to_string (in.sourceModuleId)
                            + "." + std::to_string (in.sourceOutput));
            }
        }
    }
    return out;
}

/** The class each type id makes, found by creating one of each in a scratch engine. */
std::map<std::type_index, int> typeIdsByClass (const std::set<int>& typeIds)
{
    static AudioStream scratch;
    registerProductModules (scratch);
    std::map<std::type_index, int> out;
    int id = 1;
    for (int t : typeIds)
    {
        EXPECT_EQ (scratch.createModule (t, kChainMain, id), id) << "type " << t;
        // emplace keeps the first type id seen for a class. Two ids that made the same class would
        // leave the map smaller than the input set, and the caller checks for that.
        if (Module* m = scratch.getModule (kChainMain, id))
            out.emplace (std::type_index (typeid (*m)), t);
        ++id;
    }
    return out;
}

// Reads pairs until the text ends or a token is not a number, so a stray word ends the table
// early. An id listed twice keeps its last type.
std::map<int, int> parseModules (const char* text)
{
    std::map<int, int> out;
    std::istringstream in (text);
    int id = 0, type = 0;
    while (in >> id >> type)
        out[id] = type;
    return out;
}

std::set<std::string> difference (const std::set<std::string>& a, const std::set<std::string>& b)
{
    // set_difference needs both ranges sorted the same way, which std::set provides. The result
    // has only what a holds and b lacks, so callers run it both ways to prove two sets equal.
    std::set<std::string> d;
    std::set_difference (a.begin(), a.end(), b.begin(), b.end(), std::inserter (d, d.end()));
    return d;
}

std::string join (const std::set<std::string>& s)
{
    std::string out;
    for (const auto& x : s)
        out += x + " ";
    return out;
}

/** A bare engine with the processor's graph, before any handler ran. */
struct BuiltGraph
{
    // The process gets the engine and the parameter manager before it declares its parameters, and
    // the graph is built last, at the rate already given to the engine. No program is initialised,
    // so inputs that handlers choose are still open. The checks are EXPECT because a fatal gtest
    // assertion cannot be used in a constructor.
    BuiltGraph()
    {
        EXPECT_TRUE (engine.create());
        engine->setSampleRate (44100.0f);
        process.initialise (&engine, nullptr, nullptr, nullptr, &params, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE (process.declareParameters (params));
        EXPECT_TRUE (process.buildGraph (44100.0f));
    }
    AudioStreamHandle engine;
    PluginProcess process;
    ParameterManager params;
};
} // namespace

TEST (ProcessorGraph, ModulesAndTypesMatchTheTable)
{
    BuiltGraph g;
    const std::map<int, std::map<int, int>> expected = {
        { 3, parseModules (kMainModules) }, { 4, parseModules (kOutputModules) }, { 5, parseModules (kVoiceModules) },
        { 6, parseModules (kVoiceModules) }, { 7, parseModules (kVoiceModules) }, { 8, parseModules (kVoiceModules) },
        { 9, parseModules (kVoiceModules) },
    };
    std::set<int> typeIds;
    for (const auto& [c, mods] : expected)
        for (const auto& [id, t] : mods)
            typeIds.insert (t);
    const auto classes = typeIdsByClass (typeIds);
    // The check below goes from a module's class back to its type id, which works only when no two
    // types share a class. Stopping here avoids misleading mismatches later.
    ASSERT_EQ (classes.size(), typeIds.size()) << "every type id makes its own class";

    for (const auto& [c, mods] : expected)
    {
        Chain* chain = g.engine->getChain (c);
        ASSERT_NE (chain, nullptr) << "chain " << c;
        // The count catches modules the table does not list; the loop after it catches listed ones
        // that are absent or of another class. Together they make the match exact.
        EXPECT_EQ (chain->getNumModules(), (int) mods.size()) << "chain " << c;
        for (const auto& [id, type] : mods)
        {
            Module* m = g.engine->getModule (c, id);
            ASSERT_NE (m, nullptr) << "chain " << c << " module " << id;
            const auto it = classes.find (std::type_index (typeid (*m)));
            ASSERT_NE (it, classes.end());
            EXPECT_EQ (it->second, type) << "chain " << c << " module " << id;
        }
    }
    EXPECT_TRUE (g.engine->isActive());
}

// The fixed table holds none of the inputs a handler picks, such as input 0 of module 17 in chain
// 3. If building the graph connected one, the second comparison would list it as extra.
TEST (ProcessorGraph, FixedLinksMatchTheTableAndSelectedInputsStayOpen)
{
    BuiltGraph g;
    const auto expected = expand (kFixedLinks, std::size (kFixedLinks));
    const auto actual = actualLinks (*g.engine.get());
    EXPECT_EQ (difference (expected, actual), std::set<std::string> {}) << "missing: " << join (difference (expected, actual));
    EXPECT_EQ (difference (actual, expected), std::set<std::string> {}) << "extra: " << join (difference (actual, expected));
}

// The links that vary with the channel counts. An empty text adds nothing to the expected set, so
// a link made at that input is reported as extra.
struct Layout
{
    int inputs, outputs;
    const char* links[4]; // main 7.in0, main 8.in0, output 103.in0, output 104.in0 ("" = open)
};

class ProcessorGraphLayout : public ::testing::TestWithParam<Layout>
{
};

// Joins three tables: fixed links, links of the default program and links of the layout. With one
// input and two outputs, modules 7 and 8 both take their signal from module 3; with one input and
// one output, 8.in0 and 104.in0 stay open.
TEST_P (ProcessorGraphLayout, InitialisedProgramCompletesTheLinks)
{
    const Layout l = GetParam();
    EffectHarness h (44100.0f, l.inputs, l.outputs);
    ASSERT_TRUE (h.ok);
    std::vector<float> silence (512, 0.0f);
    h.run (silence); // applies the queued events

    auto expected = expand (kFixedLinks, std::size (kFixedLinks));
    for (const auto& s : expand (kDefaultProgramLinks, std::size (kDefaultProgramLinks)))
        expected.insert (s);
    for (const char* link : l.links)
        if (*link != 0)
            expected.insert (link);

    const auto actual = actualLinks (*h.engine.get());
    EXPECT_EQ (difference (expected, actual), std::set<std::string> {}) << "missing: " << join (difference (expected, actual));
    EXPECT_EQ (difference (actual, expected), std::set<std::string> {}) << "extra: " << join (difference (actual, expected));
}

INSTANTIATE_TEST_SUITE_P (Layouts, ProcessorGraphLayout,
                          ::testing::Values (Layout { 1, 1, { "3:7.0<-3:3.0", "", "4:103.0<-4:99.0", "" } },
                                             Layout { 1, 2, { "3:7.0<-3:3.0", "3:8.0<-3:3.0", "4:103.0<-4:99.0", "4:104.0<-4:100.0" } },
                                             Layout { 2, 2, { "3:7.0<-3:3.0", "3:8.0<-3:4.0", "4:103.0<-4:99.0", "4:104.0<-4:100.0" } }));

//==============================================================================
// Handler events, read from the pool queue the handler's sender claimed.

namespace
{
// Rounds to six significant digits so expected values can be typed by hand: 1/2048 reads
// "0.000488281" and 0.00004 reads "4e-05". The longest output, with sign and exponent, fits well
// inside the buffer.
std::string fmt (float v)
{
    char b[32];
    std::snprintf (b, sizeof b, "%.6g", (double) v);
    return b;
}

// Turns an event into the short text used in the table. A link reads "6:40.in0<-3:19.0", or "none"
// as its source when all three source numbers are zero. Other events show their type number after
// "t" and their value after "f" or "i", as in "7:33 t14 f1". The time is left out and has its own
// test.
std::string describe (const EngineEvent& e)
{
    const std::string target = std::to_string (e.chainId) + ":" + std::to_string (e.moduleId);
    if (e.type == EngineEventType::Connect)
        return target + ".in" + std::to_string (e.destInput) + "<-"
             + (e.sourceChainId == 0 && e.sourceModuleId == 0 && e.sourceOutput == 0
                    ? std::string ("none")
                    : std::to_string (e.sourceChainId) + ":" + std::to_string (e.sourceModuleId) + "."
                          + std::to_string (e.sourceOutput));
    // Events listed here print floatValue, the rest print intValue. A new event type that carries
    // a float has to be added, or its text would show the wrong field.
    switch (e.type)
    {
        case EngineEventType::SetValue:
        case ProductEventType::SetGrainSize:
        case ProductEventType::SetGrainRange:
        case ProductEventType::SetGrainShape:
        case ProductEventType::SetSnapLength:
        case ProductEventType::SetPitchModDepth:
            return target + " t" + std::to_string (e.type) + " f" + fmt (e.floatValue);
        default:
            return target + " t" + std::to_string (e.type) + " i" + std::to_string (e.intValue);
    }
}

// Runs one handler at a time and returns the events it queued. No graph is built, so the modules
// these events address do not exist here; only the events themselves are examined.
struct Recorder
{
    Recorder()
    {
        EXPECT_TRUE (engine.create());
        process.initialise (&engine, nullptr, nullptr, nullptr, &params, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE (process.declareParameters (params));
    }

    /** Runs the handler registered for the index with its registered route. */
    std::vector<EngineEvent> events (int index, float processValue)
    {
        std::vector<EngineEvent> out;
        const auto& entries = process.getHandlerTable().getEntries();
        const auto it = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.parameterIndex == index; });
        // An index without a handler gives an empty list, the same result as a handler that sends
        // nothing.
        if (it == entries.end())
            return out;
        EventSender s;
        s.open (engine);
        s.setTime (time);
        (process.*(it->valueHandler)) (s, time, index, processValue, it->route.data());
        // Reads the events before the sender is closed, since only queues in use are taken.
        // Nothing else sends on this engine and no audio is run, so on a new Recorder these are
        // the events of this one handler.
        for (auto& q : engine->eventPool())
            if (q.isInUse())
                out.insert (out.end(), q.events.begin(), q.events.end());
        s.close();
        return out;
    }

    std::vector<std::string> texts (int index, float processValue)
    {
        std::vector<std::string> out;
        for (const auto& e : events (index, processValue))
            out.push_back (describe (e));
        return out;
    }

    AudioStreamHandle engine;
    PluginProcess process;
    ParameterManager params;
    int time = 0;
};

// Voices count from 1 here, and voice v sits in chain v + 4: an event for voice 3 is addressed to
// chain 7.
int voiceIndex (int v, int offset) { return voiceParameterIndex (v, offset); }

using S = std::vector<std::string>;
} // namespace

// insert reports false for an index already present, so a parameter registered twice fails at
// once. The count then fixes the total at 160, and the listed indices have to be among those
// without a handler.
TEST (ProcessorHandlers, EveryHandledParameterHasOneHandlerAndTheOthersNone)
{
    Recorder r;
    std::set<int> handled;
    for (const auto& e : r.process.getHandlerTable().getEntries())
        EXPECT_TRUE (handled.insert (e.parameterIndex).second) << e.parameterIndex;
    EXPECT_EQ (handled.size(), 160u);
    for (int i : { 0, 131, 132, 133, 134, 137, 138 })
        EXPECT_EQ (handled.count (i), 0u) << i;
}

struct EventCase
{
    const char* what;
    int index;
    float value;
    // The complete list in sending order. An extra event, a missing one or a swapped pair fails
    // the case.
    S expected;
};

// Gain is 10 to the power dB / 20: 6 dB gives 1.99526 and -20 dB gives 0.1, but the floor of -70
// dB gives exactly 0. A modulation depth of 4e-05 disconnects its input and is still sent, while
// -5e-05 links, so the size counts and not the sign.
TEST (ProcessorHandlers, EventsMatchTheTable)
{
    using namespace ParameterIndex;
    using VP = VoiceParameter::Offset;
    // DiatonicTune 750 is step 7 with no cents, and 100 is one step: 800 stays on step 7 with 50
    // cents, 801 goes to step 8 with -49, and 50 and 1450 are steps 0 and 14. The TrackSpeed rows
    // agree with speed times 31 cut to a whole number: 0.4 gives 12.4 and row 12, 0.999 gives
    // 30.97 and row 30. A dotted LFO rate is sent as three of a finer note: 1/8. becomes 3 and 32.
    const EventCase cases[] = {
        // volume to gain
        { "wet -70 dB is silence", voiceIndex (3, VP::WetVolume), -70.0f, { "7:33 t14 f0" } },
        { "wet 0 dB", voiceIndex (3, VP::WetVolume), 0.0f, { "7:33 t14 f1" } },
        { "dry minimum", DryVolume, -70.0f, { "3:13 t14 f0" } },
        { "input +6 dB", InputVolume, 6.0f, { "3:5 t14 f1.99526" } },
        { "output -20 dB", OutputVolume, -20.0f, { "3:6 t14 f0.1" } },
        // plain values
        { "delay time", voiceIndex (3, VP::DelayTime), 500.0f, { "7:27 t14 f500" } },
        { "sync time", voiceIndex (1, VP::SyncTime), 0.25f, { "5:28 t14 f0.25" } },
        { "feedback", voiceIndex (2, VP::Feedback), 0.5f, { "6:29 t14 f0.5" } },
        { "tune", voiceIndex (5, VP::Tune), 700.0f, { "9:26 t14 f700" } },
        { "cutoff", voiceIndex (4, VP::FltrCutoff), -0.6f, { "8:31 t14 f-0.6" } },
        { "resonance", voiceIndex (4, VP::FltrRes), 0.5f, { "8:32 t14 f0.5" } },
        { "pan", voiceIndex (4, VP::Pan), 0.0f, { "8:30 t14 f0" } },
        { "LFO 2 rate", LFO2Rate, 3.0f, { "3:49 t14 f3" } },
        { "LFO 4 rate", LFO4Rate, 40.0f, { "3:61 t14 f40" } },
        { "track HP", TrackHP, -0.4f, { "3:15 t14 f-0.4" } },
        { "track LP", TrackLP, 0.4f, { "3:16 t14 f0.4" } },
        // grain
        { "grain size", GrainSize, 70.75f, { "2:93 t10010 f70.75" } },
        { "grain range", GrainRange, 10.0f, { "2:93 t10011 f10" } },
        { "grain shape", GrainShape, 42.0f, { "2:93 t10012 f42" } },
        // voice on
        { "voice 2 off", voiceIndex (2, VP::On), 0.0f, { "6:101 t9 i0", "6:40.in0<-none" } },
        { "voice 2 on", voiceIndex (2, VP::On), 1.0f, { "6:0 t2 i1", "6:101 t9 i1", "6:40.in0<-3:19.0" } },
        // DiatonicTune to steps and cents
        { "unison", voiceIndex (1, VP::DiatonicTune), 750.0f, { "5:40 t10005 i7", "5:41 t14 f0" } },
        { "+50 stays", voiceIndex (1, VP::DiatonicTune), 800.0f, { "5:40 t10005 i7", "5:41 t14 f50" } },
        { "+51 rounds up", voiceIndex (1, VP::DiatonicTune), 801.0f, { "5:40 t10005 i8", "5:41 t14 f-49" } },
        { "octave down", voiceIndex (1, VP::DiatonicTune), 50.0f, { "5:40 t10005 i0", "5:41 t14 f0" } },
        { "octave up", voiceIndex (1, VP::DiatonicTune), 1450.0f, { "5:40 t10005 i14", "5:41 t14 f0" } },
        { "third up", voiceIndex (2, VP::DiatonicTune), 950.0f, { "6:40 t10005 i9", "6:41 t14 f0" } },
        // TrackSpeed rows and latencies
        { "speed 1 is row 31", TrackSpeed, 1.0f, { "3:19 t10006 i6", "2:40 t10006 i2", "3:20 t14 f928.798" } },
        { "speed 0.999 is row 30", TrackSpeed, 0.999f, { "3:19 t10006 i6", "2:40 t10006 i2", "3:20 t14 f835.918" } },
        { "speed 0 is row 0", TrackSpeed, 0.0f, { "3:19 t10006 i1", "2:40 t10006 i1", "3:20 t14 f278.639" } },
        { "speed 0.4 is row 12", TrackSpeed, 0.4f, { "3:19 t10006 i3", "2:40 t10006 i2", "3:20 t14 f557.279" } },
        // modulation depth linking at 4e-5
        { "depth 4e-5 is zero", voiceIndex (2, VP::TimeMod), 0.00004f, { "6:77.in1<-none", "6:36 t14 f4e-05" } },
        { "depth -5e-5 links", voiceIndex (2, VP::TimeMod), -0.00005f, { "6:77.in1<-6:76.0", "6:36 t14 f-5e-05" } },
        { "feedback depth", voiceIndex (1, VP::FeedbackMod), 0.5f, { "5:85.in1<-5:84.0", "5:37 t14 f0.5" } },
        { "cutoff depth", voiceIndex (5, VP::CutoffMod), -1.6f, { "9:69.in1<-9:68.0", "9:34 t14 f-1.6" } },
        { "resonance depth feeds the multiplier", voiceIndex (3, VP::ResMod), 0.2f, { "7:72.in1<-7:71.0", "7:35 t14 f0.2" } },
        { "pan depth", voiceIndex (4, VP::PanMod), 0.0f, { "8:81.in1<-none", "8:38 t14 f0" } },
        { "volume depth", voiceIndex (4, VP::VolumeMod), 1.0f, { "8:89.in1<-8:88.0", "8:39 t14 f1" } },
        // modulation sources
        { "time source LFO 1", voiceIndex (1, VP::TimeModSrc), 1.0f, { "5:75.in0<-3:48.0" } },
        { "cutoff source LFO 3", voiceIndex (5, VP::CutoffModSrc), 3.0f, { "9:67.in0<-3:60.0" } },
        { "volume source none", voiceIndex (5, VP::VolModSrc), 0.0f, { "9:87.in0<-none" } },
        { "res source LFO 4", voiceIndex (2, VP::ResModSrc), 4.0f, { "6:71.in0<-3:66.0" } },
        { "pan source LFO 2", voiceIndex (3, VP::PanModSrc), 2.0f, { "7:79.in0<-3:54.0" } },
        { "feedback source LFO 2", voiceIndex (3, VP::FeedbackModSrc), 2.0f, { "7:83.in0<-3:54.0" } },
        { "tune source LFO 2", voiceIndex (1, VP::TuneModSrc), 2.0f, { "5:93.in5<-3:54.0", "5:93 t10015 i1" } },
        { "tune source none", voiceIndex (1, VP::TuneModSrc), 0.0f, { "5:93.in5<-none", "5:93 t10015 i0" } },
        { "tune depth", voiceIndex (1, VP::TuneMod), -1200.0f, { "5:93 t10016 f-1200" } },
        // filter type routing
        { "filter off", voiceIndex (1, VP::FilterType), 0.0f, { "5:95.in0<-5:94.0", "5:96.in0<-5:94.1" } },
        { "filter LP", voiceIndex (1, VP::FilterType), 1.0f, { "5:95.in0<-5:74.0", "5:96.in0<-5:74.1", "5:74 t18 i0" } },
        { "filter BP", voiceIndex (1, VP::FilterType), 2.0f, { "5:95.in0<-5:74.0", "5:96.in0<-5:74.1", "5:74 t18 i2" } },
        { "filter HP", voiceIndex (1, VP::FilterType), 3.0f, { "5:95.in0<-5:74.0", "5:96.in0<-5:74.1", "5:74 t18 i1" } },
        // shift mode links
        { "diatonic", voiceIndex (4, VP::ShiftMode), 2.0f,
          { "8:93 t10002 i2", "8:93.in0<-3:24.0", "8:93.in1<-3:25.0", "8:77.in2<-3:23.0", "8:93.in3<-8:41.0" } },
        { "echo shift", voiceIndex (4, VP::ShiftMode), 1.0f,
          { "8:93 t10002 i1", "8:93.in0<-3:7.0", "8:93.in1<-3:8.0", "8:77.in2<-none", "8:93.in3<-8:26.0" } },
        { "no echo shift", voiceIndex (4, VP::ShiftMode), 0.0f,
          { "8:93 t10002 i0", "8:93.in0<-3:7.0", "8:93.in1<-3:8.0", "8:77.in2<-none", "8:93.in3<-8:26.0" } },
        // TempoSync relinks all five voices
        { "tempo sync on", TempoSync, 1.0f,
          { "5:77.in0<-5:92.0", "6:77.in0<-6:92.0", "7:77.in0<-7:92.0", "8:77.in0<-8:92.0", "9:77.in0<-9:92.0" } },
        { "tempo sync off", TempoSync, 0.0f,
          { "5:77.in0<-5:27.0", "6:77.in0<-6:27.0", "7:77.in0<-7:27.0", "8:77.in0<-8:27.0", "9:77.in0<-9:27.0" } },
        // LFO shapes
        { "LFO 1 sine", LFO1Shape, 0.0f, { "3:46 t22 i1", "3:48.in0<-3:46.0" } },
        { "LFO 2 saw", LFO2Shape, 1.0f, { "3:52 t22 i0", "3:54.in0<-3:52.0" } },
        { "LFO 3 square", LFO3Shape, 2.0f, { "3:58 t22 i3", "3:60.in0<-3:58.0" } },
        { "LFO 4 triangle", LFO4Shape, 3.0f, { "3:64 t22 i2", "3:66.in0<-3:64.0" } },
        { "LFO 3 random", LFO3Shape, 4.0f, { "3:58 t22 i0", "3:60.in0<-3:59.0" } },
        // LFO sync and rates
        { "LFO 2 tempo sync", LFO2TempoSync, 1.0f, { "3:52.in0<-3:51.0" } },
        { "LFO 2 free", LFO2TempoSync, 0.0f, { "3:52.in0<-3:50.0" } },
        { "LFO 1 rate item 9 is 1/8", LFO1SyncRate, 9.0f, { "3:45 t19 i1", "3:45 t20 i8" } },
        { "LFO 1 rate item 0 is 2/1", LFO1SyncRate, 0.0f, { "3:45 t19 i2", "3:45 t20 i1" } },
        { "LFO 4 rate item 18 is 1/64", LFO4SyncRate, 18.0f, { "3:63 t19 i1", "3:63 t20 i64" } },
        { "LFO 3 rate item 10 is 1/8.", LFO3SyncRate, 10.0f, { "3:57 t19 i3", "3:57 t20 i32" } },
        // tracking
        { "track left", TrackChannel, 0.0f, { "3:17.in0<-3:7.0" } },
        { "track mix", TrackChannel, 1.0f, { "3:17.in0<-3:14.0" } },
        { "track right", TrackChannel, 2.0f, { "3:17.in0<-3:8.0" } },
        { "key", TrackKey, 4.0f, { "2:40 t10003 i4" } },
        { "scale", TrackScale, 9.0f, { "2:40 t10004 i9" } },
        { "time snap 1/16", TimeSnap, 5.0f, { "2:91 t10013 f0.0625" } },
        { "time snap off", TimeSnap, 0.0f, { "2:91 t10013 f0.000488281" } },
    };

    for (const auto& c : cases)
    {
        // A new Recorder for each case, so neither queued events nor state that an earlier handler
        // stored, such as the time snap item, can reach the next one.
        Recorder r;
        EXPECT_EQ (r.texts (c.index, c.value), c.expected) << c.what;
    }
}

// The table test expects exactly 0 at -70 dB, whereas -69.99 dB goes through the formula: 10 to
// the power -3.4995 is about 0.0003166, inside the tolerance around 0.000316. This ties silence to
// the floor itself, not to a range near it.
TEST (ProcessorHandlers, VolumeJustAboveTheFloorIsNotSilence)
{
    Recorder r;
    const auto e = r.events (ParameterIndex::WetVolume1, -69.99f);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_NEAR (e[0].floatValue, 0.000316, 0.000001);
}

// Item 5 is one past the last item in the event table: sources run from none to LFO 4 and shapes
// from sine to random, both 0 to 4. Such a value has to leave links and settings as they are, so
// no event may be queued.
TEST (ProcessorHandlers, UnknownItemsSendNothing)
{
    Recorder r;
    EXPECT_TRUE (r.events (voiceIndex (1, VoiceParameter::TimeModSrc), 5.0f).empty());
    EXPECT_TRUE (r.events (voiceIndex (1, VoiceParameter::TuneModSrc), 5.0f).empty());
    EXPECT_TRUE (r.events (ParameterIndex::LFO1Shape, 5.0f).empty());
    EXPECT_TRUE (r.events (ParameterIndex::GridVertical, 1.0f).empty());
}

// The item is kept in the process object as well as sent as an event, so it can be read at once,
// without the engine running a block.
TEST (ProcessorHandlers, TimeSnapStoresItsItemForTheSyncTimeTexts)
{
    Recorder r;
    r.events (ParameterIndex::TimeSnap, 3.0f);
    EXPECT_EQ (r.process.getTimeSnapIndex(), 3);
}

TEST (ProcessorHandlers, EventsKeepTheSenderTime)
{
    Recorder r;
    // Not 0, so an event left at the default time would be noticed.
    r.time = 37;
    // TempoSync sends one link for each of the five voices, which shows that the time holds for a
    // whole batch and not just for the first event.
    const auto e = r.events (ParameterIndex::TempoSync, 1.0f);
    ASSERT_EQ (e.size(), 5u);
    for (const auto& x : e)
        EXPECT_EQ (x.time, 37);
}
