// Filters: coefficients and measured magnitude responses against their transfer functions,
// the silence tail, the pitch slew, the table rows, state scrubbing and a zero control period.

#include "engine/module/mox_ug_filter.h"
#include "engine/mox_tuner.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace unittest;
using T = EngineEventType;
using cplx = std::complex<double>;

namespace
{
constexpr int kDLFilter = 24, kGenFilter = 34;
constexpr double kPi = 3.14159265358979323846;

/** The pitch whose standard-tuner frequency is closest to hz. */
float pitchFor (float hz)
{
    // Bisection that relies on the frequency rising with the pitch. Sixty halvings of a span of 6
    // go past float precision, so lo and hi end up on or next to each other. A frequency outside
    // the span would give one of its ends.
    Tuner_Standard t;
    float lo = -3.0f, hi = 3.0f;
    for (int i = 0; i < 60; ++i)
    {
        // A frequency that is too low raises lo, any other lowers hi, so the wanted pitch stays
        // between them.
        const float mid = 0.5f * (lo + hi);
        (t.pitchToFrequency (mid) < hz ? lo : hi) = mid;
    }
    return 0.5f * (lo + hi);
}

std::vector<float> sine (double hz, double rate, int n)
{
    std::vector<float> v ((size_t) n);
    // The phase comes from the index and not from a running sum, so no rounding error builds up
    // and amplitude() can use the same angles.
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) std::sin (2.0 * kPi * hz * i / rate);
    return v;
}

/** Amplitude of the component at hz over samples [from, end). */
double amplitude (const std::vector<float>& y, double hz, double rate, size_t from)
{
    // Correlating with both sine and cosine makes the result independent of the phase shift the
    // filter adds. The factor 2 / N scales a unit sine to about 1; a span that is not a whole
    // number of cycles leaves a small error.
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < y.size(); ++i)
    {
        const double ph = 2.0 * kPi * hz * (double) i / rate;
        s += y[i] * std::sin (ph);
        c += y[i] * std::cos (ph);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (double) (y.size() - from);
}

// Runs a unit sine through the filter and returns the amplitude that comes out. With keep set, the
// fixture passes to the caller, who reads the coefficients from the unit and must delete it;
// otherwise it is deleted here.
double measure (int type, int filterType, float pitch, float resonance, double hz, double rate, UnitFixture** keep = nullptr)
{
    const int n = 16384;
    auto* f = new UnitFixture (type, { stream (sine (hz, rate, n)), constant (pitch), constant (resonance) }, (float) rate);
    f->event (setInt (0, T::SetFilterType, filterType));
    f->runOneBlock (n);
    EXPECT_EQ (f->allocations(), 0u);
    // The first 4096 samples are left out so that the start-up transient does not count, which
    // leaves 12288 for the measurement.
    const double a = amplitude (f->output(), hz, rate, 4096);
    if (keep != nullptr)
        *keep = f;
    else
        delete f;
    return a;
}

//==============================================================================
TEST (UGGenFilter, OnePoleCoefficientsFollowTheBilinearFormula)
{
    const float rate = 48000.0f;
    const float pitch = pitchFor (1000.0f);
    UnitFixture f (kGenFilter, { constant (1.0f), constant (pitch) }, rate);
    f.runOneBlock (4000);
    const auto* u = f.unitAs<UGGenFilter>();
    // w is the cutoff in radians per second and 96000 is twice the rate. At 1000 Hz, C0 and C1 are
    // about 0.0614 and C2 about 0.8771. The DC gain (C0 + C1) / (1 - C2) is 2qw / 2qw = 1, which
    // the last check sees in the output.
    const float w = Tuner_Standard().pitchToFrequency (pitch) * 6.2831855f;
    const float q = 1.0f / (w + 96000.0f);
    EXPECT_FLOAT_EQ (u->getC0(), q * w);
    EXPECT_FLOAT_EQ (u->getC1(), q * w);
    EXPECT_FLOAT_EQ (u->getC2(), (96000.0f - w) * q);
    EXPECT_NEAR (f.output()[3999], 1.0f, 1.0e-5f); // unity gain at DC
}

