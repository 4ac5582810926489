// Pitch shifter: plain delay, transposition accuracy, rate limits, grain starts, mode 1 filters.

#include "processor/dsp/GrainReadsAvx.h"
#include "processor/dsp/ShiftModule.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/simd_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace dsptest;

namespace
{
constexpr int kIn = 1, kInRight = 2, kDelay = 3, kPitch = 4, kFb = 5, kMod = 6, kShift = 10, kTapL = 11, kTapR = 12;

struct ShiftRig
{
    float rate;
    Rig rig;
    std::vector<float> signal;
    ShiftModule* shift = nullptr;
    Tap* left = nullptr;
    Tap* right = nullptr;

    ShiftRig (float sr, std::vector<float> x, float delayMs, float pitch, float feedback, int mode,
              int maxDelayMs = 4210)
        : rate (sr), rig (sr), signal (std::move (x))
    {
        rig.feed (kIn).play (&signal);
        rig.feed (kDelay).hold (delayMs);
        rig.feed (kPitch).hold (pitch);
        rig.feed (kFb).hold (feedback);
        rig.e.createModule (ProductModuleType::ShiftModule, kChainMain, kShift);
        const int args[2] = { 0, maxDelayMs };
        rig.e.configureModule (kChainMain, kShift, args);
        rig.e.setSampleRate (sr * 2.0f); // a rate change sizes the lines
        rig.e.setSampleRate (sr);
        shift = static_cast<ShiftModule*> (rig.e.getModule (kChainMain, kShift));
        rig.connect (kIn, 0, kShift, 0);
        rig.connect (kIn, 0, kShift, 1);
        rig.connect (kDelay, 0, kShift, 2);
        rig.connect (kPitch, 0, kShift, 3);
        rig.connect (kFb, 0, kShift, 4);
        rig.send (kShift, ProductEventType::SetShiftMode, 0.0f, mode);
        left = &rig.tap (kTapL, kShift, 0, signal.size());
        right = &rig.tap (kTapR, kShift, 1, signal.size());
    }

    void run (int block = 256) { rig.run ((int) signal.size(), block); }
};

/** Largest |y[i] - x delayed by d samples| over [from, to), x read with linear interpolation. */
double delayError (const std::vector<float>& y, const std::vector<float>& x, double d, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double p = (double) i - d;
        const size_t k = (size_t) p;
        const double t = p - (double) k;
        const double ref = x[k] * (1.0 - t) + x[k + 1] * t;
        worst = std::max (worst, std::fabs ((double) y[i] - ref));
    }
    return worst;
}
} // namespace

TEST (ShiftModule, UntransposedModeZeroIsAPlainDelay)
{
    // The grains read one sample after they start, so the delay is one sample longer.
    struct Case { float delayMs; double expectMs; };
    const Case cases[] = { { 10.0f, 10.0 }, { 2.0f, 5.0 }, { 0.0f, 5.0 }, { 123.4f, 123.4 } };
    for (const auto& c : cases)
    {
        const double d = c.expectMs * 44.1 + 1.0;

        // equal grains: their fades add up to a steady gain of one
        ShiftRig s (44100.0f, sine (150.0, 44100.0, 44100), c.delayMs, 0.0f, 0.0f, 0);
        s.rig.send (kShift, ProductEventType::SetGrainRange, 0.0f);
        s.run();
        EXPECT_LT (delayError (s.left->data, s.signal, d, 8000, 44000), 0.01) << c.delayMs;
        EXPECT_LT (delayError (s.right->data, s.signal, d, 8000, 44000), 0.01) << c.delayMs;

        // random grain lengths: each fade-in is as long as the fade-out it overlaps, so the
        // gains still add up to one
        ShiftRig r (44100.0f, sine (150.0, 44100.0, 44100), c.delayMs, 0.0f, 0.0f, 0);
        r.run();
        EXPECT_LT (delayError (r.left->data, r.signal, d, 8000, 44000), 0.01) << c.delayMs;
    }
}

