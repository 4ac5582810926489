// Every unit must render the same samples whether the run arrives as whole 256-sample blocks,
// as host blocks of random lengths or one sample at a time. Add a unit or a set-up as one row.

#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
// Renders each table row five times and demands that the output agrees however the run is cut up.
// The test passes a row to render, which builds a fixture, configures the unit, hands over the
// events, runs in one of three modes and returns one sample vector per output. The whole-block run
// is the reference; three random splits and a single-sample run are compared with it. Runs share
// only the constant row, so a difference comes from how the samples were divided. A run must also
// report zero allocations.
struct UnitCase
{
    const char* name;             // unique, letters, digits and '_'
    int typeId;
    // The position in the list is the input's index, so an input left open before a used one needs
    // an explicit unconnected() entry, as in Subtract_OperandForA, where only the second input has
    // a stream.
    std::vector<InputSpec> inputs; // per input: unconnected(), zeroInput(), constant (v), stream ({...}), randomStream (seed), ramp (...)
    // Times count from the start of the run, not of a block. Time 300 falls 44 samples into the
    // second 256-sample block, so the block run meets the change in mid-block while the
    // single-sample run meets it between calls.
    std::vector<TimedEvent> events; // setFloat (time, type, v), setInt (time, type, v)
    // Event times in the table stay below this length: the Delay rows with changes at 1500 and
    // 1700 therefore ask for 2048. The lengths used are multiples of 256, so the reference run
    // consists of whole blocks (1024 gives four); a length of 1000 would leave 232 samples over.
    int numSamples = 1024;
    float sampleRate = 44100.0f;
    // Only the pointer to the first element is passed on, without a length, so a row must supply
    // as many values as the module's configure reads.
    std::vector<int> configure {}; // arguments for Module::configure, when not empty
};

