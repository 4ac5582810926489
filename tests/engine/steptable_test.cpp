// The band-limited step and ramp residual tables and the two routines that read them.

#include "engine/module/mox_steptable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace mox;

namespace
{
// Checks the shared step and ramp tables against each other and against expected shapes, then
// checks the two routines that add table entries into a buffer. The tables are indexed in
// sub-steps, 64 to a sample, so entry 64 * r + s is the correction for row r at sub-step s. The
// ideal step sits at index 256, four samples in, which is why the naive step used below comes four
// samples late. The tests only read the tables, so they can run in any order.
const StepTables& tables() { return stepTables(); }

/** Magnitude in dB of the step's impulse response (the slopes) at f cycles per sample. */
double responseDb (double f)
{
    // The slopes telescope to 1 minus the first step value. With a step that starts at 0 the sum
    // at f = 0 is therefore 1, which is 0 dB without any scaling.
    double re = 0.0, im = 0.0;
    for (int k = 0; k < kStepLength; ++k)
    {
        const double w = 2.0 * 3.14159265358979323846 * f * k / kStepSubSteps;
        re += tables().blepTable[(size_t) k].slope * std::cos (w);
        im -= tables().blepTable[(size_t) k].slope * std::sin (w);
    }
    return 20.0 * std::log10 (std::sqrt (re * re + im * im));
}
} // namespace

TEST (StepTable, StepRisesFromZeroToExactlyOneAroundIndex256)
{
    const auto& t = tables();
    // These bracket the non-zero residual. Outside them the step has to equal the ideal one
    // exactly, which is why the two loops below compare without a tolerance.
    int first = -1, last = -1;
    for (int k = 0; k < kStepLength; ++k)
        if (t.blepTable[(size_t) k].value != 0.0f)
        {
            if (first < 0)
                first = k;
            last = k;
        }
    // starts rising some 3 samples before the ideal step, rings down inside the 72 rows
    EXPECT_GT (first, 0);
    EXPECT_LT (first, 128);
    EXPECT_LE (last, 4576);
    for (int k = 4577; k < kStepLength; ++k)
        ASSERT_EQ (t.step[(size_t) k], 1.0) << k;
    for (int k = 0; k < first; ++k)
        ASSERT_EQ (t.step[(size_t) k], 0.0) << k;

    // shape: a third of the rise before the ideal step, half way a quarter sample after it,
    // one overshoot of about 22 % near 5.7 samples
    EXPECT_NEAR (t.step[256], 0.354, 0.01);
    // The search has no bound of its own: it ends because the tail was asserted to be exactly 1
    // above. 4.24 samples is about index 271, some 15 sub-steps after the ideal step.
    int half = 0;
    while (t.step[(size_t) half] < 0.5)
        ++half;
    EXPECT_NEAR (half / 64.0, 4.24, 0.05);
    double peak = 0.0;
    int peakAt = 0;
    for (int k = 0; k < kStepLength; ++k)
        if (t.step[(size_t) k] > peak)
        {
            peak = t.step[(size_t) k];
            peakAt = k;
        }
    EXPECT_NEAR (peak, 1.22, 0.01);
    EXPECT_NEAR (peakAt / 64.0, 5.7, 0.1);
}

TEST (StepTable, ValuesAreTheResidualAndSlopesFollowTheStep)
{
    const auto& t = tables();
    for (int k = 0; k < kStepLength; ++k)
    {
        // The entry at kStepIndex already counts as after the step, so the residual jumps down by
        // 1 there while the slope still follows the smooth curve.
        const double ideal = k >= kStepIndex ? 1.0 : 0.0;
        ASSERT_NEAR (t.blepTable[(size_t) k].value, t.step[(size_t) k] - ideal, 1.0e-7) << k;
        // The last entry has no successor, so its slope leads to the final level of 1.
        const double next = k + 1 < kStepLength ? t.step[(size_t) k + 1] : 1.0;
        ASSERT_NEAR (t.blepTable[(size_t) k].slope, next - t.step[(size_t) k], 1.0e-7) << k;
    }
    // the residual rings down: below 0.03 after 20 samples, 0.002 after 40, 1e-6 over the last 4 rows
    for (int k = 20 * 64; k < kStepLength; ++k)
    {
        // Rows count from the start of the table, so row 20 lies 16 samples after the ideal step.
        const double limit = k >= 68 * 64 ? 1.0e-6 : k >= 40 * 64 ? 2.0e-3 : 3.0e-2;
        ASSERT_LT (std::fabs (t.blepTable[(size_t) k].value), limit) << k;
    }
}

TEST (StepTable, RampTableIsTheRunningIntegralAndReturnsToZero)
{
    const auto& t = tables();
    double sum = 0.0;
    double maxDiff = 0.0;
    for (int m = 0; m <= 4568; ++m)
    {
        // The entry at m is added before the comparison, so the sum includes it. Past index 256
        // the ideal ramp grows by 1/64 per entry and is subtracted.
        sum += t.step[(size_t) m];
        const double expected = sum / 64.0 - std::max (0.0, (m - 256) / 64.0);
        maxDiff = std::max (maxDiff, std::fabs (expected - t.blampTable[(size_t) m]));
    }
    EXPECT_LT (maxDiff, 1.0e-7);
    // The ramp table has one entry more than the step table, hence the inclusive bound.
    for (int m = 4569; m <= kStepLength; ++m)
        ASSERT_EQ (t.blampTable[(size_t) m], 0.0f) << m;

    // the residual integrates to zero, so cutting the table leaves no lasting offset
    EXPECT_LT (std::fabs (t.blampTable[4568]), 1.0e-5);
    // Up to 256 the integral only gains the rising step. After that each entry adds (step - 1) /
    // 64, which is negative until the step first passes 1 near index 319, so the maximum and
    // minimum fall at these two places.
    int maxAt = 0, minAt = 0;
    for (int m = 0; m <= kStepLength; ++m)
    {
        if (t.blampTable[(size_t) m] > t.blampTable[(size_t) maxAt]) maxAt = m;
        if (t.blampTable[(size_t) m] < t.blampTable[(size_t) minAt]) minAt = m;
    }
    EXPECT_EQ (maxAt, 256);
    EXPECT_NEAR (t.blampTable[256], 0.179, 0.005);
    EXPECT_NEAR (minAt, 319, 3);
    EXPECT_NEAR (t.blampTable[(size_t) minAt], -0.143, 0.005);
}

