// Phasors and the LFO: increments, wraps, tempo sync against the host position, tuned sync, shapes.

#include "engine/module/mox_ug_phasor.h"
#include "engine/mox_tuner.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
constexpr int kPhasorHz = 16, kPhasorTuned = 17, kPhasorTempo = 18, kLfo = 27;

TEST (UGPhasorHz, StaticFrequencyRunsAndWrapsBetweenRuns)
{
    // 441 / 44100 is a step of 0.01, so the phase wraps about every 100 samples. Output 0 is the
    // phase and output 1 the increment, which is static because the frequency is constant.
    UnitFixture f (kPhasorHz, { constant (441.0f) }, 44100.0f);
    f.runOneBlock (1000);
    const auto& ph = f.output (0);
    const auto& inc = f.output (1);
    EXPECT_FLOAT_EQ (inc[0], 441.0f * (1.0f / 44100.0f));
    EXPECT_TRUE (f.flagsAt (0, 1).isStatic);
    EXPECT_TRUE (f.flagsAt (0, 0).live);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_GE (ph[(size_t) i], 0.0f);
        ASSERT_LT (ph[(size_t) i], 1.0f);
        const double expected = std::fmod (i * 0.01, 1.0);
        const double d = std::fabs (ph[(size_t) i] - expected);
        // Phases are compared around the circle: 0.9999 and 0.0001 are 0.0002 apart, not 0.9998.
        // Rounding can put a wrap one sample early or late, and a plain difference would then
        // fail.
        EXPECT_LT (std::fmin (d, 1.0 - d), 1.0e-4) << i;
    }
    // the sample before a wrap is the last one below 1, the next continues from the remainder
    EXPECT_GT (ph[99], 0.98f);
    EXPECT_LT (ph[100], 0.01f);
}

TEST (UGPhasorHz, SplitsAgreeWithinRounding)
{
    UnitFixture a (kPhasorHz, { constant (1234.5f) });
    UnitFixture b (kPhasorHz, { constant (1234.5f) });
    a.runOneBlock (2048);
    // The same stream cut into blocks at random must give the same phases but for rounding, so the
    // phase has to carry over from one run to the next.
    b.runRandom (2048, 5);
    for (size_t i = 0; i < 2048; ++i)
    {
        const float d = std::fabs (a.output()[i] - b.output()[i]);
        EXPECT_LT (std::fmin (d, 1.0f - d), 1.0e-5f) << i;
    }
}

struct HzCase
{
    float frequency;
    float increment;
};

class UGPhasorHzIncrement : public ::testing::TestWithParam<HzCase> {};

