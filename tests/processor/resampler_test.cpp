// Polyphase resampler: rate tables, gain, frequency and stream edge cases.

#include "processor/dsp/PolyphaseResampler.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <vector>

using dsp::PolyphaseResampler;
using namespace dsptest;

namespace
{
/** Pushes the whole input through in host blocks of `block`, collecting every output. */
std::vector<float> resampleAll (PolyphaseResampler& r, const std::vector<float>& x, int block = 256)
{
    std::vector<float> y;
    y.reserve (x.size() * 4 + 512);
    float out[256];
    for (size_t done = 0; done < x.size(); done += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, x.size() - done);
        r.setInput (x.data() + done, n);
        // One input block can yield more than 256 outputs: at 22050 Hz, 256 inputs give about 512.
        // A full buffer means more may be waiting, so go round again; if the input ended just as
        // it filled, the extra pass adds nothing.
        do
        {
            r.setOutput (out, 256);
            r.process();
            y.insert (y.end(), out, out + (256 - r.getOutputLeft()));
        } while (r.getOutputLeft() == 0);
    }
    return y;
}
} // namespace

TEST (PolyphaseResampler, RateTable)
{
    struct Case { int rate, M, L, taps, block; double cutoff; };
    // 48000 / 44100 reduces to 160 / 147. For input rates above 44100, 32 taps and a block of 250
    // grow by that ratio, rounded up: 34.8 gives 35 and 272.1 gives 273, while the cutoff shrinks
    // by it. At or below 44100 all three keep their base values.
    const Case cases[] = {
        { 48000, 160, 147, 35, 273, 0.9188 * 147.0 / 160.0 },
        { 22050, 1, 2, 32, 250, 0.9188 },
        { 88200, 2, 1, 64, 500, 0.9188 / 2.0 },
        { 44100, 1, 1, 32, 250, 0.9188 },
        { 96000, 320, 147, 70, 545, 0.9188 * 147.0 / 320.0 },
        { 32000, 320, 441, 32, 250, 0.9188 },
    };
    for (const auto& c : cases)
    {
        PolyphaseResampler r;
        ASSERT_TRUE (r.setRates (c.rate)) << c.rate;
        EXPECT_EQ (r.getDecimation(), c.M) << c.rate;
        EXPECT_EQ (r.getInterpolation(), c.L) << c.rate;
        EXPECT_EQ (r.getTaps(), c.taps) << c.rate;
        EXPECT_EQ (r.getBlockLength(), c.block) << c.rate;
        EXPECT_NEAR (r.getCutoff(), c.cutoff, 1e-12) << c.rate;
    }
}

TEST (PolyphaseResampler, OutputCountFollowsTheRatio)
{
    for (int rate : { 22050, 48000, 88200, 96000, 32000 })
    {
        PolyphaseResampler r;
        ASSERT_TRUE (r.setRates (rate));
        const int n = rate; // one second
        const auto y = resampleAll (r, std::vector<float> ((size_t) n, 0.1f));
        // one second of input gives one second at 44100, less the start-up of about taps inputs
        const double expected = 44100.0 * (n - 2 * r.getTaps()) / rate;
        // The first output needs a window of 2 * taps inputs. At 48000 Hz that is 70, so 44100 *
        // 47930 / 48000 = 44035.7 outputs are expected, within 3.8.
        EXPECT_NEAR ((double) y.size(), expected, 44100.0 / rate * 2 + 2) << rate;
    }

    PolyphaseResampler up;
    ASSERT_TRUE (up.setRates (22050));
    const auto y = resampleAll (up, std::vector<float> (1000, 0.0f));
    EXPECT_NEAR ((double) y.size(), 2.0 * (1000 - 2 * up.getTaps()), 2.0);
}

