#include "rulp/pitch/rulp_PitchDetector.h"

#include "engine/mox_simd.h"
#include "engine/mox_utils.h"
#include "rulp/pitch/rulp_PitchDifferencesAvx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PitchDetector::PitchDetector()
{
    storage = static_cast<float*> (mox::alignedAlloc (sizeof (float) * (size_t) (kStorageFrames * frameSize)));
    frame = storage;
    if (frame != nullptr)
        std::memset (frame, 0, sizeof (float) * (size_t) frameSize);
}

PitchDetector::~PitchDetector() { mox::alignedFree (storage); }

void PitchDetector::reset() noexcept
{
    if (! frameClear && frame != nullptr)
        std::memset (frame, 0, sizeof (float) * (size_t) frameSize);
    frameClear = true;
    carryLags = 1;
    differenceLags = 0;
}

float PitchDetector::detect (const float* block) noexcept
{
    if (frame == nullptr || block == nullptr)
        return 0.0f;

    bool voiced = false;
    for (int i = 0; i < kBlockSize; ++i)
        if (! (block[i] >= -silenceThreshold && block[i] <= silenceThreshold))
        {
            voiced = true;
            break;
        }

    if (! voiced)
    {
        reset();
        return 0.0f;
    }

    frameClear = false;
    const int slide = hopSize < kBlockSize ? hopSize : kBlockSize;
    if (slide != frameSize / 4)
        carryLags = 1; // the carried sums are for a frame moved on by half the window
    // the frame moves on through its storage; only at the storage's end do its samples move back
    if (frame + frameSize + slide <= storage + kStorageFrames * frameSize)
        frame += slide;
    else
    {
        std::memmove (storage, frame + slide, sizeof (float) * (size_t) (frameSize - slide));
        frame = storage;
    }
    std::memcpy (frame + frameSize - slide, block, sizeof (float) * (size_t) slide);

    const float e = estimatePeriod();
    return e > 0.0f ? e : 0.0f;
}

float PitchDetector::refineOffset (float A, float B, float C, double period, float parabolic) noexcept
{
    // The difference function of a periodic signal dips like 1 - cos (w (tau - k T)) around each
    // multiple of its period T, with w = 2 pi / T. Fitting that curve instead of a parabola removes
    // the bias that a parabola has for short periods; for long periods both agree.
    if (period < 2.0)
        return parabolic;
    const double w = 6.283185307179586 / period;
    const double num = ((double) A - (double) C) * (1.0 - std::cos (w));
    const double den = ((double) A + (double) C - 2.0 * (double) B) * std::sin (w);
    if (! (std::fabs (den) > 0.0))
        return parabolic;
    const double offset = std::atan (num / den) / w;
    if (! std::isfinite (offset) || offset < -1.0 || offset > 1.0)
        return parabolic;
    return (float) offset;
}

float PitchDetector::parabolicOffset (float A, float B, float C) noexcept
{
    const float den = 2.0f * (A + C - 2.0f * B);
    if ((A == B && B == C) || ! (std::fabs (den) > 1.0e-30f))
        return 0.0f;
    float offset = (A - C) / den;
    if (! std::isfinite (offset)) offset = 0.0f;
    if (offset < -1.0f) offset = -1.0f;
    if (offset > 1.0f) offset = 1.0f;
    return offset;
}

