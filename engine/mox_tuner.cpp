/*
 * Computes frequencies and ratios as powers of two. Both tunings hand their runs to one helper and
 * differ only in the offset. It takes four values per step where SSE2 exists and finishes in a
 * scalar loop, so n needs no particular multiple.
 */
#include "engine/mox_tuner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
/** 440 * fastPow2 (p * 5.3333335 + offset) over a run, four at a time; the same operations in the
    same order as the single form, so the same values. */
void pitchRun (const float* p, float* f, int n, float offset) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps (5.3333335f), off = _mm_set1_ps (offset);
    const __m128 lo = _mm_set1_ps (-120.0f), hi = _mm_set1_ps (100.0f);
    const __m128 half = _mm_set1_ps (0.5f), magic = _mm_set1_ps (12582912.0f), one = _mm_set1_ps (1.0f);
    const __m128 c3 = _mm_set1_ps (0.07944023609161377f), c2 = _mm_set1_ps (0.2244943380355835f),
                 c1 = _mm_set1_ps (0.6960656642913818f), a440 = _mm_set1_ps (440.0f);
    const __m128i magicBits = _mm_set1_epi32 (0x4b400000);
    for (; i + 4 <= n; i += 4)
    {
        __m128 e = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (p + i), scale), off);
        e = _mm_min_ps (_mm_max_ps (e, lo), hi); // max gives lo for NaN
        // Adding 12582912 (1.5 * 2^23) leaves no mantissa bits for a fraction, so the low bits
        // hold the rounded integer. For e = 2.25, 1.75 rounds to k = 2 and x is 0.25.
        const __m128 shifted = _mm_add_ps (_mm_sub_ps (e, half), magic);
        const __m128i k = _mm_sub_epi32 (_mm_castps_si128 (shifted), magicBits);
        const __m128 x = _mm_sub_ps (e, _mm_cvtepi32_ps (k));
        __m128 q = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, x), c2), x), c1), x), one);
        // Adding k to the exponent field multiplies q by 2^k.
        q = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (q), _mm_slli_epi32 (k, 23)));
        _mm_storeu_ps (f + i, _mm_mul_ps (a440, q));
    }
#endif
    for (; i < n; ++i)
        f[i] = 440.0f * Tuner::fastPow2 (p[i] * 5.3333335f + offset);
}
} // namespace

float Tuner_Standard::pitchToFrequency (float p) const noexcept
{
    // Pitch 5/64 = 0.078125 makes the exponent about 0, hence 440 Hz; one more 1/64 is a semitone,
    // 1/12 in the exponent.
    return 440.0f * fastPow2 (p * 5.3333335f - 0.41666666f);
}

void Tuner_Standard::pitchesToFrequencies (const float* p, float* f, int n) const noexcept
{
    pitchRun (p, f, n, -0.41666666f);
}

float Tuner_Standard::transposeToRatio (float t) const noexcept
{
    return fastPow2 (((t + 1.0f) * 64.0f - 64.0f) * 0.083333336f);
}

float Tuner_Standard_C5::pitchToFrequency (float p) const noexcept
{
    return 440.0f * fastPow2 (p * 5.3333335f + 0.5833333f);
}

void Tuner_Standard_C5::pitchesToFrequencies (const float* p, float* f, int n) const noexcept
{
    pitchRun (p, f, n, 0.5833333f);
}