// clang-format off
const std::vector<UnitCase>& unitCases()
{
    // A function-local static is built on the first call, so it is ready whenever the suite's
    // generator asks for it. Rows are aggregates filled in member order: to reach a later member,
    // the earlier ones must be written out. Pan_StaticPosition needs an empty event list before
    // its 4096, and the Delay rows repeat 44100.0f to get to { 0, 20 }.
    static const std::vector<UnitCase> cases {
        { "ProbeSourceStream", kProbeSourceType, {}, {} },
        { "Add_TwoStreams", 11, { randomStream (1), randomStream (2) }, {} },
        { "Add_StreamStatic", 11, { randomStream (1), constant (0.5f) }, {} },
        { "Add_ZeroAndStream", 11, { zeroInput(), randomStream (2) }, {} },
        { "Add_Operand", 11, { randomStream (1) }, { setFloat (0, T::SetValue, 0.25f), setFloat (300, T::SetValue, -1.0f) } },
        { "Subtract_TwoStreams", 13, { randomStream (1), randomStream (2) }, {} },
        { "Subtract_OperandForA", 13, { unconnected(), randomStream (2) }, { setFloat (0, T::SetValue, 0.5f) } },
        { "Subtract_OperandForB", 13, { randomStream (1) }, { setFloat (0, T::SetValue, 0.5f), setFloat (700, T::SetValue, 0.0f) } },
        { "Multiply_TwoStreams", 7, { randomStream (1), randomStream (2) }, {} },
        { "Multiply_StaticA", 7, { constant (0.5f), randomStream (2) }, {} },
        { "Multiply_StaticOneB", 7, { randomStream (1), constant (1.0f) }, {} },
        { "Multiply_Operand", 7, { randomStream (1) }, { setFloat (0, T::SetValue, 2.0f), setFloat (500, T::SetValue, 1.0f) } },
        { "Divide_TwoStreams", 14, { randomStream (1), stream ({ 1.0f, 0.0f, 2.0f, 1e-7f, -3.0f, 0.5f, -1e-6f }) }, {} },
        { "Divide_OperandForA", 14, { unconnected(), stream ({ 1.0f, 0.0f, 2.0f, 1e-7f, -3.0f }) }, { setFloat (0, T::SetValue, 1.5f) } },
        { "Divide_OperandForB", 14, { randomStream (1) }, { setFloat (0, T::SetValue, 4.0f) } },
        { "Add4_Mixed", 12, { randomStream (1), constant (0.5f), zeroInput(), randomStream (4) }, {} },
        { "Mixer_Mixed", 21, { randomStream (1), unconnected(), constant (0.25f), zeroInput(), randomStream (5) }, {} },
        { "Copy_Stream", 5, { randomStream (1) }, {} },
        { "Static_Values", 10, {}, { setFloat (0, T::SetValue, 0.3f), setFloat (333, T::SetValue, 0.7f) } },
        { "Bounds_Stream", 26, { randomStream (1, 2.0f) }, { setFloat (0, T::SetUpperBound, 0.5f), setFloat (0, T::SetLowerBound, -0.25f) } },
        { "Wrap_Stream", 23, { randomStream (1, 5.0f) }, { setFloat (0, T::SetValue, 0.7f) } },
        { "Crossfade_Streams", 15, { randomStream (1), randomStream (2), randomStream (3) }, {} },
        { "Crossfade_StaticPosition", 15, { randomStream (1), randomStream (2), constant (0.0f) }, { setFloat (400, T::SetValue, 0.0f), setFloat (800, T::SetValue, 1.0f) } },
        { "SelectIn_Streams", 32, { randomStream (1), randomStream (2), randomStream (3) }, {} },
        { "SelectIn_Operand", 32, { randomStream (1), unconnected(), constant (0.5f) }, { setFloat (0, T::SetValue, 3.0f) } },
        { "Compare_Less", 31, { randomStream (1), randomStream (2) }, { setInt (0, T::SetCompareOp, 2) } },
        { "Compare_OperandNotBelow", 31, { randomStream (1) }, { setInt (0, T::SetCompareOp, 5), setFloat (0, T::SetValue, 0.1f) } },
        { "InertiaV_Ramps", 1, {}, { setFloat (0, T::SetRiseTime, 5.0f), setFloat (0, T::SetFallTime, 3.0f), setFloat (10, T::SetValue, 1.0f), setFloat (500, T::SetValue, -0.5f), setFloat (600, T::SetRiseTime, 1.0f) } },
        { "InertiaV_RateMode1", 1, {}, { setInt (0, T::SetRateMode, 1), setFloat (0, T::SetRiseTime, 2.0f), setFloat (20, T::SetValue, 0.5f) } },
        // the smoother's stream runs in groups of eight samples that carry over calls: same bits
        { "Smoother_Stream", 8, { randomStream (1) }, { setFloat (0, T::SetSmoothing, 0.01f) } },
        { "Smoother_CoefficientChanges", 8, { randomStream (1) }, { setFloat (0, T::SetSmoothing, 0.01f), setFloat (301, T::SetSmoothing, 0.3f), setFloat (555, T::SetSmoothing, 1.0f), setFloat (702, T::SetSmoothing, 0.0f), setFloat (903, T::SetSmoothing, 0.002f) } },
        { "Smoother_Static", 8, { constant (0.7f) }, { setFloat (0, T::SetSmoothing, 0.05f) } },
        { "State_Defaults", 29, {}, {} },
        { "ChainState_Main", 30, {}, {} },
        { "SampleAndHold_Streams", 25, { randomStream (1), randomStream (2) }, { setFloat (0, T::SetValue, 0.2f) } },
        { "PhasorHz_StreamFrequency", 16, { ramp (100.0f, 37.0f) }, {} },
        { "PhasorTuned_StreamPitchAndSync", 17, { randomStream (1, 0.5f), ramp (0.0f, 0.013f) }, {} },
        { "PhasorTuned_StaticPitch", 17, { constant (0.2f) }, {} },
        { "PhasorTempo_Triplet", 18, {}, { setInt (0, T::SetSyncNumerator, 1), setInt (0, T::SetSyncDenominator, 12) } },
        { "LFO_Ramp", 27, { ramp (0.0f, 0.013f) }, { setInt (0, T::SetLfoShape, 0) } },
        { "LFO_Sine", 27, { ramp (0.0f, 0.013f) }, { setInt (0, T::SetLfoShape, 1) } },
        { "LFO_Square", 27, { ramp (0.0f, 0.013f) }, { setInt (0, T::SetLfoShape, 3), setInt (500, T::SetLfoShape, 2) } },
        { "Delay_Modulated", 19, { randomStream (1), randomStream (2, 2.0f) }, { setFloat (0, T::SetValue, 5.0f) }, 1024, 44100.0f, { 0, 20 } },
        { "Delay_ShortDelays", 19, { randomStream (1), ramp (0.0f, 0.00005f) }, { setFloat (0, T::SetValue, 0.02f) }, 1024, 44100.0f, { 0, 20 } },
        { "Delay_NearlyFullLine", 19, { randomStream (1), ramp (-3.0f, 0.002f, 2048) }, { setFloat (0, T::SetValue, 19.5f), setFloat (1500, T::SetValue, 19.9f) }, 2048, 44100.0f, { 0, 20 } },
        { "Delay_StaticTimeWraps", 19, { randomStream (1) }, { setFloat (0, T::SetValue, 3.3f), setFloat (1700, T::SetValue, 18.0f) }, 2048, 44100.0f, { 0, 20 } },
        { "Delay_StaticInput", 19, { constant (0.5f) }, { setFloat (0, T::SetValue, 1.5f) }, 2048, 44100.0f, { 0, 20 } },
        { "Delay_StaticTime", 19, { randomStream (1) }, { setFloat (0, T::SetValue, 3.3f), setFloat (600, T::SetValue, 0.0f) }, 1024, 44100.0f, { 0, 20 } },
        { "Echo_Feedback", 20, { randomStream (1), unconnected(), constant (0.6f) }, { setFloat (0, T::SetValue, 2.5f) }, 1024, 44100.0f, { 0, 10 } },
        { "Echo_StreamGain", 20, { randomStream (1), randomStream (2, 1.0f), randomStream (3, 0.9f) }, { setFloat (0, T::SetValue, 4.0f) }, 1024, 44100.0f, { 0, 10 } },
        { "GenFilter_LowPassStatic", 34, { randomStream (1), constant (0.1f) }, {} },
        { "GenFilter_HighPassStatic", 34, { randomStream (1), constant (-0.3f) }, { setInt (0, T::SetFilterType, 1) } },
        { "GenFilter_NotchStatic", 34, { randomStream (1), constant (0.4f), constant (0.9f) }, { setInt (0, T::SetFilterType, 2) } },
        { "GenFilter_LiveCutoff", 34, { randomStream (1), randomStream (2, 0.5f) }, {} },
        { "GenFilter_NotchLive", 34, { randomStream (1), randomStream (2, 0.5f), randomStream (3) }, { setInt (0, T::SetFilterType, 2) } },
        { "DLFilter_Static", 24, { randomStream (1), constant (0.2f), constant (0.5f) }, {} },
        { "DLFilter_LiveBandPass", 24, { randomStream (1), randomStream (2, 0.5f), randomStream (3) }, { setInt (0, T::SetFilterType, 2) } },
        { "Pan_StreamPosition", 22, { randomStream (1), randomStream (2, 0.5f) }, { setFloat (0, T::SetValue, 0.3f) } },
        { "Pan_StaticPosition", 22, { randomStream (1), constant (0.2f) }, {}, 4096 },
        { "Widen_Streams", 28, { randomStream (1), randomStream (2), randomStream (3) }, {} },
        { "Widen_StaticWidth", 28, { randomStream (1), randomStream (2) }, { setFloat (0, T::SetValue, 2.0f) } },
        // the ADSR follows the remaining distance per sub-block by design: only rows without ramps
        { "ADSR_ZeroTimes", 2, {}, { setFloat (0, T::SetSustain, 0.6f), setInt (100, T::Gate, 1), setFloat (400, T::SetSustain, 0.0f), setInt (500, T::Gate, 1), setInt (700, T::Gate, 0) } },
        { "FadeIn_Stream", 3, { randomStream (1) }, { setFloat (0, T::SetAttack, 5.0f), setInt (100, T::Gate, 1) } },
        { "FadeOut_Stream", 4, { randomStream (1) }, { setFloat (0, T::SetRelease, 4.0f), setInt (0, T::Gate, 1), setInt (500, T::Gate, 0), setInt (800, T::Gate, 1) } },
        { "SuperOsc_Saw", 35, { constant (0.1f) }, {}, 2048 },
        { "SuperOsc_PulseWidthStream", 35, { constant (-0.2f), unconnected(), ramp (0.05f, 0.0011f) }, { setInt (0, T::SetOscMode, 1) }, 2048 },
        { "SuperOsc_TriangleLivePitch", 35, { randomStream (1, 0.2f) }, { setInt (0, T::SetOscMode, 2) } },
        { "SuperOsc_ModeChanges", 35, { constant (0.0f) }, { setInt (0, T::SetOscMode, 3), setInt (300, T::SetOscMode, 0), setInt (700, T::SetOscMode, 2) } },
        { "SuperOsc_RandomSyncMarks", 35, { constant (0.05f), randomStream (2, 1.0f, false), constant (0.4f) }, { setInt (0, T::SetOscMode, 1) } },
        { "SuperOsc_GrowingSyncMarks", 35, { constant (0.05f), ramp (0.0f, 0.0123f, 1024, false) }, {} },
    };
    return cases;
}
// clang-format on

