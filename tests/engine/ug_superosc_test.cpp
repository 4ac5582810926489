// UGSuperOsc: pitch, waveforms, pulse width, hard sync, limits, and aliasing against a naive wave.

#include "engine/module/mox_ug_superosc.h"
#include "engine/mox_tuner.h"
#include "engine/voice/mox_audiostream.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
// The type id that UnitFixture uses to create the oscillator.
constexpr int kOsc = 35;
constexpr double kPi = 3.14159265358979323846;

/** The pitch whose frequency is f Hz (pitch 0 is MIDI note 64, one unit spans 64 semitones). */
float pitchFor (double hz) { return (float) ((std::log2 (hz / 440.0) + 5.0 / 12.0) * 12.0 / 64.0); }
// Tests take the expected frequency from the tuner and not from the hertz given to pitchFor,
// because the pitch in between has been rounded to a float.
double tunedHz (float pitch) { return Tuner_Standard().pitchToFrequency (pitch); }

// The order of the inputs is pitch, sync, pulse width. Sync and width stay unconnected unless a
// test gives them.
std::vector<InputSpec> oscInputs (float pitch, InputSpec sync = unconnected(), InputSpec width = unconnected())
{
    return { constant (pitch), std::move (sync), std::move (width) };
}

/** Times of upward zero crossings, linearly interpolated. */
std::vector<double> upCrossings (const std::vector<float>& y, int from)
{
    std::vector<double> t;
    // The loop starts at 1 at the earliest because it reads the sample before n. A sample of
    // exactly zero counts as the end of a crossing and not as the start of one, so it is counted
    // once. From -0.25 to 0.75 the crossing lies 0.25 after sample n - 1.
    for (int n = std::max (from, 1); n < (int) y.size(); ++n)
        if (y[(size_t) n - 1] < 0.0f && y[(size_t) n] >= 0.0f)
            t.push_back (n - 1 + y[(size_t) n - 1] / (double) (y[(size_t) n - 1] - y[(size_t) n]));
    return t;
}

double meanOf (const std::vector<float>& y, int from, int to)
{
    // The end is exclusive and must be greater than the start, or the division fails.
    double s = 0.0;
    for (int n = from; n < to; ++n)
        s += y[(size_t) n];
    return s / (to - from);
}

/** Largest second difference after a start. */
double maxBend (const std::vector<float>& y, int from)
{
    // A straight line gives 0 whatever its slope, and a jump of height h between flat stretches
    // gives h. This separates abrupt edges from steep but smooth ones.
    double m = 0.0;
    for (int n = from + 1; n + 1 < (int) y.size(); ++n)
        m = std::max (m, (double) std::fabs (y[(size_t) n + 1] - 2.0f * y[(size_t) n] + y[(size_t) n - 1]));
    return m;
}

void fft (std::vector<std::complex<double>>& x)
{
    // An in-place radix-2 transform, so the length must be a power of two.
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j counts in bit-reversed order beside i. For n = 8, i = 1 meets j = 4 and the two are
        // swapped; at i = 4, j = 1 the test i < j stops them from being swapped back.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    // Each pass joins pairs of finished transforms of length len / 2 into one of length len, which
    // relies on the reordering above.
    for (size_t len = 2; len <= n; len <<= 1)
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto w = std::polar (1.0, -2.0 * kPi * (double) k / (double) len);
                const auto a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
}

/** Power outside the harmonics of f (cycles per sample) relative to the power on them, in dB. */
double aliasingDb (const std::vector<float>& y, double f)
{
    const size_t n = y.size();
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The window keeps a harmonic that falls between two bins from spreading over the
        // spectrum, where it would be counted as aliasing.
        const double u = 2.0 * kPi * (double) i / (double) n; // 4-term Blackman-Harris
        const double w = 0.35875 - 0.48829 * std::cos (u) + 0.14128 * std::cos (2 * u) - 0.01168 * std::cos (3 * u);
        x[i] = y[i] * w;
    }
    fft (x);
    double harmonic = 0.0, alias = 0.0;
    // The first 8 bins are left out, so a constant offset widened by the window counts on neither
    // side.
    for (size_t k = 8; k < n / 2; ++k)
    {
        // A bin within 8 bins of a multiple of f belongs to that harmonic. With f = 0.1 and n =
        // 8192 the first harmonic lies at bin 819.2 and takes bins 812 to 827; what lies between
        // such bands is aliasing.
        const double fk = (double) k / (double) n;
        const double nearest = std::round (fk / f) * f;
        const double p = std::norm (x[k]);
        (std::fabs (fk - nearest) * (double) n <= 8.0 ? harmonic : alias) += p;
    }
    return 10.0 * std::log10 (alias / harmonic);
}