namespace
{
// Sum of squared differences between the frame's first n samples and those tau later (n a
// multiple of 4).
inline float squaredDifference (const float* x, int tau, int n) noexcept
{
    const float* y = x + tau;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    for (int i = 0; i < n; i += 4)
    {
        const float d0 = x[i] - y[i];
        const float d1 = x[i + 1] - y[i + 1];
        const float d2 = x[i + 2] - y[i + 2];
        const float d3 = x[i + 3] - y[i + 3];
        a0 += d0 * d0;
        a1 += d1 * d1;
        a2 += d2 * d2;
        a3 += d3 * d3;
    }
    return (a0 + a1) + (a2 + a3);
}

#if defined(__SSE2__)
// Adds the squared differences of the samples from to to (a multiple of 4 apart) to four
// accumulators, one per lag tau + k, each lane one position modulo 4 (y = x + tau).
inline void addSquaredDifferences4 (const float* x, const float* y, int from, int to, __m128 acc[4]) noexcept
{
    __m128 a0 = acc[0], a1 = acc[1], a2 = acc[2], a3 = acc[3];
    for (int i = from; i < to; i += 4)
    {
        const __m128 v = _mm_loadu_ps (x + i);
        const __m128 d0 = _mm_sub_ps (v, _mm_loadu_ps (y + i));
        const __m128 d1 = _mm_sub_ps (v, _mm_loadu_ps (y + i + 1));
        const __m128 d2 = _mm_sub_ps (v, _mm_loadu_ps (y + i + 2));
        const __m128 d3 = _mm_sub_ps (v, _mm_loadu_ps (y + i + 3));
        a0 = _mm_add_ps (a0, _mm_mul_ps (d0, d0));
        a1 = _mm_add_ps (a1, _mm_mul_ps (d1, d1));
        a2 = _mm_add_ps (a2, _mm_mul_ps (d2, d2));
        a3 = _mm_add_ps (a3, _mm_mul_ps (d3, d3));
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
}

// Each lag's value from its four partial sums: (a0 + a1) + (a2 + a3).
inline void addPositions4 (const __m128 acc[4], float* out) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        alignas (16) float a[4];
        _mm_store_ps (a, acc[k]);
        out[k] = (a[0] + a[1]) + (a[2] + a[3]);
    }
}
#endif

// squaredDifference for the four lags tau to tau + 3 at once, as four independent chains instead
// of one. Each chain keeps four partial sums, one per position modulo 4, over each half of the
// samples apart; a lag's value adds the halves' partial sums, then the positions. The first
// half's sums may come from carry (null: computed here); the second half's go to carryOut: they
// are the first half's sums of the frame moved on by n / 2.
inline void squaredDifferences4 (const float* x, int tau, int n, float* out, const float* carry, float* carryOut) noexcept
{
#if defined(__SSE2__)
    const float* y = x + tau;
    const int half = n / 2;
    __m128 a[4];
    for (int k = 0; k < 4; ++k)
        a[k] = carry != nullptr ? _mm_loadu_ps (carry + 4 * k) : _mm_setzero_ps();
    if (carry == nullptr)
        addSquaredDifferences4 (x, y, 0, half, a);
    __m128 b[4];
    for (int k = 0; k < 4; ++k)
        b[k] = _mm_setzero_ps();
    addSquaredDifferences4 (x, y, half, n, b);
    for (int k = 0; k < 4; ++k)
    {
        _mm_storeu_ps (carryOut + 4 * k, b[k]);
        a[k] = _mm_add_ps (a[k], b[k]);
    }
    addPositions4 (a, out);
#else
    (void) carry;
    (void) carryOut;
    for (int k = 0; k < 4; ++k)
        out[k] = squaredDifference (x, tau + k, n);
#endif
}

// squaredDifference for the four lags tau to tau + 3 in one pass: the same sums, in the same order.
inline void wholeSquaredDifferences4 (const float* x, int tau, int n, float* out) noexcept
{
#if defined(__SSE2__)
    __m128 a[4];
    for (int k = 0; k < 4; ++k)
        a[k] = _mm_setzero_ps();
    addSquaredDifferences4 (x, x + tau, 0, n, a);
    addPositions4 (a, out);
#else
    for (int k = 0; k < 4; ++k)
        out[k] = squaredDifference (x, tau + k, n);
#endif
}
} // namespace

double PitchDetector::refineAtMultiple (double period, int computed) const noexcept
{
    // The dip at k T has the same shape as the one at T, so the fit's error in samples stays about
    // the same there while the period's error is divided by k. Short periods sit on a coarse lag
    // grid; this takes the largest multiple whose neighbours still fit the frame.
    const int maxLag = frameSize - frameSize / 2; // the last lag whose W samples lie in the frame
    const int k = (int) (((double) maxLag - 1.5) / period);
    if (k < 2)
        return period;

    const int W = frameSize / 2;
    int lag = (int) std::lround (period * k);

    // The lags around lag that the search did not reach, computed in one pass on first use: lag - 1
    // to lag + 2, or lag - 3 to lag + 4 with AVX, moved to fit the frame.
    const bool wide = mox::useAvx();
    const int span = wide ? 8 : 4;
    const int nearStart = std::max (1, std::min (lag - (wide ? 3 : 1), frameSize - W - span + 1));
    float nearby[8];
    bool nearbyDone = false;
    auto d = [&] (int tau)
    {
        if (tau <= computed)
            return diff[tau];
        if (tau < nearStart || tau >= nearStart + span)
            return squaredDifference (frame, tau, W);
        if (! nearbyDone)
        {
            if (wide)
                rulp::wholeSquaredDifferences8Avx (frame, nearStart, W, nearby);
            else
                wholeSquaredDifferences4 (frame, nearStart, W, nearby);
            nearbyDone = true;
        }
        return nearby[tau - nearStart];
    };

    float A = d (lag - 1), B = d (lag), C = d (lag + 1);

    // The first estimate can be off by a few lags at k T for rough waveforms: walk down to the dip.
    for (int step = 0; step < 3 && ! (B <= A && B <= C); ++step)
    {
        if (A < C)
        {
            if (lag - 2 < 1)
                return period;
            --lag;
            C = B;
            B = A;
            A = d (lag - 1);
        }
        else
        {
            if (lag + 2 > maxLag)
                return period;
            ++lag;
            A = B;
            B = C;
            C = d (lag + 1);
        }
    }
    if (! (B <= A && B <= C))
        return period;

    const float offset = refineOffset (A, B, C, period, parabolicOffset (A, B, C));
    const double refined = ((double) lag + offset) / k;
    return std::isfinite (refined) && std::fabs (refined - period) < 0.5 ? refined : period;
}

