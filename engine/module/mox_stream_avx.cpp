/*
 * Provides AVX loops that add, multiply, clamp and shape runs of float samples, compiled only when
 * the target has AVX. Sums and products share one template that picks a loop by operand strides,
 * and accumulation is addition with the destination as first operand. Oscillator shapes are chosen
 * once per run, then computed eight lanes at a time. Loads and stores are unaligned, so pointers
 * need no special alignment, and leftover samples are finished without touching memory past the
 * run.
 */
#include "engine/module/mox_stream_avx.h"

#if defined(__AVX__)
#include <immintrin.h>

namespace
{
/** op (a[i], b[i]) over n samples for the stride mixes 1/1, 1/0 and 0/1, operands in order. */
template <typename Op256, typename Op128, typename Op>
inline void binary (float* dst, const float* a, int strideA, const float* b, int strideB, int n,
                    Op256 op256, Op128 op128, Op op) noexcept
{
    int i = 0;
    // Each step loads its operands before it stores, so dst may be the same array as a or b; a dst
    // that overlaps one at a shifted position would read back results.
    if (strideA == 1 && strideB == 1)
    {
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps (dst + i, op256 (_mm256_loadu_ps (a + i), _mm256_loadu_ps (b + i)));
        // Fewer than eight samples remain, so one group of four at most: 15 samples go as 8, 4 and
        // 3.
        if (i + 4 <= n)
        {
            _mm_storeu_ps (dst + i, op128 (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
            i += 4;
        }
        for (; i < n; ++i)
            dst[i] = op (a[i], b[i]);
    }
    else if (strideB == 0)
    {
        // The constant is read once, even when n is 0, so b must point to a valid float. Here a is
        // read with stride 1 whatever strideA says, so two constant operands do not belong in this
        // function.
        const float v = *b;
        const __m256 v8 = _mm256_set1_ps (v);
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps (dst + i, op256 (_mm256_loadu_ps (a + i), v8));
        if (i + 4 <= n)
        {
            // The low half of the eight-lane constant serves as the four-lane one.
            _mm_storeu_ps (dst + i, op128 (_mm_loadu_ps (a + i), _mm256_castps256_ps128 (v8)));
            i += 4;
        }
        for (; i < n; ++i)
            dst[i] = op (a[i], v);
    }
    else
    {
        const float v = *a;
        const __m256 v8 = _mm256_set1_ps (v);
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps (dst + i, op256 (v8, _mm256_loadu_ps (b + i)));
        if (i + 4 <= n)
        {
            // The constant stays on the left, as it does in the other two loops of this branch, so
            // an op that depends on operand order still works.
            _mm_storeu_ps (dst + i, op128 (_mm256_castps256_ps128 (v8), _mm_loadu_ps (b + i)));
            i += 4;
        }
        for (; i < n; ++i)
            dst[i] = op (v, b[i]);
    }
}
/** UGLFO's formulas for its shape S, operation for operation:
      ramp target 2 x - 1; sine -((t -0.4052847) |t| + t 1.2732395) with t = (x - 0.5) 2 pi;
      triangle x >= 0.5 ? 3 - 4 x : 4 x - 1; square target x < 0.5 ? -1 : 1 */
template <int S>
inline __m256 lfoValue (__m256 v) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f), one = _mm256_set1_ps (1.0f);
    if constexpr (S == 0)
        return _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (2.0f), v), one);
    else if constexpr (S == 1)
    {
        // Only the sign bit is set in -0.0f, so andnot with it gives the absolute value and xor
        // negates.
        const __m256 sign = _mm256_set1_ps (-0.0f);
        const __m256 t = _mm256_mul_ps (_mm256_sub_ps (v, half), _mm256_set1_ps (6.2831855f));
        const __m256 curve = _mm256_mul_ps (_mm256_mul_ps (t, _mm256_set1_ps (-0.4052847f)), _mm256_andnot_ps (sign, t));
        // The result is a parabola for each half cycle. At v = 0.25, t is about -1.5708, the curve
        // term 1 and the linear term -2; their sum -1 is negated to 1.
        return _mm256_xor_ps (sign, _mm256_add_ps (curve, _mm256_mul_ps (t, _mm256_set1_ps (1.2732395f))));
    }
    else if constexpr (S == 2)
    {
        const __m256 four = _mm256_mul_ps (_mm256_set1_ps (4.0f), v);
        const __m256 falling = _mm256_cmp_ps (v, half, _CMP_GE_OQ);
        // Both slopes are computed and the mask keeps one per lane: 0.25 gives 0, 0.5 gives the
        // peak 1 and 0.75 gives 0 again. A NaN compares false, takes the rising formula and stays
        // NaN.
        return _mm256_or_ps (_mm256_and_ps (falling, _mm256_sub_ps (_mm256_set1_ps (3.0f), four)),
                             _mm256_andnot_ps (falling, _mm256_sub_ps (four, one)));
    }
    else // 1 with its sign set where x < 0.5: -1 there
        return _mm256_or_ps (one, _mm256_and_ps (_mm256_cmp_ps (v, half, _CMP_LT_OQ), _mm256_set1_ps (-0.0f)));
}