const char* modeName (int mode)
{
    switch (mode)
    {
        case 0: return "saw";
        case 1: return "pulse";
        case 2: return "triangle";
        // Any other number is named sine, as the oscillator also plays the sine for modes outside
        // 0 to 2.
        default: return "sine";
    }
}
} // namespace

TEST (UGSuperOsc, FourWavesAtKnownPitches)
{
    struct Case { int mode; double hz; double peakMin, peakMax; };
    // band-limited jumps overshoot by about 22 % of their height; corners and the sine do not
    const Case cases[] = { { 0, 441.0, 1.25, 1.48 }, { 1, 441.0, 1.25, 1.48 }, { 2, 441.0, 0.98, 1.01 }, { 3, 441.0, 0.99998, 1.00002 },
                           { 0, 3100.0, 1.2, 1.5 },  { 1, 3100.0, 1.2, 1.5 },  { 2, 3100.0, 0.9, 1.01 },  { 3, 3100.0, 0.99998, 1.00002 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (modeName (c.mode)) + " at " + std::to_string (c.hz) + " Hz");
        const float pitch = pitchFor (c.hz);
        // A width of 0.5 makes the pulse symmetric, so the same zero mean can be expected of all
        // four waves.
        UnitFixture f (kOsc, oscInputs (pitch, unconnected(), constant (0.5f)));
        f.event (setInt (0, T::SetOscMode, c.mode));
        f.run (8192, { 256 });
        EXPECT_EQ (f.allocations(), 0u);
        const auto& y = f.output();

        const double expectedHz = tunedHz (pitch);
        EXPECT_NEAR (f.unitAs<UGSuperOsc>()->getIncrement(), expectedHz / 44100.0, 1.0e-7);
        const auto t = upCrossings (y, 256);
        ASSERT_GT (t.size(), 20u);
        // There is one period fewer than there are crossings. Measuring from the first to the last
        // spreads the error of a single crossing over the whole run.
        const double measuredHz = 44100.0 * (double) (t.size() - 1) / (t.back() - t.front());
        EXPECT_NEAR (measuredHz / expectedHz, 1.0, 1.0e-4);

        // The mean is taken over whole periods, because a partial period would add an offset of
        // its own.
        const int from = (int) std::ceil (t.front()), to = (int) std::ceil (t.back());
        EXPECT_NEAR (meanOf (y, from, to), 0.0, 0.005);
        float peak = 0.0f;
        for (int n = 256; n < (int) y.size(); ++n)
            peak = std::max (peak, std::fabs (y[(size_t) n]));
        EXPECT_GE (peak, c.peakMin);
        EXPECT_LE (peak, c.peakMax);

        // output 1 marks each wrap with the time since it, in [1e-20, 1)
        int marks = 0;
        for (float m : f.output (1))
            if (m != 0.0f)
            {
                ++marks;
                EXPECT_GE (m, 1.0e-20f);
                EXPECT_LT (m, 1.0f);
            }
        // At 441 Hz about 81.9 wraps fit into 8192 samples; the tolerance covers the partial
        // periods at both ends.
        EXPECT_NEAR (marks, 8192.0 * expectedHz / 44100.0, 1.5);
    }
}