TEST (ShiftModule, TranspositionWithinOneCent)
{
    struct Case { float cents; double ratio; int mode; float rate; };
    const Case cases[] = {
        { 700.0f, std::pow (2.0, 7.0 / 12.0), 0, 44100.0f },
        { 1200.0f, 2.0, 0, 44100.0f },
        { 700.0f, std::pow (2.0, 7.0 / 12.0), 1, 44100.0f },
        { 1200.0f, 2.0, 1, 48000.0f },
        { 700.0f, std::pow (2.0, 7.0 / 12.0), 2, 48000.0f },
        { 1200.0f, 2.0, 2, 96000.0f },
        { -700.0f, std::pow (2.0, -7.0 / 12.0), 0, 44100.0f },
        // beyond an octave the read rate stops at 2 and 0.5
        { 1900.0f, 2.0, 0, 44100.0f },
        { 5000.0f, 2.0, 2, 44100.0f },
        { -1900.0f, 0.5, 0, 44100.0f },
        { -3000.0f, 0.5, 1, 44100.0f },
    };
    for (const auto& c : cases)
    {
        const double f = 220.0;
        ShiftRig s (c.rate, sine (f, c.rate, (int) c.rate), 20.0f, c.cents, 0.0f, c.mode);
        if (c.cents < 0.0f) // long grains: fewer crossfades among the slower periods
            s.rig.send (kShift, ProductEventType::SetGrainSize, 100.0f);
        s.run();
        const double period = medianPeriod (s.left->data, (size_t) c.rate / 5, s.left->data.size());
        ASSERT_GT (period, 0.0);
        EXPECT_NEAR (cents (c.rate / period, f * c.ratio), 0.0, 1.0)
            << c.cents << " cents, mode " << c.mode << " at " << c.rate;
    }
}

TEST (ShiftModule, SameGrainSequenceOnEveryRun)
{
    // the grain jitter comes from a generator seeded by the module's place, not the clock
    std::vector<float> first;
    for (int run = 0; run < 2; ++run)
    {
        ShiftRig s (44100.0f, sine (440.0, 44100.0, 22050), 30.0f, 700.0f, 0.3f, 0);
        s.run();
        if (run == 0)
            first = s.left->data;
        else
            EXPECT_EQ (s.left->data, first);
    }
}

/** How many samples of two equally long outputs differ in their bits. */
static size_t countDiffering (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing;
}

/** sin (i step) over n samples: a slowly moving control run. */
static std::vector<float> slowSine (int n, double step)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (i * step);
    return x;
}

/** A delay run of centre ms, moving by +-depth of it along slowSine. */
static std::vector<float> wobble (int n, float centre, float depth, double step)
{
    auto x = slowSine (n, step);
    for (auto& v : x)
        v = centre * (1.0f + depth * v);
    return x;
}

TEST (ShiftModule, OutputAfterAResetDoesNotDependOnEarlierInput)
{
    // The same noise after a reset gives the same samples, whatever the module processed
    // before: other noise in one, silence in the other. Falling grains align with a grain that
    // reads ahead of where they start. The lines are cleared over many blocks after the reset:
    // a long delay reads the old samples' place meanwhile.
    struct Case { float pitch, delayMs; };
    for (const Case c : { Case { -700.0f, 20.0f }, Case { -1200.0f, 20.0f }, Case { 700.0f, 20.0f }, Case { -500.0f, 3000.0f },
                          Case { 0.0f, 900.0f } })
    {
        const float pitch = c.pitch;
        // before the reset: five seconds, so that the 4210 ms lines are written all over
        const int before = 5 * 44100, after = 44100;
        std::vector<std::vector<float>> outputs;
        for (const bool noisy : { true, false })
        {
            std::vector<float> x ((size_t) (before + after), 0.0f);
            uint32_t seed = 12345;
            for (int i = 0; i < before + after; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                if (noisy || i >= before)
                    x[(size_t) i] = (float) (seed >> 8) / 16777216.0f - 0.5f;
            }
            ShiftRig s (44100.0f, x, c.delayMs, pitch, 0.3f, 0);
            s.rig.run (before, 441);
            s.shift->reset();
            s.rig.run (after, 441);
            outputs.emplace_back (s.left->data.begin() + before, s.left->data.end());
        }
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        EXPECT_EQ (countDiffering (outputs[0], outputs[1]), 0u) << pitch << " cents, " << c.delayMs << " ms";
    }
}

/** Plays a delay-time run into the rig's delay input and a pitch modulation of the given depth. */
static void moveDelayAndPitch (ShiftRig& s, const std::vector<float>& delays, const std::vector<float>& modulation,
                               float depthCents)
{
    static_cast<Feed*> (s.rig.e.getModule (kChainMain, kDelay))->play (&delays);
    s.rig.feed (kMod).play (&modulation);
    s.rig.connect (kMod, 0, kShift, 5);
    s.rig.send (kShift, ProductEventType::SetPitchModOn, 0.0f, 1);
    s.rig.send (kShift, ProductEventType::SetPitchModDepth, depthCents);
}