float PitchDetector::estimatePeriod() noexcept
{
    const int W = frameSize / 2;
    const float* x = frame;

    // Difference function and its cumulative-mean normalisation, lag by lag; the search below
    // needs lags up to tau only, so a dip that ends it early spares the longer lags. A lag whose
    // running sum is still zero (a zero-padded frame) has no defined value and is never a
    // candidate.
    float sum = 0.0f;
    float best = 1.0e8f;
    double period = 1.0;
    int tau = 1;
    bool found = false;
    // lags computed ahead, four at a time while they fit the frame; the sums of the first half
    // of the window come from the last frame where it computed them
#if defined(__SSE2__)
    const bool carried = true;
#else
    const bool carried = false;
#endif
    const int carriedLags = carryLags;
    carryLags = 1;
    // with AVX, eight lags at a time (two groups of carried sums) while they fit the frame
    const bool wide = carried && mox::useAvx();
    float ahead[8];
    int aheadStart = -8;
    int aheadEnd = -4;

    for (; tau < W; ++tau)
    {
        if (tau >= aheadEnd && tau + 3 + W <= frameSize)
        {
            aheadStart = tau;
            float* sums = carry[(tau - 1) / 4];
            if (wide && tau + 7 + W <= frameSize)
            {
                aheadEnd = tau + 8;
                rulp::squaredDifferences8Avx (x, tau, W, ahead, aheadEnd <= carriedLags ? sums : nullptr, sums);
            }
            else
            {
                aheadEnd = tau + 4;
                squaredDifferences4 (x, tau, W, ahead, aheadEnd <= carriedLags ? sums : nullptr, sums);
            }
            if (carried)
                carryLags = aheadEnd;
        }
        const float d = tau < aheadEnd ? ahead[tau - aheadStart] : squaredDifference (x, tau, W);
        diff[tau] = d;
        sum += d;
        valid[tau] = sum > 0.0f && std::isfinite (sum);
        norm[tau] = valid[tau] ? d / (sum / (float) tau) : 0.0f;

        if (tau < 3 || ! (valid[tau - 2] && valid[tau - 1] && valid[tau]))
            continue;

        const float a = norm[tau - 2], b = norm[tau - 1], c = norm[tau];
        if (! (b <= a && b <= c))
            continue;

        float m = b;
        const float curv = a - 2.0f * b + c;
        if (! (a == b && b == c) && std::fabs (curv) > 1.0e-20f)
        {
            m = (6.0f * b - a + 3.0f * c - 4.0f * (b - c) * (b - c) / curv) / 8.0f;
            if (! std::isfinite (m))
                m = b;
        }

        if (m < best)
        {
            best = m;
            const float A = diff[tau - 2], B = diff[tau - 1], C = diff[tau];
            const float offset = parabolicOffset (A, B, C);
            const double lag = (double) (tau - 1);
            period = lag + (offset != 0.0f ? refineOffset (A, B, C, lag + offset, offset) : 0.0f);
            if (m < 0.125f)
            {
                found = true;
                break;
            }
        }
    }

    const int computed = tau < W ? tau : W - 1;
    differenceLags = computed;
    if (! found && ! (period > 1.0 && best < 0.4f))
        return 0.0f;

    return (float) ((double) sampleRate / refineAtMultiple (period, computed));
}