TEST (StepTable, ImpulseResponseIsFlatBelow04AndStopsAtNyquist)
{
    for (double f : { 0.05, 0.1, 0.2, 0.3, 0.4 })
        EXPECT_NEAR (responseDb (f), 0.0, 0.01) << f;
    EXPECT_NEAR (responseDb (0.45), -2.3, 0.5);
    EXPECT_NEAR (responseDb (0.46), -6.0, 0.5);
    EXPECT_LT (responseDb (0.5), -70.0);
    // Energy here would fold back into the audible band once read at one row per sample: 0.64
    // lands on 0.36, 0.8 on 0.2, and whole numbers on 0.
    for (double f : { 0.55, 0.64, 0.8, 1.0, 2.0, 8.0 })
        EXPECT_LT (responseDb (f), -80.0) << f;
}

TEST (StepTable, AddBlepReadsOneSubStepPerRow)
{
    const auto& t = tables();
    struct Case { float offsetInSamples; int subStep; };
    // Whole samples in the offset drop out: 3.25 * 64 = 208, and 208 mod 64 is 16, the same
    // sub-step as for 0.25. An offset of 0.999 gives 63.936, so sub-step 63 with f near 0.936.
    for (const Case c : { Case { 0.0f, 0 }, Case { 0.25f, 16 }, Case { 3.25f, 16 }, Case { 0.999f, 63 } })
    {
        const float inc = 0.01f;
        float ring[72] = {};
        addBlep (ring, c.offsetInSamples * inc, inc, 2.0f);
        const float pos = c.offsetInSamples * inc * 64.0f / inc;
        const float f = pos - (float) (int) pos;
        for (int r = 0; r < 72; ++r)
        {
            const auto& e = t.blepTable[(size_t) (64 * r + c.subStep)];
            ASSERT_NEAR (ring[r], 2.0f * (e.value + f * e.slope), 1.0e-6f) << c.offsetInSamples << " row " << r;
        }
    }
    float ring[72] = {};
    addBlep (ring, 0.0f, 0.01f, 1.0f);
    EXPECT_FLOAT_EQ (ring[4], t.blepTable[256].value);
}

TEST (StepTable, AddBlepTurnsADelayedNaiveStepIntoTheBandLimitedOne)
{
    const auto& t = tables();
    for (float frac : { 0.0f, 0.3f, 0.75f })
    {
        const float inc = 0.02f;
        float ring[80] = {};
        for (int r = 4; r < 80; ++r)
            ring[r] = 1.0f; // naive unit step, 4 samples late
        addBlep (ring, frac * inc, inc, 1.0f);
        for (int r = 0; r < 72; ++r)
        {
            // Row 4 is the first with pos at or above 256 for any fraction below 1, so the 1
            // subtracted in the residual cancels the naive step exactly where it begins.
            const double pos = 64.0 * r + 64.0 * frac;
            const int i = (int) pos;
            const double b = t.step[(size_t) i] + (pos - i) * ((i + 1 < kStepLength ? t.step[(size_t) i + 1] : 1.0) - t.step[(size_t) i]);
            ASSERT_NEAR (ring[r], b, 2.0e-6) << frac << " row " << r;
        }
        // The correction covers 72 rows, so the samples behind it must stay untouched.
        for (int r = 72; r < 80; ++r)
            EXPECT_EQ (ring[r], 1.0f);
    }
}

TEST (StepTable, AddBlampScalesByIncrementAndSurvivesBadOffsets)
{
    const auto& t = tables();
    float ring[72] = {};
    // The height is multiplied by the increment: 2 * 0.05 gives the factor 0.1 expected below.
    addBlamp (ring, 0.0f, 0.05f, 2.0f);
    for (int r = 0; r < 72; ++r)
        ASSERT_NEAR (ring[r], 0.1f * t.blampTable[(size_t) (64 * r)], 1.0e-7f);

    // negative, huge and undefined offsets read valid entries and add finite corrections
    for (float offset : { -0.013f, -5.0f, 1.0e30f, -1.0e30f, INFINITY, NAN })
    {
        float a[72] = {}, b[72] = {};
        // The tiny increment magnifies the offset: -5 / 0.00001 is -500000 samples, far outside
        // the table. A float that does not fit an int has no defined conversion, so the position
        // must be bounded before it becomes an index.
        addBlep (a, offset, 0.00001f, 1.0f);
        addBlamp (b, offset, 0.00001f, 1.0f);
        for (int r = 0; r < 72; ++r)
        {
            ASSERT_TRUE (std::isfinite (a[r])) << offset;
            ASSERT_TRUE (std::isfinite (b[r])) << offset;
        }
    }
}