TEST (UGGenFilter, HighPassRemovesDC)
{
    UnitFixture f (kGenFilter, { constant (1.0f), constant (pitchFor (200.0f)) }, 48000.0f);
    f.event (setInt (0, T::SetFilterType, 1));
    f.runRandom (20000, 3);
    // The start of the constant input is a step, which a high-pass lets through almost whole;
    // after that only DC is left, and it dies away.
    EXPECT_GT (f.output()[0], 0.9f);
    EXPECT_NEAR (f.output()[19999], 0.0f, 1.0e-5f);
}

struct ResponseCase
{
    int type;
    double hz;
};

class UGGenFilterResponse : public ::testing::TestWithParam<ResponseCase> {};

// The expected magnitude is built from the coefficients the unit holds, so this checks how the
// filter applies them. How they are derived from the pitch is the subject of the other tests.
TEST_P (UGGenFilterResponse, MagnitudeMatchesTransferFunction)
{
    const auto c = GetParam();
    const double rate = 48000.0;
    // The notch is centred on 6000 Hz, so its middle case sits right on the null. The other two
    // types turn over at 1500 Hz, also a measured case.
    const float pitch = c.type == 2 ? pitchFor (6000.0f) : pitchFor (1500.0f);
    UnitFixture* f = nullptr;
    const double measured = measure (kGenFilter, c.type, pitch, 0.9f, c.hz, rate, &f);
    const auto* u = f->unitAs<UGGenFilter>();
    // A delay of one sample, taken at the measured frequency on the unit circle.
    const cplx z1 = std::polar (1.0, -2.0 * kPi * c.hz / rate);
    cplx h;
    // The notch is a sum of three input taps with no feedback. The other types have two input taps
    // and feed the last output back through C2, which gives the denominator.
    if (c.type == 2)
        h = (double) u->getC0() + (double) u->getC1() * z1 + (double) u->getC2() * z1 * z1;
    else
        h = ((double) u->getC0() + (double) u->getC1() * z1) / (1.0 - (double) u->getC2() * z1);
    // The fixed 2.0e-4 is needed at the null, where one percent of an expected value near 0 would
    // leave no room for measurement error.
    EXPECT_NEAR (measured, std::abs (h), 0.01 * std::abs (h) + 2.0e-4) << "type " << c.type << " at " << c.hz;
    delete f;
}

INSTANTIATE_TEST_SUITE_P (Cases, UGGenFilterResponse,
                          ::testing::Values (ResponseCase { 0, 100.0 }, ResponseCase { 0, 1500.0 }, ResponseCase { 0, 9000.0 },
                                             ResponseCase { 1, 100.0 }, ResponseCase { 1, 1500.0 }, ResponseCase { 1, 9000.0 },
                                             ResponseCase { 2, 1000.0 }, ResponseCase { 2, 6000.0 }, ResponseCase { 2, 15000.0 }));