std::vector<std::vector<float>> render (const UnitCase& c, int mode, std::uint32_t seed, std::size_t& allocations)
{
    // A new fixture per call keeps filter memories, delay lines and phases of one run from leaking
    // into the next, which would show up as a false difference.
    UnitFixture f (c.typeId, c.inputs, c.sampleRate);
    // A non-fatal check, because the ASSERT macros return without a value and this function must
    // return one. Execution goes on with a null unit, which the output loop below allows for.
    EXPECT_TRUE (f.created()) << "type " << c.typeId << " is not registered";
    // Configuration comes before the events and the first sample, so the unit has its set-up when
    // it starts to render.
    if (! c.configure.empty())
        f.engine().configureModule (kChainMain, UnitFixture::kUnitId, c.configure.data());
    // The whole schedule is handed over before the run starts, in row order, so the three modes
    // work from the same list.
    for (const auto& e : c.events)
        f.event (e);

    // The seed matters in mode 1 only. Any value other than 0 and 1 selects the single-sample run.
    switch (mode)
    {
        case 0: f.run (c.numSamples, { 256 }); break;
        case 1: f.runRandom (c.numSamples, seed); break;
        default: f.runPerSample (c.numSamples); break;
    }

    // Assigned, not added up, so the caller can reuse one variable and still see the count of this
    // run alone.
    allocations = f.allocations();
    std::vector<std::vector<float>> outs;
    // Without a unit the loop does not run and the result is empty; the creation check has already
    // failed the test by then.
    for (int j = 0; f.unit() != nullptr && j < f.unit()->getNumOutputs(); ++j)
        outs.push_back (f.output (j));
    // The vectors own their samples, so they outlive the fixture destroyed here.
    return outs;
}

