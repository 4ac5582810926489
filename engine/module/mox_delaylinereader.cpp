/*
 * Folds positions outside the line back into it and reads whole runs of positions.
 * readWrappedRun() takes four at once with SSE2 when their indices are consecutive, and hands the
 * others to readWrapped(), which reaches wrapOutside() only for positions out of range. Both
 * routes must give the same values.
 */
#include "engine/module/mox_delaylinereader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

float DelayLineReader::wrapOutside (float position) const noexcept
{
    const float len = (float) length;
    // within one length of the range: what fmod would give, without the division (the
    // subtraction is exact there; the addition is the one the fmod path does too)
    if (position >= len && position < len + len)
        return position - len;
    // A tiny negative can round up to the length itself: with length 1000, -0.000001 + 1000 is
    // 1000 as a float. That lies outside the range, so it becomes 0, the same point on the circle.
    if (position < 0.0f && position > -len)
    {
        position += len;
        return position < len ? position : 0.0f;
    }
    if (! std::isfinite (position))
        return 0.0f;
    // fmod keeps the sign: with length 1000, -2300 gives -300, then 700.
    position = std::fmod (position, len); // exact
    if (position < 0.0f)
        position += len;
    return position < len ? position : 0.0f;
}

void DelayLineReader::readWrappedRun (const float* positions, float* out, int n) const noexcept
{
    int j = 0;
#if defined(__SSE2__)
    if (isValid())
    {
        const float* b = left;
        const __m128 len = _mm_set1_ps ((float) length), zero = _mm_setzero_ps();
        const __m128 half = _mm_set1_ps (0.5f), oneAndHalf = _mm_set1_ps (1.5f);
        const __m128i steps = _mm_setr_epi32 (0, 1, 2, 3);
        for (; j + 4 <= n; j += 4)
        {
            const __m128 p = _mm_loadu_ps (positions + j);
            // NaN fails both comparisons, so such a group goes to the scalar reads.
            const __m128 inside = _mm_and_ps (_mm_cmpge_ps (p, zero), _mm_cmplt_ps (p, len));
            const __m128i i = _mm_cvttps_epi32 (p);
            const int i0 = _mm_cvtsi128_si32 (i);
            const __m128i consecutive = _mm_cmpeq_epi32 (i, _mm_add_epi32 (_mm_set1_epi32 (i0), steps));
            if (_mm_movemask_ps (inside) == 15 && _mm_movemask_ps (_mm_castsi128_ps (consecutive)) == 15 && i0 >= 1
                && i0 < fastLimit - 3)
            {
                // interpolate's operations, one position per lane
                const __m128 t = _mm_sub_ps (p, _mm_cvtepi32_ps (i));
                // One load per tap fills four lanes: with i0 = 10, ym1 holds b[9] to b[12] and y2
                // holds b[12] to b[15]. The highest index read is i0 + 5, hence the limit of
                // fastLimit - 3: with length 100, i0 is at most 94.
                const __m128 ym1 = _mm_loadu_ps (b + i0 - 1), y0 = _mm_loadu_ps (b + i0);
                const __m128 y1 = _mm_loadu_ps (b + i0 + 1), y2 = _mm_loadu_ps (b + i0 + 2);
                const __m128 c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym1));
                const __m128 c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym1)), _mm_mul_ps (oneAndHalf, _mm_sub_ps (y0, y1)));
                // Keeps interpolate()'s grouping, since regrouped float sums can round
                // differently.
                __m128 e = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, y0), c1), c3);
                e = _mm_add_ps (e, _mm_mul_ps (c3, t));
                e = _mm_add_ps (_mm_mul_ps (e, t), c1);
                _mm_storeu_ps (out + j, _mm_add_ps (_mm_mul_ps (e, t), y0));
            }
            else
                for (int k = j; k < j + 4; ++k)
                    out[k] = readWrapped (positions[k]);
        }
    }
#endif
    // Takes the last n % 4 positions, or all n without SSE2 or a buffer.
    for (; j < n; ++j)
        out[j] = readWrapped (positions[j]);
}
