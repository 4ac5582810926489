// Control-value units: ramps, smoothing, engine state, sample-and-hold and noise.

#include "engine/module/mox_ug_control.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace unittest;
using T = EngineEventType;

namespace
{
constexpr int kInertia = 1, kSmoother = 8, kNoise = 9, kSampleHold = 25, kState = 29, kChainState = 30;

/** First index from `from` whose sample equals v, or -1. */
int firstAt (const std::vector<float>& x, float v, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (x[(size_t) i] == v)
            return i;
    return -1;
}

TEST (UGInertiaV, RampsInTheRiseTimeAndLandsOnTheTarget)
{
    UnitFixture f (kInertia, {}, 48000.0f);
    f.event (setFloat (0, T::SetRiseTime, 50.0f));
    f.event (setFloat (16, T::SetValue, 1.0f));
    f.runRandom (3000, 4);
    const auto& y = f.output();
    EXPECT_EQ (y[15], 0.0f);
    EXPECT_EQ (y[16], 0.0f); // the first sample of a ramp is the value before its first step
    EXPECT_NEAR (y[17], 1.0f / 2400.0f, 1e-9);
    const int arrival = firstAt (y, 1.0f);
    EXPECT_NEAR (arrival, 16 + 2400, 2);
    EXPECT_EQ (y[2999], 1.0f);
    EXPECT_TRUE (f.subBlocks().back().isStatic);
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (UGInertiaV, FirstTargetIsTakenWithoutARamp)
{
    UnitFixture f (kInertia);
    f.event (setFloat (0, T::SetValue, 0.7f));
    f.runOneBlock (8);
    EXPECT_EQ (f.output()[0], 0.7f);
    EXPECT_TRUE (f.subBlocks()[0].isStatic);
}

TEST (UGInertiaV, ChangedRiseTimeCoversTheRemainingDistance)
{
    UnitFixture f (kInertia, {}, 48000.0f);
    f.events ({ setFloat (0, T::SetRiseTime, 50.0f), setFloat (10, T::SetValue, 1.0f), setFloat (1210, T::SetRiseTime, 10.0f) });
    f.runOneBlock (3000);
    const auto& y = f.output();
    EXPECT_NEAR (y[1210], 0.5f, 1e-3);
    EXPECT_NEAR (firstAt (y, 1.0f), 1210 + 480, 2);
}

// Fault: a rise or fall time of zero or below, or no sample rate, ran away from the target or gave NaN.
TEST (UGInertiaV, DegenerateTimesAndRatesJumpToTheTarget)
{
    struct Case { const char* what; float rate; float time; int rateMode; float target; };
    const Case cases[] = {
        { "time 0", 44100.0f, 0.0f, 0, 1.0f },         { "negative rise", 44100.0f, -20.0f, 0, 1.0f },
        { "negative fall", 44100.0f, -20.0f, 0, -1.0f }, { "negative, mode 1", 44100.0f, -5.0f, 1, 1.0f },
        { "no sample rate", 0.0f, 10.0f, 0, 1.0f },    { "no sample rate, mode 1", 0.0f, 10.0f, 1, -2.0f },
        { "tiny time", 44100.0f, 1e-30f, 0, 3.0f },
    };
    for (const auto& c : cases)
    {
        UnitFixture f (kInertia, {}, c.rate);
        f.events ({ setFloat (0, T::SetRiseTime, c.time), setFloat (0, T::SetFallTime, c.time),
                    setInt (0, T::SetRateMode, c.rateMode), setFloat (4, T::SetValue, c.target) });
        f.runOneBlock (64);
        const auto& y = f.output();
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v)) << c.what;
        EXPECT_EQ (y[4], 0.0f) << c.what;
        EXPECT_EQ (y[5], c.target) << c.what; // the second sample of the ramp
        EXPECT_EQ (y[63], c.target) << c.what;
    }
}

TEST (UGInertiaV, ResetSnapsOnlyWithJumpOnRestart)
{
    for (int jump : { 1, 0 })
    {
        UnitFixture f (kInertia, {}, 48000.0f);
        f.events ({ setFloat (0, T::SetRiseTime, 100.0f), setInt (0, T::SetJump, jump), setFloat (8, T::SetValue, 1.0f) });
        f.runOneBlock (100);
        f.engine().requestReset();
        f.runOneBlock (8);
        const float after = f.output()[100];
        if (jump)
            EXPECT_EQ (after, 1.0f);
        else
            EXPECT_LT (after, 0.1f);
    }
}