TEST (ShiftModule, BlockSizesGiveTheSameSamples)
{
    // Runs of samples and single samples are two forms of the same arithmetic: one-sample blocks
    // take the single samples. Short and moving delays make the echo reads meet the samples a
    // run writes.
    struct Case { int mode; float pitch; float delayMs; bool moving; };
    const Case cases[] = { { 0, 700.0f, 1.0f, false }, { 1, 700.0f, 3.0f, true }, { 2, -500.0f, 1.0f, true },
                           { 0, -500.0f, 30.0f, true }, { 1, -300.0f, 0.0f, false }, { 2, 1200.0f, 20.0f, false } };
    const int n = 11025;
    const auto modulation = slowSine (n, 0.0011);
    for (const auto& c : cases)
    {
        auto delays = wobble (n, c.delayMs, c.moving ? 0.8f : 0.0f, 0.0007);
        std::vector<float> first;
        for (const int block : { 1, 256, 333, 64 })
        {
            ShiftRig s (44100.0f, sine (300.0, 44100.0, n), c.delayMs, c.pitch, 0.6f, c.mode);
            moveDelayAndPitch (s, delays, modulation, 30.0f);
            s.run (block);
            if (block == 1)
                first = s.left->data;
            else
            {
                ASSERT_EQ (s.left->data.size(), first.size());
                EXPECT_EQ (countDiffering (s.left->data, first), 0u) << "mode " << c.mode << ", " << c.pitch << " cents, blocks of " << block;
            }
        }
    }
}

TEST (ShiftModule, BlockSizesGiveTheSameSamplesAcrossTheLineEnds)
{
    // A short line: the write position wraps many times, so runs stop at the line's end, grains
    // read across it or a lap behind, and echo reads wrap; mode changes fall between blocks.
    struct Case { float pitch; float delayMs; bool moving; int maxDelayMs; };
    const Case cases[] = { { 700.0f, 1.0f, true, 40 },    { -500.0f, 38.0f, false, 40 },
                           { 1200.0f, 20.0f, true, 25 },  { -1900.0f, 60.0f, true, 40 },
                           { 300.0f, 24.5f, false, 25 } };
    const int modes[] = { 0, 1, 2, 0, 2, 1 };
    const int n = 8820, segment = 1470;
    const auto modulation = slowSine (n, 0.0013);
    for (const auto& c : cases)
    {
        auto delays = wobble (n, c.delayMs, c.moving ? 0.5f : 0.0f, 0.0009);
        std::vector<float> first;
        for (const int block : { 1, 256, 333, 7 })
        {
            ShiftRig s (44100.0f, sine (300.0, 44100.0, n), c.delayMs, c.pitch, 0.6f, 0, c.maxDelayMs);
            moveDelayAndPitch (s, delays, modulation, 40.0f);
            s.rig.send (kShift, ProductEventType::SetGrainSize, 12.0f);
            for (int done = 0, k = 0; done < n; done += segment, ++k)
            {
                s.rig.send (kShift, ProductEventType::SetShiftMode, 0.0f, modes[k % 6]);
                s.rig.run (std::min (segment, n - done), block);
            }
            if (block == 1)
                first = s.left->data;
            else
            {
                ASSERT_EQ (s.left->data.size(), first.size());
                EXPECT_EQ (countDiffering (s.left->data, first), 0u) << c.pitch << " cents, " << c.delayMs << " ms in " << c.maxDelayMs
                                          << " ms, blocks of " << block;
            }
        }
    }
}

TEST (ShiftModule, BlockSizesGiveTheSameSamplesWhileOldSamplesLingerAfterAReset)
{
    // Lines written all over, then a reset: grains a lap behind read the old samples, as zero,
    // until the clearing from the top passes them. Runs move such grains on without reading;
    // single samples read them masked. Both must give the same samples, and none of the old.
    struct Case { int mode; float pitch; float delayMs; bool moving; };
    const Case cases[] = { { 0, 700.0f, 3000.0f, false }, { 1, -500.0f, 2000.0f, true },
                           { 2, 1200.0f, 3000.0f, true }, { 0, -1200.0f, 900.0f, false } };
    // after the reset, long enough for the tone to come through every delay
    const int before = 4 * 44100 + 22050, after = 4 * 44100;
    const auto modulation = slowSine (before + after, 0.0011);
    for (const auto& c : cases)
    {
        std::vector<float> x ((size_t) (before + after), 0.0f);
        uint32_t seed = 777;
        for (int i = 0; i < before; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            x[(size_t) i] = (float) (seed >> 8) / 16777216.0f - 0.5f;
        }
        const auto tone = sine (300.0, 44100.0, after);
        std::copy (tone.begin(), tone.end(), x.begin() + before);
        const auto delays = wobble (before + after, c.delayMs, c.moving ? 0.8f : 0.0f, 0.0007);
        std::vector<float> first;
        for (const int block : { 1, 256, 333, 64 })
        {
            ShiftRig s (44100.0f, x, c.delayMs, c.pitch, 0.4f, c.mode);
            moveDelayAndPitch (s, delays, modulation, 30.0f);
            s.rig.run (before, 441);
            s.shift->reset();
            ASSERT_TRUE (s.shift->isClearing());
            s.rig.run (after, block);
            std::vector<float> y (s.left->data.begin() + before, s.left->data.end());
            if (block == 1)
            {
                first = y;
                // the old noise never comes through: in mode 0 the tone's first echo is still ahead
                const auto quiet = c.mode == 0 ? std::min ((size_t) (c.delayMs * 0.5f * 44.1f), y.size()) : 0;
                float loudest = 0.0f;
                for (size_t q = 0; q < quiet; ++q)
                    loudest = std::max (loudest, std::fabs (y[q]));
                EXPECT_LT (loudest, 1.0e-6f) << "mode " << c.mode << ", " << c.pitch << " cents";
            }
            else
            {
                ASSERT_EQ (y.size(), first.size());
                EXPECT_EQ (countDiffering (y, first), 0u) << "mode " << c.mode << ", " << c.pitch << " cents, "
                                                          << c.delayMs << " ms, blocks of " << block;
            }
        }
    }
}