TEST (UGGenFilter, NotchAtAQuarterOfTheRateCancelsThatSine)
{
    const double rate = 44100.0;
    const float pitch = pitchFor ((float) rate / 4.0f);
    // The sine uses the frequency the tuner gives back for the pitch, not rate / 4, so rounding in
    // the pitch does not move it off the null.
    const float f0 = Tuner_Standard().pitchToFrequency (pitch);
    UnitFixture* f = nullptr;
    const double a = measure (kGenFilter, 2, pitch, 1.0f, f0, rate, &f);
    // With taps 0.5, 0 and 0.5 the output is the mean of x[n] and x[n-2]. At a quarter of the rate
    // these are half a cycle apart, so they cancel.
    EXPECT_NEAR (f->unitAs<UGGenFilter>()->getC1(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (f->unitAs<UGGenFilter>()->getC0(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (f->unitAs<UGGenFilter>()->getC2(), 0.5f, 1.0e-4f);
    EXPECT_LT (a, 1.0e-3);
    delete f;
}

TEST (UGGenFilter, SilentInputRingsOutThenReportsZero)
{
    UnitFixture f (kGenFilter, { randomStream (3), constant (pitchFor (500.0f)) }, 48000.0f);
    // The input falls silent at 512, a block boundary. The block from 512 must still play the
    // filter's tail, and only the one from 768 on may report zero.
    f.driveAt (512, 0, Drive::Zero);
    f.run (2048, { 256 });
    EXPECT_FALSE (f.flagsAt (512).zero);
    EXPECT_NE (f.output()[600], 0.0f);
    EXPECT_TRUE (f.flagsAt (768).zero);
    EXPECT_EQ (f.output()[800], 0.0f);
}

TEST (UGGenFilter, LiveCutoffIsSlewLimited)
{
    std::vector<float> pitch (1024, 0.0f);
    for (size_t i = 100; i < pitch.size(); ++i)
        pitch[i] = 0.5f;
    UnitFixture f (kGenFilter, { randomStream (2), stream (pitch, true) }, 48000.0f);
    f.runOneBlock (130);
    // The pitch steps at sample 100, so 30 of the 130 samples have moved it: 30 * 0.0085 = 0.255.
    EXPECT_NEAR (f.unitAs<UGGenFilter>()->getSmoothedPitch(), 30 * 0.0085f, 1.0e-4f);
    f.runOneBlock (30);
    // After 58 steps the pitch is at 0.493. The 0.007 that remain are less than one step, so the
    // next sample lands on 0.5 and does not overshoot.
    EXPECT_NEAR (f.unitAs<UGGenFilter>()->getSmoothedPitch(), 0.5f, 1.0e-5f);
}

TEST (FilterSlew, StepRules)
{
    // The arguments are the target, the present value and the slew.
    EXPECT_NEAR (slewPitch (0.005f, 0.0f, 0.0085f), 0.005f, 1.0e-7f); // closer than the slew: jump
    EXPECT_NEAR (slewPitch (0.5f, 0.0f, 0.0085f), 0.0085f, 1.0e-7f);  // up to 1 away: a fixed step
    EXPECT_NEAR (slewPitch (4.0f, 0.0f, 0.0085f), 0.034f, 1.0e-6f);   // beyond: 0.85 % of the distance
}

//==============================================================================
TEST (UGDLFilter, TableRowsHoldTheGivenValues)
{
    // A table is read as rows of 11 entries, so 110 + 2 is column 2 of row 10. Tables 0 and 2 hold
    // k for the two sections, tables 1 and 3 hold q.
    EXPECT_FLOAT_EQ (UGDLFilter::table (0)[1], 0.623991f);
    EXPECT_FLOAT_EQ (UGDLFilter::table (0)[110 + 2], 1.29208f);
    EXPECT_FLOAT_EQ (UGDLFilter::table (1)[10], 0.511803f);
    EXPECT_FLOAT_EQ (UGDLFilter::table (2)[110 + 8], 1.90061f);
    EXPECT_FLOAT_EQ (UGDLFilter::table (3)[110 + 1], 0.00169736f);
    EXPECT_FLOAT_EQ (UGDLFilter::table (3)[10], 2.35764f);
}

TEST (UGDLFilter, EverySectionIsStableAcrossTheInterpolatedGrid)
{
    // a section is x -> W -> B -> A with old B and A: poles inside the unit circle when
    // 0 < k q < 2 and k^2 < 4 - 2 k q; checked at the points the bilinear lookup can reach
    for (int sec = 0; sec < 2; ++sec)
        for (int ci = 0; ci <= 100; ++ci)
            for (int ri = 0; ri <= 98; ++ri)
            {
                const float u = (float) ci * 0.1f, v = (float) ri * 0.1f;
                const int i = (int) u, j = (int) v;
                const float fu = u - (float) i, fv = v - (float) j;
                // Bilinear weights of the four neighbours: u = 3.4 and v = 2.5 start from entry 3
                // + 11 * 2 = 25 and weigh the four by 0.3, 0.2, 0.3 and 0.2.
                auto at = [&] (const float* t) {
                    const int x = i + 11 * j;
                    return (1 - fv) * (1 - fu) * t[x] + (1 - fv) * fu * t[x + 1] + fv * (1 - fu) * t[x + 11] + fv * fu * t[x + 12];
                };
                const double k = at (UGDLFilter::table (2 * sec)), q = at (UGDLFilter::table (2 * sec + 1));
                ASSERT_GT (k * q, 0.0) << sec << " " << ci << " " << ri;
                ASSERT_LT (k * q, 2.0);
                ASSERT_LT (k * k, 4.0 - 2.0 * k * q) << sec << " " << ci << " " << ri;
            }
}

/** |H| of the two cascaded sections at the tap of the filter type, times the gain. */
double dlResponse (const UGDLFilter& u, int type, double hz, double rate)
{
    const cplx z1 = std::polar (1.0, -2.0 * kPi * hz / rate);
    // Dividing by d is a running sum in the time domain. It is 0 at DC, so hz must not be 0 here.
    const cplx d = 1.0 - z1;
    // W is the input plus its last sample, less the delayed q B + A, where B is the running sum of
    // k W and A that of k B. Type 0 taps A (low-pass), type 1 taps W (high-pass) and type 2 taps B
    // (band-pass).
    auto section = [&] (double k, double q) {
        const cplx w = (1.0 + z1) / (1.0 + z1 * (q * k / d + k * k / (d * d)));
        return type == 0 ? w * k * k / (d * d) : type == 1 ? w : w * k / d;
    };
    return std::abs (section (u.getCoefficient (0), u.getCoefficient (1)) * section (u.getCoefficient (2), u.getCoefficient (3))) * u.getGain();
}

class UGDLFilterResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P (UGDLFilterResponse, MagnitudeMatchesTransferFunction)
{
    const auto c = GetParam();
    const double rate = 44100.0;
    UnitFixture* f = nullptr;
    const double measured = measure (kDLFilter, c.type, pitchFor (2000.0f), 0.4f, c.hz, rate, &f);
    const double expected = dlResponse (*f->unitAs<UGDLFilter>(), c.type, c.hz, rate);
    EXPECT_NEAR (measured, expected, 0.01 * expected + 2.0e-4) << "type " << c.type << " at " << c.hz;
    delete f;
}

INSTANTIATE_TEST_SUITE_P (Cases, UGDLFilterResponse,
                          ::testing::Values (ResponseCase { 0, 200.0 }, ResponseCase { 0, 2000.0 }, ResponseCase { 0, 8000.0 },
                                             ResponseCase { 1, 200.0 }, ResponseCase { 1, 8000.0 }, ResponseCase { 2, 2000.0 }));

TEST (UGDLFilter, LowPassPassesDCAndCutoffAboveNyquistUsesTheLastColumn)
{
    UnitFixture f (kDLFilter, { constant (0.5f), constant (pitchFor (30000.0f)), constant (0.98f) }, 44100.0f);
    f.runOneBlock (8000);
    const auto* u = f.unitAs<UGDLFilter>();
    // c = 1 and r = 0.98: column 10, rows 9 and 10
    const float k2 = 0.2f * UGDLFilter::table (2)[99 + 10] + 0.8f * UGDLFilter::table (2)[110 + 10];
    EXPECT_NEAR (u->getCoefficient (2), k2, 1.0e-5f);
    // At r = 0.98 this is 0.24 / 4.92, about 0.0488, so the gain falls as the resonance rises.
    EXPECT_FLOAT_EQ (u->getGain(), 0.24f / (4.0f * 0.98f + 1.0f));
    // Each low-pass section has a gain of 2 at DC, because its input is added to its last sample.
    // The two make 4, and 0.5 * 4 * 0.0488 is about 0.098.
    EXPECT_NEAR (f.output()[7999], 0.5f * 4.0f * u->getGain(), 1.0e-3f);
}

TEST (UGDLFilter, NonFiniteStatesAreScrubbedAtTheNextBlock)
{
    std::vector<float> x (2048, 0.25f);
    x[10] = NAN;
    UnitFixture f (kDLFilter, { stream (x), constant (pitchFor (1000.0f)), constant (0.2f) }, 44100.0f);
    // The NaN enters in the first block and the feedback keeps it there, so sample 100 is NaN
    // although its input is 0.25. Without scrubbing, the states would carry it to the last sample.
    f.run (2048, { 256 });
    EXPECT_TRUE (std::isnan (f.output()[100]));
    EXPECT_TRUE (std::isfinite (f.output()[2047]));
}

TEST (Filters, ZeroControlPeriodAndControlRateStreamsRun)
{
    // 2000 Hz gives a control period of 0
    for (int type : { kGenFilter, kDLFilter })
    {
        // The pitch creeps from 0 to about 0.102 over the run, so the coefficients have to keep
        // changing while there is no control period to pace them.
        UnitFixture f (type, { randomStream (1), ramp (0.0f, 0.0001f, 1024, false), randomStream (5, 0.5f, false) }, 2000.0f);
        EXPECT_EQ (f.engine().getControlPeriod(), 0);
        f.runRandom (1024, 6);
        for (float y : f.output())
            ASSERT_TRUE (std::isfinite (y));
        EXPECT_EQ (f.allocations(), 0u);
    }
}
} // namespace