TEST (UGSmoother, FollowsAndDecaysToZeroWhenDisconnected)
{
    UnitFixture f (kSmoother, { constant (1.0f, true) });
    f.event (setFloat (0, T::SetSmoothing, 0.1f));
    f.driveAt (100, 0, Drive::Static, 2.0f);
    f.disconnectAt (256, 0);
    f.run (4096, { 256 });
    const auto& y = f.output();
    EXPECT_EQ (y[0], 1.0f); // its first input, as it is
    EXPECT_EQ (y[99], 1.0f);
    EXPECT_NEAR (y[100], 1.1f, 1e-6);
    EXPECT_NEAR (y[101], 1.19f, 1e-6);
    EXPECT_TRUE (f.subBlocks()[0].live);
    EXPECT_LT (y[300], y[257]);
    EXPECT_FALSE (f.flagsAt (300).zero);
    EXPECT_TRUE (f.subBlocks().back().zero);
    EXPECT_EQ (y.back(), 0.0f);
}

float smoothStep (float s, float x, float c) { return (x - s) * c + s + 1.0e-8f; }

// A stream runs in groups of eight samples in a rearranged form of the recurrence, so its rounding
// differs from the per-sample form: over a long modulated input it must stay within 1e-5 of the
// input's peak of the per-sample form (whose own rounding drifts from the exact recurrence by up
// to about half that), and within 2e-6 of the exact recurrence. A static input then settles
// through the per-sample form, bit for bit, to the value that form keeps.
TEST (UGSmoother, StreamTracksThePerSampleRecurrenceAndSettlesLikeIt)
{
    struct Case { float c, centre, depth; };
    for (const Case& k : { Case { 0.0002f, 250.0f, 40.0f }, Case { 0.002f, 0.0f, 1.0f }, Case { 0.004f, 0.05f, 0.05f },
                           Case { 0.005f, 0.3f, 0.6f }, Case { 0.02f, -0.5f, 0.5f }, Case { 0.3f, 0.0f, 2.0f },
                           Case { 1.0f, 0.1f, 0.9f } })
    {
        constexpr int streamLength = 1 << 17, settleLength = 1 << 17;
        std::vector<float> x ((size_t) streamLength);
        for (int i = 0; i < streamLength; ++i)
        {
            const double t = (double) i;
            const double lfo = std::sin (t * 0.0021) * (0.6 + 0.4 * std::sin (t * 0.000137)) + 0.1 * std::sin (t * 0.31);
            x[(size_t) i] = (float) (k.centre + k.depth * lfo);
        }
        const float held = x.back();
        const float peak = std::fabs (k.centre) + k.depth;

        UnitFixture f (kSmoother, { stream (x) });
        f.event (setFloat (0, T::SetSmoothing, k.c));
        f.driveAt (streamLength, 0, Drive::Static, held);
        f.runRandom (streamLength + settleLength, 11);
        const auto& y = f.output();
        EXPECT_EQ (f.allocations(), 0u);

        // a fresh smoother starts from its first input
        float plain = x[0], worstPlain = 0.0f;
        double exact = x[0], worstExact = 0.0;
        for (int i = 0; i < streamLength; ++i)
        {
            plain = smoothStep (plain, x[(size_t) i], k.c);
            exact = ((double) x[(size_t) i] - exact) * (double) k.c + exact + 1.0e-8;
            worstPlain = std::max (worstPlain, std::fabs (y[(size_t) i] - plain));
            worstExact = std::max (worstExact, std::fabs ((double) y[(size_t) i] - exact));
        }
        EXPECT_LE (worstPlain, 1.0e-5f * peak) << "c " << k.c;
        EXPECT_LE (worstExact, 2.0e-6 * peak) << "c " << k.c;

        float settled = y[(size_t) streamLength - 1];
        for (int i = streamLength; i < streamLength + settleLength; ++i)
        {
            settled = smoothStep (settled, held, k.c);
            ASSERT_EQ (y[(size_t) i], settled) << "c " << k.c << ", sample " << i;
        }
        EXPECT_EQ (smoothStep (settled, held, k.c), settled) << "c " << k.c; // held from here on

        // both approach the input from far off; they meet long before the step stops moving them
        for (int i = 0; i < settleLength; ++i)
            plain = smoothStep (plain, held, k.c);
        EXPECT_EQ (settled, plain) << "c " << k.c;
    }
}