TEST (ShiftModule, GrainStartLimits)
{
    struct Case { int mode; float pitch; float delayMs; };
    for (const Case c : { Case { 0, 1200.0f, 2.0f }, Case { 1, 1200.0f, 2.0f }, Case { 0, 1200.0f, 60.0f },
                          Case { 2, 0.0f, 50.0f }, Case { 2, 700.0f, 50.0f }, Case { 0, -1200.0f, 0.0f } })
    {
        ShiftRig s (44100.0f, sine (300.0, 44100.0, 22050), c.delayMs, c.pitch, 0.0f, c.mode);
        s.rig.send (kShift, ProductEventType::SetGrainSize, 40.0f);
        s.rig.send (kShift, ProductEventType::SetGrainRange, 30.0f);
        int seenA = s.shift->getGrainA().getStartCount(), seenB = s.shift->getGrainB().getStartCount();
        int starts = 0;
        double offsetSum = 0.0;
        s.rig.e.setActive (true);
        for (int i = 0; i < 22050; i += 16)
        {
            s.rig.e.process (nullptr, nullptr, 16, false);
            for (const GrainReader* g : { &s.shift->getGrainA(), &s.shift->getGrainB() })
            {
                int& seen = g == &s.shift->getGrainA() ? seenA : seenB;
                if (g->getStartCount() == seen)
                    continue;
                seen = g->getStartCount();
                ++starts;
                // The start never comes nearer than a shift up and a faster read need; the
                // alignment takes it to either side of a longer delay, on average onto it.
                const float rate = std::min (2.0f, std::max (0.5f, std::pow (2.0f, c.pitch / 1200.0f)));
                float minimum = 0.0f;
                if (c.pitch >= 0.0f) minimum = std::max (minimum, 5.0f);
                if (rate >= 1.0f) minimum = std::max (minimum, (rate - 1.0f) * g->getStartGrainMs() + 1.0f);
                minimum = std::max (minimum, 3.0f / 44.1f); // the interpolator's reach
                EXPECT_GE (g->getDelayMs(), minimum - 0.02f) << c.mode << " " << c.pitch;
                offsetSum += g->getDelayMs() - std::max (minimum, c.mode == 2 ? 0.0f : c.delayMs);
                if (c.mode == 2 && c.pitch == 0.0f)
                    EXPECT_NEAR (g->getDelayMs(), 5.0f, 0.001f);
                EXPECT_GE (g->getGrainMs(), 40.0f);
                EXPECT_LT (g->getGrainMs(), 70.0f);
            }
        }
        EXPECT_GT (starts, 5) << c.mode << " " << c.pitch;
        EXPECT_NEAR (offsetSum / std::max (starts, 1), 0.0, 1.0) << c.mode << " " << c.pitch;
    }
}

TEST (ShiftModule, DiatonicGrainsStayAlignedWhenTheirStartCanOnlyComeLater)
{
    // Short grains with long fades: a leading grain's search begins when its successor's start
    // can come no sooner, only later. The choice must still move it while it can, or the successor
    // starts where it was due, out of step with the leader, and the two cancel in the crossfade.
    // A steady sine an octave down then keeps a steady level (the grains feed the echo, here
    // 10 ms on).
    for (const double hz : { 415.3, 220.0, 146.3 })
    {
        const int n = 44100;
        ShiftRig s (44100.0f, sine (hz, 44100.0, n), 10.0f, -1200.0f, 0.0f, 2);
        s.rig.send (kShift, ProductEventType::SetGrainSize, 5.0f);
        s.rig.send (kShift, ProductEventType::SetGrainRange, 10.0f);
        s.rig.send (kShift, ProductEventType::SetGrainShape, 50.0f);
        s.run();
        // the level over two periods of the output, block by block
        const int block = (int) std::lround (2.0 * 44100.0 / (hz * 0.5));
        double lo = 1.0e9, hi = 0.0;
        for (int i = n / 4; i + block <= n; i += block / 4)
        {
            double sum = 0.0;
            for (int j = i; j < i + block; ++j)
                sum += (double) s.left->data[(size_t) j] * s.left->data[(size_t) j];
            const double rms = std::sqrt (sum / block);
            lo = std::min (lo, rms);
            hi = std::max (hi, rms);
        }
        EXPECT_GT (lo, 0.1) << hz << " Hz";
        EXPECT_LT (20.0 * std::log10 (hi / std::max (lo, 1.0e-9)), 1.0) << hz << " Hz";
    }
}