// The increment is the absolute frequency over the rate, at most half a cycle a sample: 30000 /
// 44100 is about 0.68 and becomes 0.5. NaN gives 0, which keeps it out of the running phase.
TEST_P (UGPhasorHzIncrement, IncrementIsAbsoluteAndCapped)
{
    const auto c = GetParam();
    UnitFixture f (kPhasorHz, { constant (c.frequency) }, 44100.0f);
    f.runRandom (600, 3);
    EXPECT_NEAR (f.output (1)[0], c.increment, 1.0e-7f);
    EXPECT_EQ (f.allocations(), 0u);
    for (size_t i = 0; i + 2 < 600; ++i)
    {
        ASSERT_GE (f.output()[i], 0.0f);
        ASSERT_LT (f.output()[i], 1.0f);
    }
    // Two steps of 0.5 make a whole cycle, so the phase swings between two values: equal two
    // samples apart, different one apart.
    if (c.increment == 0.5f)
    {
        EXPECT_EQ (f.output()[10], f.output()[12]);
        EXPECT_NE (f.output()[10], f.output()[11]);
    }
    if (c.increment == 0.0f)
        EXPECT_EQ (f.output()[599], 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, UGPhasorHzIncrement,
                          ::testing::Values (HzCase { 0.0f, 0.0f }, HzCase { 441.0f, 0.01f }, HzCase { -441.0f, 0.01f },
                                             HzCase { 30000.0f, 0.5f }, HzCase { NAN, 0.0f }));

TEST (UGPhasorHz, StreamFrequencyFollowsEachSample)
{
    std::vector<float> freq (512, 441.0f);
    for (size_t i = 256; i < 512; ++i)
        freq[i] = 882.0f;
    UnitFixture f (kPhasorHz, { stream (freq) });
    f.runOneBlock (512);
    EXPECT_NEAR (f.output (1)[255], 0.01f, 1.0e-7f);
    EXPECT_NEAR (f.output (1)[256], 0.02f, 1.0e-7f);
    // The phase is put out before the increment is added, so the new step, in force at 256, shows
    // between 256 and 257. The phase is about 0.56 there, so no wrap disturbs the difference.
    EXPECT_NEAR (f.output (0)[257] - f.output (0)[256], 0.02f, 1.0e-5f);
}

//==============================================================================
struct TempoFixture
{
    UnitFixture f;
    explicit TempoFixture (float rate = 48000.0f) : f (kPhasorTempo, {}, rate) {}

    // Stamped with the samples run so far, so both events act at the start of the next run, before
    // any of its samples.
    void noteLength (int num, int den)
    {
        f.event (setInt (f.samplesRun(), T::SetSyncNumerator, num));
        f.event (setInt (f.samplesRun(), T::SetSyncDenominator, den));
    }
    UGPhasorTempo& unit() { return *f.unitAs<UGPhasorTempo>(); }
};

TEST (UGPhasorTempo, QuarterAt120BpmAlignsToTheSongPositionOnStart)
{
    TempoFixture t;
    t.f.engine().setTempo (120.0f);
    t.f.runOneBlock (256);
    // A quarter note at 120 BPM lasts half a second, 24000 samples at 48000 Hz. A quarter is the
    // length in force when none is set.
    EXPECT_DOUBLE_EQ (t.unit().getIncrement(), 1.0 / 24000.0);
    EXPECT_FLOAT_EQ (t.f.output (1)[0], (float) (1.0 / 24000.0));
    EXPECT_FLOAT_EQ (t.f.output (0)[0], 0.0f);

    // A position of 2.5 quarters is halfway through a cycle. The phase has only run to 256/24000,
    // about 0.011, so the start of the transport moves it to 0.5 on the first sample of the block.
    t.f.engine().setPpqPosition (2.5);
    t.f.engine().setTransport (true, false);
    t.f.runOneBlock (256);
    EXPECT_FLOAT_EQ (t.f.output (0)[256], 0.5f);
    EXPECT_FLOAT_EQ (t.f.output (0)[257], (float) (0.5 + 1.0 / 24000.0));
}

struct NoteCase
{
    int num, den;
    double ppq;        // position when the transport starts
    // This is 4 * num / den: 3/8 gives 1.5 and 1/12 gives a third.
    double cycleQn;    // quarter notes per cycle
};

class UGPhasorTempoNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P (UGPhasorTempoNotes, IncrementAndPhaseFollowTempoAndPosition)
{
    const auto c = GetParam();
    TempoFixture t;
    t.f.engine().setTempo (120.0f);
    t.noteLength (c.num, c.den);
    // A short run with the transport stopped. It applies the note length and leaves the phase at a
    // known place for the start that follows.
    t.f.runOneBlock (64);

    const double samplesPerQn = 48000.0 * 60.0 / 120.0;
    EXPECT_NEAR (t.unit().getIncrement(), 1.0 / (samplesPerQn * c.cycleQn), 1.0e-9);
    EXPECT_GT (t.unit().getIncrement(), 0.0);

    t.f.engine().setPpqPosition (c.ppq);
    t.f.engine().setTransport (true, false);
    t.f.runOneBlock (1000);
    // The fraction of a cycle at the start: 0.9 / (2/3) = 1.35 gives 0.35. fmod keeps the sign of
    // its first argument, so -1.5 gives -0.5, and a start before the song's beginning aims at 0.
    double target = std::fmod (c.ppq / c.cycleQn, 1.0);
    if (target < 0.0) target = 0.0;
    const double inc = t.unit().getIncrement();
    // when the start already lies within 1/32 of a cycle the phase keeps running instead
    const double before = t.f.output (0)[63] + inc;
    const double d = std::fabs (before - target);
    // The case at -1.5 takes the second way: its target is 0 and the phase is 64/24000, about
    // 0.003, so it runs on. The other cases are far enough off to jump.
    const double expected = d >= 0.03125 ? target : before;
    EXPECT_NEAR (t.f.output (0)[64], expected, 1.0e-6);
    // Checking the last sample as well shows that the phase runs freely after the jump. For 1/64
    // the step is 1/1500, so the phase has wrapped by then and the fmod is needed.
    EXPECT_NEAR (t.f.output (0)[64 + 999], std::fmod (expected + 999 * inc, 1.0), 1.0e-5);

    // a tempo change moves the increment at the next block
    t.f.engine().setTempo (90.0f);
    // At 90 BPM a quarter lasts 32000 samples.
    t.f.runOneBlock (16);
    EXPECT_NEAR (t.unit().getIncrement(), 1.0 / (48000.0 * 60.0 / 90.0 * c.cycleQn), 1.0e-9);
    EXPECT_EQ (t.f.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Cases, UGPhasorTempoNotes,
                          ::testing::Values (NoteCase { 1, 4, 2.5, 1.0 }, NoteCase { 1, 64, 1.03125, 1.0 / 16.0 },
                                             NoteCase { 1, 12, 1.5, 1.0 / 3.0 }, NoteCase { 1, 6, 0.9, 2.0 / 3.0 },
                                             NoteCase { 2, 1, 5.0, 8.0 }, NoteCase { 3, 8, 0.75, 1.5 },
                                             NoteCase { 1, 4, -1.5, 1.0 }));

TEST (UGPhasorTempo, QuarterNotesPerCycleIsFloatingPoint)
{
    // In whole numbers 4 * 1 / 64 would be 0, and a cycle of no length has no usable increment.
    EXPECT_FLOAT_EQ (UGPhasorTempo::quarterNotesPerCycle (1, 64), 0.0625f);
    EXPECT_FLOAT_EQ (UGPhasorTempo::quarterNotesPerCycle (1, 12), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (UGPhasorTempo::quarterNotesPerCycle (2, 1), 8.0f);
}

TEST (UGPhasorTempo, NoJumpWhenAlreadyWithinAThirtySecondOfACycle)
{
    TempoFixture t;
    // The phase has run about 0.011 of a cycle when the transport starts at position 0, and 1/32
    // is 0.03125. It goes on by one increment, so a small offset causes no audible jump.
    t.f.runOneBlock (256); // phase 256/24000 after this block
    const float before = t.f.output (0)[255];
    t.f.engine().setPpqPosition (0.0);
    t.f.engine().setTransport (true, false);
    t.f.runOneBlock (4);
    EXPECT_NEAR (t.f.output (0)[256], before + 1.0f / 24000.0f, 1.0e-6f);
}

TEST (UGPhasorTempo, SyncModeOneCorrectsDriftEveryBlockWhilePlaying)
{
    TempoFixture t;
    t.f.event (setInt (0, T::SetSyncMode, 1));
    t.f.engine().setTransport (true, false);
    t.f.engine().setPpqPosition (0.0);
    t.f.runOneBlock (256);
    // The transport is already running, so there is no start to align to and only sync mode 1 can
    // bring the phase, by now about 0.011, to the new position.
    t.f.engine().setPpqPosition (0.75); // host jumped
    t.f.runOneBlock (256);
    EXPECT_NEAR (t.f.output (0)[256], 0.75f, 1.0e-6f);
}

TEST (UGPhasorTempo, IgnoresNonPositiveLengths)
{
    TempoFixture t;
    // Both values are refused, so the quarter note stays in force and the increment is still
    // 1/24000.
    t.noteLength (0, -3);
    t.f.runOneBlock (8);
    EXPECT_DOUBLE_EQ (t.unit().getIncrement(), 1.0 / 24000.0);
}

//==============================================================================
TEST (UGPhasorTuned, PitchThroughTheTunerAndHardSync)
{
    // sync: a falling edge at sample 300 (the master wrapped to 0.05)
    std::vector<float> sync (1024);
    // The master rises from 0.5 to 0.799 and then stays at 0.05, so there is exactly one falling
    // edge and nothing after it disturbs the phase again.
    for (size_t i = 0; i < sync.size(); ++i)
        sync[i] = i < 300 ? 0.5f + (float) i * 0.001f : 0.05f;
    UnitFixture f (kPhasorTuned, { constant (0.0f), stream (sync) }, 44100.0f);
    f.runRandom (1024, 9);

    const float inc = Tuner_Standard().pitchToFrequency (0.0f) * (1.0f / 44100.0f);
    EXPECT_FLOAT_EQ (f.output (1)[0], inc);
    EXPECT_FLOAT_EQ (f.output (0)[0], 0.5f);
    // On the edge the phase takes the master's value in the same sample, and one sample later it
    // has moved on by its own increment.
    EXPECT_FLOAT_EQ (f.output (0)[300], 0.05f);
    EXPECT_NEAR (f.output (0)[301], 0.05f + inc, 1.0e-6f);
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (UGPhasorTuned, ResetRestartsAtHalf)
{
    UnitFixture f (kPhasorTuned, { constant (0.3f) });
    f.runOneBlock (100);
    f.unit()->reset();
    f.runOneBlock (1);
    // Output 0 holds the first sample after the reset, so the start value is put out before any
    // increment is added.
    EXPECT_FLOAT_EQ (f.output (0)[100], 0.5f);
}

//==============================================================================
struct ShapeCase
{
    int shape;
    float phase;
    float expected;
};

class UGLFOShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (UGLFOShapes, ValueAtPhase)
{
    const auto c = GetParam();
    // The last argument is the previous output. The smoothed shapes move only part of the way from
    // it, so from 0 shape 3 gives 0.2 and not 1 at phase 0.75, and shape 0 gives a quarter of its
    // ramp value.
    EXPECT_NEAR (UGLFO::shapeValue (c.shape, c.phase, 0.0f), c.expected, 1.0e-5f);

    // the same through a graph
    UnitFixture f (kLfo, { stream (std::vector<float> { c.phase }) });
    f.event (setInt (0, T::SetLfoShape, c.shape));
    f.runOneBlock (1);
    EXPECT_NEAR (f.output()[0], c.expected, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Cases, UGLFOShapes,
                          ::testing::Values (ShapeCase { 2, 0.0f, -1.0f }, ShapeCase { 2, 0.25f, 0.0f }, ShapeCase { 2, 0.5f, 1.0f },
                                             ShapeCase { 2, 0.75f, 0.0f }, ShapeCase { 1, 0.0f, 0.0f }, ShapeCase { 1, 0.25f, 1.0f },
                                             ShapeCase { 1, 0.5f, 0.0f }, ShapeCase { 1, 0.75f, -1.0f },
                                             ShapeCase { 1, 0.125f, 0.75f }, // the parabola, not sin (0.7071)
                                             ShapeCase { 0, 0.0f, -0.25f }, ShapeCase { 0, 1.0f, 0.25f },
                                             ShapeCase { 3, 0.25f, -0.2f }, ShapeCase { 3, 0.75f, 0.2f }));

TEST (UGLFO, SmoothedShapesGlideAndContinueFromTheLastOutput)
{
    UnitFixture f (kLfo, { stream (std::vector<float> { 0.75f }) });
    f.event (setInt (0, T::SetLfoShape, 3));
    f.event (setInt (10, T::SetLfoShape, 2));
    f.event (setInt (20, T::SetLfoShape, 0));
    f.runOneBlock (30);
    float y = 0.0f;
    for (int i = 0; i < 10; ++i)
    {
        // From 0 toward 1 by a fifth of what is left: 0.2, 0.36, 0.488 and so on.
        y = y + (1.0f - y) * 0.2f;
        EXPECT_FLOAT_EQ (f.output()[(size_t) i], y);
    }
    // The triangle does not glide, so it drops to its own value at once although the last output
    // was near 0.89.
    EXPECT_FLOAT_EQ (f.output()[10], 0.0f); // triangle at 0.75
    y = 0.0f;
    // Shape 0 goes on from the triangle's last output, 0. Its ramp is at 0.5 for a phase of 0.75,
    // and a quarter of the way there is 0.125.
    y = y + (2.0f * 0.75f - 1.0f - y) * 0.25f;
    EXPECT_FLOAT_EQ (f.output()[20], y);
}

// The smoothed shapes glide in groups of samples: within two or three ulps of the per-sample step.
TEST (UGLFO, SmoothedShapesFollowThePerSampleStep)
{
    std::vector<float> phases (5000);
    for (size_t i = 0; i < phases.size(); ++i)
        phases[i] = std::fmod ((float) i * 0.0123f, 1.0f);
    for (int shape : { 0, 3 })
    {
        UnitFixture f (kLfo, { stream (phases) });
        f.event (setInt (0, T::SetLfoShape, shape));
        f.runRandom ((int) phases.size(), 5);
        float y = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < phases.size(); ++i)
        {
            // The reference feeds back its own last value and not the unit's, so an error that
            // builds up in the unit shows in worst instead of being copied into the reference.
            y = UGLFO::shapeValue (shape, phases[i], y);
            worst = std::max (worst, std::fabs (f.output()[i] - y));
        }
        EXPECT_LE (worst, 3.0e-7f) << shape;
    }
}

TEST (UGLFO, UnconnectedPhaseIsZeroAndBadShapesAreIgnored)
{
    UnitFixture f (kLfo, {});
    f.event (setInt (0, T::SetLfoShape, 7));
    f.runOneBlock (64);
    // Shape 7 is refused and the triangle, the default, stays.
    EXPECT_EQ (f.unitAs<UGLFO>()->getShape(), 2);
    EXPECT_TRUE (f.flagsAt (0).zero);
    // A triangle at phase 0 would be -1, so with nothing connected the unit puts out silence and
    // does not evaluate the shape at 0.
    EXPECT_EQ (f.output()[0], 0.0f);
    EXPECT_FALSE (f.flagsAt (0).live);
}
} // namespace