TEST (UGSuperOsc, NewSawtoothStartsAtZeroFallingAndWrapsAfterHalfAPeriod)
{
    const float pitch = pitchFor (441.0);
    UnitFixture f (kOsc, oscInputs (pitch));
    f.runOneBlock (256);
    const auto& y = f.output();
    const double inc = f.unitAs<UGSuperOsc>()->getIncrement();
    ASSERT_NEAR (inc, 0.01, 1.0e-4);
    for (int n = 0; n < 4; ++n)
        EXPECT_LT (std::fabs (y[(size_t) n]), 0.01f) << n; // the start correction only
    // The wave follows 1 - 2 * phase, so between jumps it falls by 2 * inc, about 0.02 per sample.
    // The range ends before the first wrap at around sample 50.
    for (int n = 10; n < 45; ++n)
        EXPECT_NEAR (y[(size_t) n + 1] - y[(size_t) n], -2.0 * inc, 1.0e-3) << n;
    // The phase starts at 0.5, where the saw is zero, and that point appears on output 0 four
    // samples late.
    EXPECT_NEAR (y[4], 0.0, 0.01);

    // The value -1 remains if no mark is found, which makes the check below fail.
    int firstWrap = -1;
    for (int n = 0; n < 256 && firstWrap < 0; ++n)
        if (f.output (1)[(size_t) n] != 0.0f)
            firstWrap = n;
    EXPECT_NEAR (firstWrap, 0.5 / inc, 1.5);
}

TEST (UGSuperOsc, IncrementIsLimitedAndIgnoresUndefinedPitches)
{
    struct Case { float pitch; float increment; };
    // 22100 / 44100 is about 0.501, just over the limit, so it tests the edge of the cap; the
    // pitch of -10 falls below the smallest increment.
    for (const Case c : { Case { pitchFor (22100.0), 0.5f }, Case { pitchFor (40000.0), 0.5f }, Case { -10.0f, 0.00001f } })
    {
        UnitFixture f (kOsc, oscInputs (c.pitch));
        f.runOneBlock (64);
        EXPECT_EQ (f.unitAs<UGSuperOsc>()->getIncrement(), c.increment) << c.pitch;
    }
    // unconnected pitch reads 0.0: the tuner's frequency for pitch 0
    UnitFixture f (kOsc);
    f.runOneBlock (16);
    EXPECT_NEAR (f.unitAs<UGSuperOsc>()->getIncrement(), tunedHz (0.0f) / 44100.0, 1.0e-7);

    // a pitch that is not a number leaves the increment as it was
    UnitFixture g (kOsc, oscInputs (pitchFor (1000.0)));
    // The pitch turns into NaN at sample 100, after a valid pitch has set the increment that must
    // be kept.
    g.driveAt (100, 0, Drive::Static, NAN);
    g.runOneBlock (256);
    EXPECT_NEAR (g.unitAs<UGSuperOsc>()->getIncrement(), tunedHz (pitchFor (1000.0)) / 44100.0, 1.0e-7);
    for (float v : g.output())
        ASSERT_TRUE (std::isfinite (v));
}

TEST (UGSuperOsc, RateChangeForcesANewIncrement)
{
    UnitFixture f (kOsc, oscInputs (pitchFor (1000.0)));
    f.runOneBlock (64);
    const float before = f.unitAs<UGSuperOsc>()->getIncrement();
    // The pitch input stays the same, so an increment that is renewed on pitch changes alone would
    // remain at the old rate. The new one is smaller by 44100 / 48000.
    f.engine().setSampleRate (48000.0f);
    f.runOneBlock (64);
    EXPECT_NEAR (f.unitAs<UGSuperOsc>()->getIncrement(), before * 44100.0f / 48000.0f, 1.0e-7);
}

TEST (UGSuperOsc, ModesOutsideZeroToTwoSelectTheSine)
{
    std::vector<float> reference;
    // Mode 3 comes first because its output becomes the reference for the other two.
    for (int mode : { 3, 7, -1 })
    {
        UnitFixture f (kOsc, oscInputs (pitchFor (700.0)));
        f.event (setInt (0, T::SetOscMode, mode));
        f.runOneBlock (512);
        // The mode is stored as given and not limited; 7 and -1 read back unchanged.
        EXPECT_EQ (f.unitAs<UGSuperOsc>()->getMode(), mode);
        if (reference.empty())
            reference = f.output();
        else
            EXPECT_TRUE (sameBits (reference, f.output())) << mode;
    }
    // the sine has no delay: sin (2 pi n inc) from the first sample
    const double inc = tunedHz (pitchFor (700.0)) / 44100.0;
    for (int n = 0; n < 512; ++n)
        ASSERT_NEAR (reference[(size_t) n], std::sin (2.0 * kPi * inc * n), 1.0e-4) << n;
}