TEST (ShiftModule, ModeOneFiltersTheDryLine)
{
    struct Case { float pitch; const char* expect; };
    for (const Case c : { Case { 0.5f, "none" }, Case { 1.0f, "low" }, Case { -1.0f, "high" }, Case { -0.5f, "none" } })
    {
        // alternating samples (the top of the band) around a constant
        std::vector<float> x (8192);
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5f + ((i & 1) ? 0.25f : -0.25f);
        ShiftRig s (44100.0f, x, 10.0f, c.pitch, 0.0f, 1);
        s.run();
        const int w = (int) s.shift->getWritePos();
        const float* dry = s.shift->getDryLeft();
        // average and alternating parts of the last samples written
        double mean = 0.0, alt = 0.0;
        for (int k = 1; k <= 64; ++k)
        {
            const float v = dry[w - k];
            mean += v / 64.0;
            alt += ((w - k) & 1 ? v : -v) / 64.0;
        }
        const std::string e = c.expect;
        if (e == "none")
        {
            EXPECT_NEAR (mean, 0.5, 1e-6) << c.pitch;
            EXPECT_NEAR (alt, 0.25, 1e-6) << c.pitch;
        }
        else if (e == "low")
        {
            EXPECT_NEAR (mean, 0.5, 1e-3) << c.pitch;
            EXPECT_NEAR (alt, 0.0, 0.01) << c.pitch;
        }
        else
        {
            EXPECT_NEAR (mean, 0.0, 1e-3) << c.pitch;
            EXPECT_NEAR (alt, 0.25, 0.01) << c.pitch;
        }
    }
}

TEST (ShiftModule, FeedbackEchoesInModeZero)
{
    std::vector<float> x (44100, 0.0f);
    x[1000] = 1.0f;
    ShiftRig s (44100.0f, x, 100.0f, 0.0f, 0.5f, 0);
    s.run();
    const auto& y = s.left->data;
    for (int k = 1; k <= 3; ++k)
    {
        const size_t at = 1000 + (size_t) (4410 * k);
        float peak = 0.0f;
        for (size_t i = at - 3; i <= at + 3; ++i)
            peak = std::max (peak, y[i]);
        EXPECT_NEAR (peak, std::pow (0.5f, (float) (k - 1)), 0.02f) << k;
    }
}

TEST (ShiftModule, ModeChangesDelaysBeyondTheLineAndResets)
{
    ShiftRig s (44100.0f, sine (150.0, 44100.0, 44100), 150.0f, 0.0f, 0.0f, 0, 100);
    s.rig.send (kShift, ProductEventType::SetGrainRange, 0.0f);
    EXPECT_EQ (s.shift->getLineLength(), 4410);
    s.run();
    // 150 ms in a 100 ms line reads 50 ms
    EXPECT_LT (delayError (s.left->data, s.signal, 50.0 * 44.1 + 1.0, 8000, 44000), 0.01);

    const int startsA = s.shift->getGrainA().getStartCount();
    EXPECT_TRUE (s.rig.send (kShift, ProductEventType::SetShiftMode, 0.0f, 0));
    EXPECT_EQ (s.shift->getGrainA().getStartCount(), startsA);
    EXPECT_TRUE (s.rig.send (kShift, ProductEventType::SetShiftMode, 0.0f, 2));
    EXPECT_EQ (s.shift->getGrainA().getStartCount(), startsA + 1);
    EXPECT_EQ (s.shift->getGrainA().getState(), 1);
    EXPECT_TRUE (s.shift->getGrainB().isIdle());
    EXPECT_EQ (s.shift->getShiftMode(), 2);
    EXPECT_FALSE (s.rig.send (kShift, ProductEventType::SetKey, 0.0f, 2));

    EXPECT_FALSE (s.shift->areLinesClean());
    s.shift->reset();
    EXPECT_TRUE (s.shift->areLinesClean());
    EXPECT_EQ (s.shift->getWritePos(), 0.0f);
    s.shift->reset();
    EXPECT_TRUE (s.shift->areLinesClean());
    // the old samples are cleared while blocks run (the input has ended: silence is written)
    EXPECT_TRUE (s.shift->isClearing());
    s.rig.run (2048, 256);
    EXPECT_FALSE (s.shift->isClearing());
    for (int i = 0; i < s.shift->getLineLength(); ++i)
    {
        ASSERT_EQ (s.shift->getDryLeft()[i], 0.0f) << i;
        ASSERT_EQ (s.shift->getEchoLeft()[i], 0.0f) << i;
    }
}