template <int S>
inline void lfoRun (const float* x, float* dst, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (dst + i, lfoValue<S> (_mm256_loadu_ps (x + i)));
    if (i < n)
    {
        // the last few samples through a padded vector: lanes are independent
        float in[8] {}, out[8];
        for (int j = 0; i + j < n; ++j)
            in[j] = x[i + j];
        // A direct load at x + i would read past the end of x. With 11 samples, 3 are left; the 5
        // zero lanes are computed too, but their results are dropped.
        _mm256_storeu_ps (out, lfoValue<S> (_mm256_loadu_ps (in)));
        for (int j = 0; i + j < n; ++j)
            dst[i + j] = out[j];
    }
}
} // namespace

namespace mox::avx
{
void add (float* dst, const float* a, int strideA, const float* b, int strideB, int n) noexcept
{
    binary (dst, a, strideA, b, strideB, n,
            [] (__m256 p, __m256 q) { return _mm256_add_ps (p, q); },
            [] (__m128 p, __m128 q) { return _mm_add_ps (p, q); },
            [] (float p, float q) { return p + q; });
}

void multiply (float* dst, const float* a, int strideA, const float* b, int strideB, int n) noexcept
{
    binary (dst, a, strideA, b, strideB, n,
            [] (__m256 p, __m256 q) { return _mm256_mul_ps (p, q); },
            [] (__m128 p, __m128 q) { return _mm_mul_ps (p, q); },
            [] (float p, float q) { return p * q; });
}

// A NaN sample becomes lo, because max returns its second operand for NaN; swapping the operands
// would let it through. The upper bound is applied last, so hi wins if lo is above it.
void bounds (float* dst, const float* x, float lo, float hi, int n) noexcept
{
    // maxps (x, lo) is x > lo ? x : lo and minps (t, hi) is t < hi ? t : hi, NaN included
    const __m256 vlo = _mm256_set1_ps (lo), vhi = _mm256_set1_ps (hi);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (dst + i, _mm256_min_ps (_mm256_max_ps (_mm256_loadu_ps (x + i), vlo), vhi));
    const __m128 lo4 = _mm256_castps256_ps128 (vlo), hi4 = _mm256_castps256_ps128 (vhi);
    if (i + 4 <= n)
    {
        _mm_storeu_ps (dst + i, _mm_min_ps (_mm_max_ps (_mm_loadu_ps (x + i), lo4), hi4));
        i += 4;
    }
    // The single-lane forms of the same instructions give the tail the same NaN results as the
    // vector part.
    for (; i < n; ++i)
        _mm_store_ss (dst + i, _mm_min_ss (_mm_max_ss (_mm_load_ss (x + i), lo4), hi4));
}

void lfoValues (int shape, const float* x, float* dst, int n) noexcept
{
    // Any shape other than 0, 1 or 2 produces the square.
    switch (shape)
    {
        case 0: lfoRun<0> (x, dst, n); break;
        case 1: lfoRun<1> (x, dst, n); break;
        case 2: lfoRun<2> (x, dst, n); break;
        default: lfoRun<3> (x, dst, n); break;
    }
}

void accumulate (float* dst, const float* x, int n) noexcept
{
    add (dst, dst, 1, x, 1, n);
}

void accumulate (float* dst, float v, int n) noexcept
{
    // v is this function's own copy, passed by address with stride 0 so that it is added to every
    // sample.
    add (dst, dst, 1, &v, 0, n);
}
} // namespace mox::avx
#endif