TEST (UGSmoother, CoefficientChangesApplyFromTheirSample)
{
    const auto in = randomStream (7, 1.0f);
    UnitFixture f (kSmoother, { in });
    struct Change { int time; float c; };
    const Change changes[] { { 0, 0.01f }, { 301, 0.3f }, { 555, 0.002f }, { 702, 1.0f }, { 903, 0.05f } };
    for (const auto& ch : changes)
        f.event (setFloat (ch.time, T::SetSmoothing, ch.c));
    f.runRandom (1024, 9);
    const auto& y = f.output();
    float s = in.samples[0], c = 0.0f;
    for (int i = 0, next = 0; i < 1024; ++i)
    {
        if (next < 5 && changes[next].time == i)
            c = changes[next++].c;
        s = smoothStep (s, in.samples[(size_t) i % in.samples.size()], c);
        ASSERT_NEAR (y[(size_t) i], s, 1.0e-5f) << i;
    }
}

// A fresh or reset smoother takes its input from the first sample (the synced delay time of a
// program holds from its start); a change of the input afterwards glides, at the coefficient's pace.
TEST (UGSmoother, TakesItsInputAfterAResetAndGlidesToLaterChanges)
{
    for (const bool streamed : { false, true })
    {
        const std::string how = streamed ? "stream" : "static";
        UnitFixture f (kSmoother, { streamed ? stream (std::vector<float> (4096, 125.0f)) : constant (125.0f) });
        f.event (setFloat (0, T::SetSmoothing, 0.0002f));
        f.driveAt (1000, 0, Drive::Static, 250.0f);
        f.run (2000, { 256 });
        const auto& y = f.output();
        EXPECT_EQ (y[0], 125.0f) << how;
        EXPECT_EQ (y[999], 125.0f) << how;
        EXPECT_NEAR (y[1000], 125.025f, 1e-4f) << how; // one step of 0.0002 of the distance
        EXPECT_NEAR (y[1999], 250.0 - 125.0 * std::pow (1.0 - 0.0002, 1000.0), 0.01) << how; // still under way

        f.unit()->reset();
        f.driveAt (2000, 0, Drive::Static, 500.0f);
        f.run (100, { 37 });
        EXPECT_EQ (y[2000], 500.0f) << how;
        EXPECT_EQ (y[2099], 500.0f) << how;
    }

    // a streaming input: the first sample after the reset is the input's own
    const auto in = randomStream (11, 3.0f);
    UnitFixture f (kSmoother, { in });
    f.event (setFloat (0, T::SetSmoothing, 0.002f));
    f.run (301, { 301 });
    f.unit()->reset();
    f.run (300, { 300 });
    const auto& y = f.output();
    EXPECT_NEAR (y[0], in.samples[0], 1e-6f);
    EXPECT_NEAR (y[301], in.samples[301], 1e-6f);
    EXPECT_NEAR (y[302], in.samples[301] + (in.samples[302] - in.samples[301]) * 0.002f, 1e-5f);
}

// A reset in the middle of a group of eight drops the group: the samples after it are a fresh
// smoother's on the same input, bit for bit.
TEST (UGSmoother, ResetInsideAGroupStartsAfresh)
{
    const auto in = randomStream (3, 1.0f);
    for (const int before : { 13, 8, 1 })
    {
        std::vector<float> rest (in.samples.begin() + before, in.samples.end());
        UnitFixture f (kSmoother, { in }), fresh (kSmoother, { stream (rest) });
        f.event (setFloat (0, T::SetSmoothing, 0.05f));
        fresh.event (setFloat (0, T::SetSmoothing, 0.05f));
        f.run (before, { before });
        f.unit()->reset();
        f.run (500, { 256, 7, 64 });
        fresh.run (500, { 256 });
        const std::vector<float> after (f.output().begin() + before, f.output().end());
        std::string difference;
        EXPECT_TRUE (sameBits (after, fresh.output(), &difference)) << before << ": " << difference;
    }
}

// Coefficients outside (0, 1] run the per-sample recurrence as it is; 1 gives the input plus 1e-8.
TEST (UGSmoother, EdgeCoefficients)
{
    const auto in = randomStream (5, 0.8f);
    for (float c : { 0.0f, -0.01f, 1.5f, 1.0f })
    {
        UnitFixture f (kSmoother, { in });
        f.event (setFloat (0, T::SetSmoothing, c));
        f.runRandom (1024, 3);
        const auto& y = f.output();
        float s = in.samples[0];
        for (int i = 0; i < 1024; ++i)
        {
            const float v = in.samples[(size_t) i % in.samples.size()];
            s = smoothStep (s, v, c);
            if (c == 1.0f)
                ASSERT_NEAR (y[(size_t) i], v + 1.0e-8f, 1.2e-7f) << i;
            else
                ASSERT_EQ (y[(size_t) i], s) << "c " << c << ", sample " << i;
        }
    }
}