TEST (ShiftModule, DegenerateSettingsStayFinite)
{
    ShiftRig s (44100.0f, sine (440.0, 44100.0, 22050), 0.0f, -300.0f, 0.9f, 0);
    s.rig.send (kShift, ProductEventType::SetGrainSize, 0.0f);
    s.rig.send (kShift, ProductEventType::SetGrainRange, 0.0f);
    s.rig.send (kShift, ProductEventType::SetGrainShape, 0.0f);
    s.rig.send (kShift, ProductEventType::SetPitchModOn, 0.0f, 1);
    s.rig.send (kShift, ProductEventType::SetPitchModDepth, 1200.0f);
    s.run();
    for (float v : s.left->data)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_GE (s.shift->getGrainA().getFadeMs(), 1.0f);
}

TEST (ShiftModule, NoLinesGivesSilence)
{
    ShiftRig s (44100.0f, sine (440.0, 44100.0, 4096), 10.0f, 0.0f, 0.5f, 0, 100000000);
    EXPECT_EQ (s.shift->getLineLength(), 0);
    s.run();
    for (float v : s.left->data)
        ASSERT_EQ (v, 0.0f);
    s.shift->reset();
}

TEST (ShiftModule, ProcessDoesNotAllocate)
{
    ShiftRig s (48000.0f, sine (440.0, 48000.0, 48000), 30.0f, 700.0f, 0.6f, 1);
    s.rig.run (4096);
    AllocationScope scope;
    s.rig.run (40000, 333);
    s.rig.send (kShift, ProductEventType::SetShiftMode, 0.0f, 2);
    s.rig.run (2000, 64);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (ShiftModule, SameSamplesWithAndWithoutAvx)
{
    // The grain alignment search runs wider with AVX: the lags it picks, and so every sample,
    // stay the same. Transpositions both ways up to an octave (beyond it the read rate stops),
    // at the sample rates whose lag and window strides differ; sines whose cycles fit no grain,
    // a sawtooth, noise, silence, and lines that hold almost nothing after a reset; a moving
    // delay and pitch modulation.
    enum class Input { Sine, Saw, Noise, Silence, AfterReset };
    struct Case { float rate, cents; Input input; int mode; bool moving; };
    const Case cases[] = {
        { 44100.0f, -1200.0f, Input::Sine, 0, false },      { 44100.0f, 1200.0f, Input::Saw, 1, false },
        { 44100.0f, 700.0f, Input::Noise, 0, false },       { 44100.0f, -500.0f, Input::AfterReset, 0, false },
        { 44100.0f, 300.0f, Input::Silence, 2, false },     { 44100.0f, 0.0f, Input::Sine, 0, true },
        { 44100.0f, -1900.0f, Input::Saw, 0, false },       { 48000.0f, -700.0f, Input::Saw, 0, false },
        { 48000.0f, 1200.0f, Input::Sine, 2, false },       { 48000.0f, -1200.0f, Input::Noise, 1, false },
        { 96000.0f, 1200.0f, Input::Noise, 0, false },      { 96000.0f, -1200.0f, Input::Sine, 0, false },
        { 96000.0f, 500.0f, Input::AfterReset, 1, false },  { 96000.0f, -200.0f, Input::Saw, 0, true },
        { 192000.0f, -1200.0f, Input::Saw, 0, false },      { 192000.0f, 1200.0f, Input::Sine, 0, false },
        { 192000.0f, -300.0f, Input::Noise, 2, false },     { 192000.0f, 700.0f, Input::AfterReset, 0, true },
    };
    for (const auto& c : cases)
    {
        const int n = (int) (0.4f * c.rate), resetAt = n / 2;
        std::vector<float> x ((size_t) n, 0.0f);
        uint32_t seed = 777;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
            const double t = (double) i / c.rate;
            const double sawPhase = 220.0 * t - std::floor (220.0 * t);
            switch (c.input)
            {
                case Input::Sine: x[(size_t) i] = 0.5f * (float) std::sin (2.0 * kPi * 415.3 * t); break;
                case Input::Saw: x[(size_t) i] = (float) (0.8 * sawPhase - 0.4); break;
                case Input::Noise: x[(size_t) i] = noise; break;
                case Input::Silence: break;
                // noise, a reset, then a short burst of sine and silence: the search's window
                // covers little that was written, and then samples from before the reset
                case Input::AfterReset:
                    x[(size_t) i] = i < resetAt ? noise : i < resetAt + n / 20 ? 0.5f * (float) std::sin (2.0 * kPi * 146.3 * t) : 0.0f;
                    break;
            }
        }
        const auto delays = wobble (n, 20.0f, c.moving ? 0.7f : 0.0f, 0.0005);
        const auto modulation = slowSine (n, 0.0009);
        std::vector<std::vector<float>> outputs;
        for (const bool avx : testing_support::simdSettings())
        {
            testing_support::ScopedAvx scoped (avx);
            ShiftRig s (c.rate, x, 20.0f, c.cents, 0.3f, c.mode);
            if (c.moving)
                moveDelayAndPitch (s, delays, modulation, 40.0f);
            if (c.input == Input::AfterReset)
            {
                s.rig.run (resetAt, 256);
                s.shift->reset();
                s.rig.run (n - resetAt, 256);
            }
            else
                s.run();
            EXPECT_GT (s.shift->getGrainA().getStartCount() + s.shift->getGrainB().getStartCount(), 8);
            auto both = s.left->data;
            both.insert (both.end(), s.right->data.begin(), s.right->data.end());
            ASSERT_EQ (both.size(), 2 * (size_t) n);
            outputs.push_back (std::move (both));
        }
        for (const auto& y : outputs)
            EXPECT_EQ (std::memcmp (y.data(), outputs[0].data(), sizeof (float) * y.size()), 0)
                << c.cents << " cents at " << c.rate << " Hz, input " << (int) c.input << ", mode " << c.mode
                << ", " << countDiffering (y, outputs[0]) << " samples differ";
        if (c.input != Input::Silence)
        {
            double energy = 0.0;
            for (const float v : outputs[0])
                energy += (double) v * v;
            EXPECT_GT (energy, 1.0) << c.cents << " cents at " << c.rate << " Hz";
        }
    }
}