TEST (UGSuperOsc, SampleKernelsMatchBlockKernels)
{
    // a unit driven sample by sample as inside a feedback run, against one driven in blocks
    for (int mode : { 0, 2, 3 })
    {
        AudioStream e;
        e.setSampleRate (44100.0f);
        // Both units are given the engine's address in init and are declared after it, so they are
        // destroyed before it.
        UGSuperOsc blocks, samples;
        ASSERT_TRUE (blocks.init (&e, kChainMain, 1));
        ASSERT_TRUE (samples.init (&e, kChainMain, 2));
        // This must be set before prepare, so that the unit is already in a feedback run when the
        // sub-block is prepared.
        samples.inFeedbackRun = true;
        EngineEvent ev;
        ev.type = T::SetOscMode;
        ev.intValue = mode;
        blocks.handleEvent (ev, *e.getChain (kChainMain));
        samples.handleEvent (ev, *e.getChain (kChainMain));

        for (int block = 0; block < 4; ++block)
        {
            // Each round opens the sub-block, prepares, then renders. Four rounds check that the
            // state carried between blocks also agrees.
            blocks.outputs.beginSubBlock();
            samples.outputs.beginSubBlock();
            blocks.prepare();
            samples.prepare();
            blocks.process (256);
            for (int n = 0; n < 256; ++n)
                samples.tick();
            // Equality is exact: a unit may move into a feedback loop without its sound changing,
            // so an edit to one kernel must be repeated in the other.
            for (int n = 0; n < 256; ++n)
                ASSERT_EQ (blocks.outputs[0].buffer[n], samples.outputs[0].buffer[n]) << modeName (mode) << " " << block << ":" << n;
        }
    }
}

TEST (UGSuperOsc, PulseWidthSetsTheDutyCycle)
{
    const float pitch = pitchFor (441.0);
    const double inc = tunedHz (pitch) / 44100.0;
    struct Case { float width; double duty; };
    // outside [inc, 1 - inc] the width is mirrored back: 0 gives 2 inc, 1 gives 1 - 2 inc, 1.3 gives 0.7 - 2 inc
    for (const Case c : { Case { 0.25f, 0.25 }, Case { 0.5f, 0.5 }, Case { 0.75f, 0.75 }, Case { 0.0f, 2 * inc },
                          Case { 1.0f, 1 - 2 * inc }, Case { 1.3f, 0.7 - 2 * inc }, Case { -0.2f, 0.2 + 2 * inc } })
    {
        // For the width 1.3 and an increment of 0.01 the upper limit is 0.99, and mirroring gives
        // 2 * 0.99 - 1.3 = 0.68.
        UnitFixture f (kOsc, oscInputs (pitch, unconnected(), constant (c.width)));
        f.event (setInt (0, T::SetOscMode, 1));
        f.runOneBlock (4096);
        const auto& marks = f.output (1);
        std::vector<int> wraps;
        // The wrap marks on output 1 give the period borders directly, without searching the pulse
        // for edges.
        for (int n = 0; n < 4096; ++n)
            if (marks[(size_t) n] != 0.0f)
                wraps.push_back (n);
        ASSERT_GT (wraps.size(), 10u);
        // whole periods, 4 samples late on output 0
        const double dc = meanOf (f.output(), wraps[1] + 4, wraps.back() + 4);
        // The pulse is +1 for the duty part and -1 for the rest, so a duty of 0.25 averages to
        // -0.5.
        EXPECT_NEAR (dc, 2.0 * c.duty - 1.0, 0.01) << c.width;
    }
}