TEST (UGState, PublishesTempoSixteenthTransportAndRate)
{
    UnitFixture f (kState, {}, 48000.0f);
    f.engine().setTempo (120.0f);
    f.engine().setTransport (true, false);
    f.runOneBlock (16);
    EXPECT_EQ (f.output (0)[0], 120.0f);
    EXPECT_NEAR (f.output (1)[0], 125.0f, 1e-4);
    EXPECT_EQ (f.output (2)[0], 1.0f);
    EXPECT_EQ (f.output (3)[0], 0.0f);
    EXPECT_EQ (f.output (4)[0], 48000.0f);
    for (int j = 0; j < 5; ++j)
        EXPECT_TRUE (f.subBlocks (j)[0].isStatic) << j;
}

TEST (UGState, TempoGlidesAfterSmoothingIsSet)
{
    UnitFixture f (kState);
    f.engine().setTempo (120.0f);
    f.event (setFloat (0, T::SetSmoothing, 0.5f));
    f.runOneBlock (16);
    f.engine().setTempo (121.0f);
    f.runOneBlock (16);
    const auto& t = f.output (0);
    EXPECT_EQ (t[16], 120.0f);
    EXPECT_EQ (t[17], 120.5f);
    EXPECT_EQ (t[18], 121.0f);
    EXPECT_EQ (t[31], 121.0f);
}

// Fault: a smoothing rate of zero (or below) never reached the new tempo.
TEST (UGState, ZeroSmoothingRateTakesTheTempoAtOnce)
{
    for (float rate : { 0.0f, -1.0f })
    {
        UnitFixture f (kState);
        f.engine().setTempo (120.0f);
        f.event (setFloat (0, T::SetSmoothing, rate));
        f.runOneBlock (16);
        f.engine().setTempo (90.0f);
        f.runOneBlock (16);
        EXPECT_EQ (f.output (0)[16], 90.0f) << rate;
        EXPECT_TRUE (f.subBlocks (0).back().isStatic);
    }
}

TEST (UGChainState, VoiceNumberOfMainAndOutputChains)
{
    UnitFixture m (kChainState, {}, 44100.0f, kChainMain);
    m.runOneBlock (4);
    EXPECT_EQ (m.output (0)[0], -2.0f);
    EXPECT_EQ (m.output (1)[0], 0.0f);

    UnitFixture o (kChainState, {}, 44100.0f, kChainOutput);
    o.runOneBlock (4);
    EXPECT_EQ (o.output (0)[0], -1.0f);
}

TEST (UGSampleAndHold, TakesTheValueOnAnUpwardCrossing)
{
    UnitFixture f (kSampleHold, { stream ({ 10.0f, 20.0f, 30.0f, 40.0f, 50.0f }), stream ({ -0.5f, 0.0f, 0.5f, 0.7f, -0.2f }) });
    f.runOneBlock (5);
    const std::vector<float> expected { 0.0f, 0.0f, 30.0f, 30.0f, 30.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (f.output()[(size_t) i], expected[(size_t) i]) << i;
}

TEST (UGSampleAndHold, StaticTriggerHoldsAndPostResetForgets)
{
    UnitFixture f (kSampleHold, { constant (0.25f), stream ({ -1.0f, 1.0f }) });
    f.runOneBlock (4);
    EXPECT_EQ (f.output()[1], 0.25f);
    f.driveAt (4, 1, Drive::Static, 1.0f);
    f.runOneBlock (4);
    EXPECT_TRUE (f.subBlocks().back().isStatic);
    EXPECT_EQ (f.output()[7], 0.25f);

    f.unit()->postReset();
    f.runOneBlock (4);
    EXPECT_TRUE (f.subBlocks().back().zero);
}

TEST (UGNoise, ConsecutiveSeedsAndTheLinearCongruence)
{
    UnitFixture a (kNoise);
    UnitFixture b (kNoise);
    const std::uint32_t seedA = a.unitAs<UGNoise>()->getState();
    EXPECT_EQ (b.unitAs<UGNoise>()->getState(), seedA + 1u);

    a.runRandom (1000, 3);
    EXPECT_TRUE (a.subBlocks()[0].live);
    std::uint32_t s = seedA;
    for (int i = 0; i < 1000; ++i)
    {
        s = s * 69069u + 1u;
        const float v = (float) (std::int32_t) s * (1.0f / 2147483648.0f);
        ASSERT_EQ (a.output()[(size_t) i], v) << i;
        ASSERT_GE (v, -1.0f);
        ASSERT_LT (v, 1.0f);
    }
}
} // namespace