TEST (ShiftModule, VectorFormsGiveTheSameSamples)
{
    // The module's outputs and lines bit for bit alike with the AVX forms off and on: every mode,
    // shifts up and down to the rate limits, pitch modulation on and off, short and long grains,
    // blocks that are no multiples of eight, echo reads meeting the samples a run writes, short
    // lines that wrap, mode changes between blocks, and a reset while the old samples are cleared.
    struct Case
    {
        int mode; float pitch; float modCents; float grainMs; float delayMs; bool moving; int maxDelayMs;
        float rate; int block; bool reset; bool modeChanges;
    };
    const Case cases[] = {
        { 0, 700.0f, 0.0f, 30.0f, 1.0f, false, 4210, 44100.0f, 333, false, false },
        { 1, 700.0f, 30.0f, 12.0f, 3.0f, true, 4210, 44100.0f, 61, false, false },
        { 2, -500.0f, 30.0f, 30.0f, 1.0f, true, 4210, 44100.0f, 7, false, false },
        { 0, -1200.0f, 0.0f, 80.0f, 30.0f, true, 4210, 44100.0f, 256, false, false },
        { 1, -300.0f, 0.0f, 45.0f, 0.0f, false, 4210, 44100.0f, 100, false, false },
        { 2, 1200.0f, 40.0f, 30.0f, 20.0f, false, 4210, 44100.0f, 333, false, false },
        { 0, 15.0f, 0.0f, 25.0f, 900.0f, false, 4210, 44100.0f, 509, false, false },
        { 0, 0.0f, 0.0f, 30.0f, 10.0f, false, 4210, 44100.0f, 64, false, false },
        { 1, -1900.0f, 1200.0f, 20.0f, 60.0f, true, 4210, 44100.0f, 333, false, false },
        { 0, 700.0f, 40.0f, 12.0f, 1.0f, true, 40, 44100.0f, 333, false, true },
        { 2, 1200.0f, 0.0f, 12.0f, 20.0f, true, 25, 44100.0f, 7, false, true },
        { 1, 500.0f, 30.0f, 30.0f, 5.0f, true, 4210, 96000.0f, 333, false, false },
        { 2, -700.0f, 0.0f, 60.0f, 40.0f, false, 4210, 96000.0f, 1000, false, false },
        { 0, -500.0f, 30.0f, 30.0f, 3000.0f, false, 4210, 44100.0f, 441, true, false },
        { 2, 700.0f, 0.0f, 30.0f, 20.0f, true, 4210, 44100.0f, 333, true, true },
        { 1, -1200.0f, 20.0f, 40.0f, 2.0f, false, 4210, 44100.0f, 127, true, false },
        { 2, 300.0f, 0.0f, 30.0f, 3000.0f, false, 4210, 44100.0f, 333, true, false },
    };
    const int modes[] = { 0, 1, 2, 0, 2, 1 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << ", " << c.pitch << " cents, modulation " << c.modCents
                                           << ", grains " << c.grainMs << " ms, delay " << c.delayMs << " ms, line "
                                           << c.maxDelayMs << " ms, " << c.rate << " Hz, blocks of " << c.block
                                           << (c.reset ? ", reset" : "") << (c.modeChanges ? ", mode changes" : ""));
        const int before = c.reset ? 2 * (int) c.rate : 0, n = before + (int) c.rate / 2;
        // tones with noise, another on each side, so that every read counts
        auto x = sine (300.0, c.rate, n), xr = sine (410.0, c.rate, n);
        uint32_t seed = 777;
        for (size_t i = 0; i < x.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            x[i] += 0.25f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
            xr[i] -= 0.25f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
        }
        const auto delays = wobble (n, c.delayMs, c.moving ? 0.6f : 0.0f, 0.0009);
        const auto modulation = slowSine (n, 0.0013);
        std::vector<std::vector<float>> results;
        for (const bool avx : testing_support::simdSettings())
        {
            testing_support::ScopedAvx scope (avx);
            ShiftRig s (c.rate, x, c.delayMs, c.pitch, 0.6f, c.mode, c.maxDelayMs);
            static_cast<Feed*> (s.rig.e.getModule (kChainMain, kDelay))->play (&delays);
            s.rig.feed (kInRight).play (&xr);
            s.rig.connect (kInRight, 0, kShift, 1);
            if (c.modCents != 0.0f)
            {
                s.rig.feed (kMod).play (&modulation);
                s.rig.connect (kMod, 0, kShift, 5);
                s.rig.send (kShift, ProductEventType::SetPitchModOn, 0.0f, 1);
                s.rig.send (kShift, ProductEventType::SetPitchModDepth, c.modCents);
            }
            s.rig.send (kShift, ProductEventType::SetGrainSize, c.grainMs);
            if (before > 0)
            {
                s.rig.run (before, c.block);
                s.shift->reset();
                EXPECT_TRUE (s.shift->isClearing());
            }
            const int segment = c.modeChanges ? (int) c.rate / 30 : n;
            for (int done = before, k = 0; done < n; done += segment, ++k)
            {
                if (c.modeChanges)
                    s.rig.send (kShift, ProductEventType::SetShiftMode, 0.0f, modes[k % 6]);
                s.rig.run (std::min (segment, n - done), c.block);
            }
            ASSERT_EQ (s.left->data.size(), (size_t) n);
            std::vector<float> all (s.left->data);
            all.insert (all.end(), s.right->data.begin(), s.right->data.end());
            all.insert (all.end(), s.shift->getDryLeft(), s.shift->getDryLeft() + s.shift->getLineLength());
            all.insert (all.end(), s.shift->getEchoLeft(), s.shift->getEchoLeft() + s.shift->getLineLength());
            results.push_back (std::move (all));
        }
        for (size_t k = 1; k < results.size(); ++k)
        {
            ASSERT_EQ (results[k].size(), results[0].size());
            EXPECT_EQ (std::memcmp (results[k].data(), results[0].data(), results[0].size() * sizeof (float)), 0)
                << countDiffering (results[k], results[0]) << " samples differ";
        }
    }
}