TEST (UGSuperOsc, PulseWidthSweepHasNoClicks)
{
    // A click is a jump without its band-limiting correction: a second difference near the jump
    // height (4 for a naive edge of this wave). Band-limited edges bend over several samples; the
    // bound is the largest bend of steady pulses over the range of widths.
    const float pitch = pitchFor (441.0);
    double steadyBend = 0.0;
    // The widths run from near 0 to near 1, so the steady bound also includes very narrow pulses,
    // whose two edges overlap.
    for (float w = 0.01f; w < 1.0f; w += 0.02f)
    {
        UnitFixture f (kOsc, oscInputs (pitch, unconnected(), constant (w)));
        f.event (setInt (0, T::SetOscMode, 1));
        f.runOneBlock (1024);
        steadyBend = std::max (steadyBend, maxBend (f.output(), 8));
    }
    // This guards the measure itself: if steady pulses already bent this much, the sweep check
    // below would prove little.
    EXPECT_LT (steadyBend, 2.0);

    const int n = 8192;
    for (float to : { 0.95f, 1.6f }) // on through the mirrored range
    {
        // The step brings the width from 0.05 to the target over the whole run. With 1.6 as target
        // the width passes the upper limit near 0.99 and is mirrored back down to about 0.38.
        UnitFixture f (kOsc, oscInputs (pitch, unconnected(), ramp (0.05f, (to - 0.05f) / n, n)));
        f.event (setInt (0, T::SetOscMode, 1));
        f.run (n, { 256 });
        EXPECT_EQ (f.allocations(), 0u);
        // edges meet at sub-sample alignments the steady grid does not hit: some margin, far below 4
        EXPECT_LE (maxBend (f.output(), 8), steadyBend * 1.15) << to;
        float peak = 0.0f;
        for (float v : f.output())
            peak = std::max (peak, std::fabs (v));
        EXPECT_LT (peak, 1.6f) << to;
    }
}

TEST (UGSuperOsc, HardSyncRestartsThePhaseAtEachMark)
{
    // marks every 100 samples, half a sample after the wrap
    std::vector<float> marks (1000, 0.0f);
    // The marks come every 100 samples and the stream of 1000 repeats without a gap in that rhythm
    // over the 3000 samples rendered. In float, 0.5 + 1.0e-20 is exactly 0.5.
    for (size_t n = 50; n < marks.size(); n += 100)
        marks[n] = 0.5f + 1.0e-20f;

    for (int mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (modeName (mode));
        // At 1234 Hz a period is about 35.7 samples, which does not divide 100, so a repeat after
        // 100 samples can come from the sync alone.
        const float pitch = pitchFor (1234.0);
        UnitFixture f (kOsc, oscInputs (pitch, stream (marks, false), constant (0.3f)));
        f.event (setInt (0, T::SetOscMode, mode));
        f.run (3000, { 256 });
        EXPECT_EQ (f.allocations(), 0u);
        const auto& y = f.output();
        // synced: the wave repeats with the period of the marks
        double worst = 0.0;
        // The first 300 samples are skipped so that the start of the wave does not enter the
        // comparison.
        for (int n = 300; n + 100 < 3000; ++n)
            worst = std::max (worst, (double) std::fabs (y[(size_t) n] - y[(size_t) n + 100]));
        EXPECT_LT (worst, 2.0e-3);
        // the marks pass to output 1
        for (int n = 50; n < 3000; n += 100)
            EXPECT_EQ (f.output (1)[(size_t) n], 0.5f + 1.0e-20f);
    }

    // with input 1 static, no sync happens whatever its value
    UnitFixture free (kOsc, oscInputs (pitchFor (1234.0)));
    // The constant 0.5 would be a valid mark in a stream; as a static input it must leave the
    // output identical to an unconnected one.
    UnitFixture fixed (kOsc, oscInputs (pitchFor (1234.0), constant (0.5f)));
    free.runOneBlock (1000);
    fixed.runOneBlock (1000);
    EXPECT_TRUE (sameBits (free.output(), fixed.output()));
}

TEST (UGSuperOsc, SineSyncSetsThePhaseFromTheMark)
{
    const float pitch = pitchFor (1000.0);
    const double inc = tunedHz (pitch) / 44100.0;
    std::vector<float> marks (512, 0.0f);
    // The tiny value keeps the mark different from 0, which means no sync.
    marks[100] = 1.0e-20f;          // sync at the sample itself
    marks[300] = 0.25f + 1.0e-20f; // a quarter sample earlier
    UnitFixture f (kOsc, oscInputs (pitch, stream (marks, false)));
    f.event (setInt (0, T::SetOscMode, 3));
    f.runOneBlock (512);
    // The restart shows one sample after the mark: sample 101 has phase 0 and sample 102 has one
    // increment.
    EXPECT_NEAR (f.output()[101], 0.0, 1.0e-4);
    EXPECT_NEAR (f.output()[102], std::sin (2 * kPi * inc), 1.0e-4);
    // The mark at 300 says the wrap was a quarter sample earlier, so the phase has already
    // advanced by 0.25 * inc.
    EXPECT_NEAR (f.output()[301], std::sin (2 * kPi * 0.25 * inc), 1.0e-4);
}