TEST (PolyphaseResampler, ConstantStaysConstant)
{
    for (int rate : { 22050, 32000, 48000, 88200, 96000, 192000 })
    {
        PolyphaseResampler r;
        ASSERT_TRUE (r.setRates (rate));
        const auto y = resampleAll (r, std::vector<float> ((size_t) rate / 4, 0.5f), 100);
        ASSERT_GT (y.size(), 1000u);
        // Output starts only once a whole window is filled, so there is no ramp up from zero and
        // the extremes can include the first sample.
        float lo = 1e9f, hi = -1e9f;
        for (float v : y)
        {
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
        EXPECT_NEAR (lo, 0.5f, 0.005f) << rate;
        EXPECT_NEAR (hi, 0.5f, 0.005f) << rate;
        // Checks about seven phases: with 147 the step is 21. The max matters when there are fewer
        // than seven, where a step of 0 would loop for ever.
        for (int p = 0; p < r.getInterpolation(); p += std::max (1, r.getInterpolation() / 7))
            EXPECT_NEAR (r.rowPairSum (p), 1.0f, 0.01f) << rate << " phase " << p;
    }
}

TEST (PolyphaseResampler, SineKeepsItsFrequency)
{
    struct Case { int rate; double freq; };
    const Case cases[] = { { 48000, 440.0 }, { 48000, 1760.0 }, { 96000, 110.0 }, { 22050, 440.0 },
                           { 88200, 1000.0 }, { 44101, 440.0 }, { 47999, 880.0 } };
    for (const auto& c : cases)
    {
        PolyphaseResampler r;
        ASSERT_TRUE (r.setRates (c.rate));
        const auto y = resampleAll (r, sine (c.freq, c.rate, c.rate));
        // The output runs at 44100 Hz, so 440 Hz should have a period of 100.23 samples; an error
        // in the ratio shows up as cents.
        const double period = medianPeriod (y, 1000, y.size() - 100);
        EXPECT_NEAR (cents (44100.0 / period, c.freq), 0.0, 0.05) << c.rate << " " << c.freq;
        // the pass band keeps the level
        float peak = 0.0f;
        for (size_t i = 1000; i < y.size(); ++i)
            peak = std::max (peak, std::fabs (y[i]));
        EXPECT_NEAR (peak, 0.5f, 0.01f) << c.rate << " " << c.freq;
    }
}

TEST (PolyphaseResampler, RefusesBadRatesAndKeepsOddRatesSmall)
{
    PolyphaseResampler r;
    EXPECT_FALSE (r.setRates (0));
    EXPECT_FALSE (r.isReady());
    EXPECT_FALSE (r.setRates (-48000));
    EXPECT_FALSE (r.isReady());

    float in[16] {}, out[256];
    r.setInput (in, 16);
    r.setOutput (out, 256);
    r.process(); // not ready: nothing happens
    EXPECT_EQ (r.getInputLeft(), 16);
    EXPECT_EQ (r.getOutputLeft(), 256);

    for (int rate : { 44101, 47999, 96001, 8191, 192001 })
    {
        // A refusal does not stick: the same object takes a valid rate. 44101 and 44100 share no
        // factor, so the exact fraction would need 44100 phases; a smaller one may be off by
        // 2.9e-5, as 2^(0.05 / 1200) - 1 = 2.89e-5.
        ASSERT_TRUE (r.setRates (rate));
        EXPECT_LE ((r.getInterpolation() + 1) * r.getTaps(), PolyphaseResampler::kMaxKernelFloats) << rate;
        // within 0.05 cents of the true ratio
        EXPECT_NEAR ((double) r.getDecimation() / r.getInterpolation(), rate / 44100.0, rate / 44100.0 * 2.9e-5) << rate;
    }
}

TEST (PolyphaseResampler, StreamEdges)
{
    PolyphaseResampler r;
    ASSERT_TRUE (r.setRates (48000));
    float in[300], out[256];
    for (int i = 0; i < 300; ++i) in[i] = 0.25f;

    r.setInput (in, 300);
    // Without room, no input may be consumed either; the count up to the first window below relies
    // on that.
    r.setOutput (out, 0);
    r.process(); // no room: returns at once
    EXPECT_EQ (r.getInputLeft(), 300);

    r.setInput (in, 0);
    r.setOutput (out, 256);
    r.process(); // toRead > 0 and no input: no output
    EXPECT_EQ (r.getOutputLeft(), 256);

    // 2 * 35 - 1 = 69 samples are taken in and kept, so the single sample passed next completes
    // the window of 70. The output buffer set above stays in use.
    r.setInput (in, 2 * r.getTaps() - 1);
    r.process();
    EXPECT_EQ (r.getOutputLeft(), 256); // one sample short of the first window
    r.setInput (in, 1);
    r.process();
    EXPECT_LT (r.getOutputLeft(), 256);
    EXPECT_EQ (r.getInputLeft(), 0);
}

TEST (PolyphaseResampler, ProcessDoesNotAllocate)
{
    PolyphaseResampler r;
    ASSERT_TRUE (r.setRates (96000));
    const auto x = sine (440.0, 96000.0, 20000);
    float out[256];
    // The kernel and the test signal are allocated before counting starts, and the outputs go to
    // the stack; resampleAll would not do here, as its vector allocates.
    AllocationScope scope;
    for (size_t done = 0; done + 256 <= x.size(); done += 256)
    {
        r.setInput (x.data() + done, 256);
        do
        {
            r.setOutput (out, 256);
            r.process();
        } while (r.getOutputLeft() == 0);
    }
    EXPECT_EQ (scope.count(), 0u);
}