TEST (ShiftModule, VectorReadPositionsAreTheSerialOnes)
{
    // The grains' read positions four at a time where each step is exact, else one after another:
    // steps that cross a power of two round there, positions wrap at the line's end. Indices,
    // fractions and the position after, bit for bit as the serial steps give them.
    if (! mox::avxSupported())
        return; // the kernel cannot run on this processor
    const double starts[] = { 1.0, 1.7, 1023.7, 1023.9999999999, 2047.123456789012, 131071.3, 131040.0625, 1990.25 };
    // the rates are floats; a step with more bits rounds at the crossing of a power of two
    const double steps[] = { 0.5, 2.0, (double) 1.3348398f, (double) 0.74915355f, (double) 1.0005778f, 1.0 + 0x1p-43 };
    const double len = 1.0e6, shortLen = 2000.5;
    for (const double start : starts)
        for (const double step : steps)
            for (const int n : { 1, 3, 4, 7, 8, 29, 32, 64, 256 })
                for (const double length : { len, shortLen })
                {
                    if (start >= length)
                        continue;
                    std::vector<int> index ((size_t) n), expectIndex ((size_t) n);
                    std::vector<float> frac ((size_t) n), expectFrac ((size_t) n);
                    double p = start;
                    for (int j = 0; j < n; ++j)
                    {
                        const int i0 = (int) p;
                        expectIndex[(size_t) j] = i0;
                        expectFrac[(size_t) j] = (float) (p - (double) i0);
                        p += step;
                        if (p >= length)
                            p -= length;
                    }
                    const double after = grainavx::positions (start, step, length, n, index.data(), frac.data());
                    SCOPED_TRACE (::testing::Message() << std::hexfloat << start << " step " << step << ", " << n
                                                       << " samples, line " << length);
                    EXPECT_EQ (std::memcmp (&after, &p, sizeof p), 0) << std::hexfloat << after << " " << p;
                    EXPECT_EQ (index, expectIndex);
                    EXPECT_EQ (std::memcmp (frac.data(), expectFrac.data(), frac.size() * sizeof (float)), 0);
                }
}