TEST (UGSuperOsc, OutOfRangeInputsStayFinite)
{
    // at increment 0.5 the width range is the single point 0.5
    for (float width : { 0.3f, 0.5f, 2.0f, -7.0f, 1.0e30f, NAN })
    {
        UnitFixture f (kOsc, oscInputs (pitchFor (30000.0), unconnected(), constant (width)));
        f.event (setInt (0, T::SetOscMode, 1));
        f.runOneBlock (512);
        // Confirms that the pitch really reaches the limit; otherwise the widths would be mirrored
        // within a wider range and the single-point case would go untested.
        ASSERT_EQ (f.unitAs<UGSuperOsc>()->getIncrement(), 0.5f);
        for (float v : f.output())
            ASSERT_TRUE (std::isfinite (v)) << width;
    }

    // huge sync marks restart within one sample and the wave runs on normally afterwards
    for (int mode : { 0, 1, 2, 3 })
    {
        std::vector<float> marks (2048, 0.0f);
        // Taken as a real time since the wrap, these values would push the phase far out of range
        // or make it infinite, and it would not return below 1.
        marks[100] = 1.0e30f;
        marks[200] = INFINITY;
        marks[300] = 5.0f;
        marks[400] = -3.0f; // not a mark
        UnitFixture f (kOsc, oscInputs (pitchFor (441.0), stream (marks, false), constant (0.5f)));
        f.event (setInt (0, T::SetOscMode, mode));
        f.runOneBlock (2048);
        EXPECT_LT (f.unitAs<UGSuperOsc>()->getPhase(), 1.0f) << mode;
        for (float v : f.output())
            ASSERT_TRUE (std::isfinite (v) && std::fabs (v) < 1.6f) << mode;
        int wraps = 0;
        // Counting starts after the last odd mark. The remaining 1548 samples at 0.01 cycles each
        // hold about 15.5 wraps, which shows that the normal period is back.
        for (int n = 500; n < 2048; ++n)
            wraps += f.output (1)[(size_t) n] != 0.0f ? 1 : 0;
        EXPECT_NEAR (wraps, 1548 * 0.01, 1.5) << mode;
    }
}

TEST (UGSuperOsc, UnsetSampleRateUsesADefault)
{
    // The last argument sets the sample rate to 0; the expected increment shows that the unit then
    // works as at 44100 Hz.
    UnitFixture f (kOsc, oscInputs (pitchFor (441.0)), 0.0f);
    f.runOneBlock (256);
    EXPECT_NEAR (f.unitAs<UGSuperOsc>()->getIncrement(), tunedHz (pitchFor (441.0)) / 44100.0, 1.0e-7);
    for (float v : f.output())
        ASSERT_TRUE (std::isfinite (v));
}

TEST (UGSuperOsc, BandLimitedSawtoothAliasesFarLessThanANaiveOne)
{
    const float pitch = pitchFor (5000.0);
    // Dropping 512 samples removes the start of the wave and leaves 8192, a power of two as the
    // transform requires.
    const int n = 8192, skip = 512;
    UnitFixture f (kOsc, oscInputs (pitch));
    f.run (n + skip, { 256 });
    EXPECT_EQ (f.allocations(), 0u);
    const double inc = f.unitAs<UGSuperOsc>()->getIncrement();

    std::vector<float> bandLimited (f.output().begin() + skip, f.output().end());
    std::vector<float> naive ((size_t) n);
    float phase = 0.37f;
    for (auto& v : naive)
    {
        // The same saw formula without any correction at the jump. At 5000 Hz its fifth harmonic,
        // 25000 Hz, folds back to 19100 Hz, away from any true harmonic.
        v = 1.0f - 2.0f * phase;
        phase += (float) inc;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    const double blep = aliasingDb (bandLimited, inc);
    const double plain = aliasingDb (naive, inc);
    std::printf ("sawtooth at %.1f Hz: aliasing %.1f dB (naive %.1f dB)\n", inc * 44100.0, blep, plain);
    // A gap of 40 dB means the aliasing power is at most a ten-thousandth of the naive wave's,
    // each relative to its harmonics. The second limit is absolute, so a poor naive result alone
    // cannot make the test pass.
    EXPECT_LT (blep, plain - 40.0);
    EXPECT_LT (blep, -70.0);
}