// Holds no state of its own; the parameter is the table row.
class UnitConsistency : public ::testing::TestWithParam<UnitCase> {};

TEST_P (UnitConsistency, BlocksRandomSplitsAndSingleSamplesAgree)
{
    const auto& c = GetParam();
    std::size_t allocations = 0;
    // Mode 0 ignores the seed, hence the plain 0.
    const auto reference = render (c, 0, 0, allocations);
    // Checked apart from the samples: a unit that allocates fails here even when its output
    // agrees.
    EXPECT_EQ (allocations, 0u);

    struct Run { int mode; std::uint32_t seed; const char* what; };
    // Fixed seeds make a failing split repeatable, and the text tells which run failed.
    for (const Run& r : { Run { 1, 1, "random splits (seed 1)" }, Run { 1, 2, "random splits (seed 2)" },
                          Run { 1, 3, "random splits (seed 3)" }, Run { 2, 0, "single samples" } })
    {
        const auto other = render (c, r.mode, r.seed, allocations);
        EXPECT_EQ (allocations, 0u) << r.what;
        // Fatal on purpose: the loop below indexes other by the reference's size, so a shorter
        // result would be read out of bounds. It also skips the remaining runs of this row.
        ASSERT_EQ (other.size(), reference.size());
        for (size_t j = 0; j < reference.size(); ++j)
        {
            std::string diff;
            // Non-fatal, so one pass reports each differing output and run. The condition is
            // evaluated before the message is streamed, so diff is already filled in when it is
            // printed.
            EXPECT_TRUE (sameBits (reference[j], other[j], &diff)) << r.what << ", output " << j << ": " << diff;
        }
    }
}

// GoogleTest accepts only letters, digits and underscores here and requires unique names.
// Replacement can make two names equal: "A-1" and "A 1" both become "A_1".
std::string caseName (const ::testing::TestParamInfo<UnitCase>& info)
{
    std::string s = info.param.name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (auto& ch : s)
        if (! std::isalnum ((unsigned char) ch))
            ch = '_';
    return s;
}

// The row name ends the test's full name, so one row can be run with a filter such as
// *Echo_Feedback.
INSTANTIATE_TEST_SUITE_P (Units, UnitConsistency, ::testing::ValuesIn (unitCases()), caseName);
} // namespace
