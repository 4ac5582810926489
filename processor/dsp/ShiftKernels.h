#pragma once
// Inline kernels the pitch shifter's grains and echo line share: the fade table and the line reads.

#include "engine/module/mox_delaylinereader.h"
#include "processor/dsp/StaleRange.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Inline code of the baseline build: no file compiled for AVX may include this header.
namespace shiftkernels
{
/** Raised cosine 0.5 - 0.5 cos (pi u) for u in [0, 1], from a table. */
struct FadeCurve
{
    static constexpr int kSize = 1024;
    float table[kSize + 2];

    FadeCurve()
    {
        for (int i = 0; i <= kSize + 1; ++i)
        {
            const double u = std::min (1.0, (double) i / kSize);
            table[i] = (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * u));
        }
    }

    float operator() (float u) const noexcept
    {
        const float x = u * (float) kSize;
        const int i = (int) x;
        const float f = x - (float) i;
        return table[i] + (table[i + 1] - table[i]) * f;
    }

    /** out[j] = curve at (float) (c0 + j) x inv, for j < n. */
    void ramp (int c0, float inv, float* out, int n) const noexcept
    {
        int j = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps (inv), size = _mm_set1_ps ((float) kSize);
        __m128i c = _mm_add_epi32 (_mm_set1_epi32 (c0), _mm_setr_epi32 (0, 1, 2, 3));
        for (; j + 4 <= n; j += 4)
        {
            const __m128 x = _mm_mul_ps (_mm_mul_ps (_mm_cvtepi32_ps (c), scale), size);
            const __m128i i = _mm_cvttps_epi32 (x);
            const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (i));
            alignas (16) int k[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (k), i);
            const __m128 a = _mm_setr_ps (table[k[0]], table[k[1]], table[k[2]], table[k[3]]);
            const __m128 b = _mm_setr_ps (table[k[0] + 1], table[k[1] + 1], table[k[2] + 1], table[k[3] + 1]);
            _mm_storeu_ps (out + j, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), f)));
            c = _mm_add_epi32 (c, _mm_set1_epi32 (4));
        }
#endif
        for (; j < n; ++j)
            out[j] = (*this) ((float) (c0 + j) * inv);
    }
};

inline const FadeCurve fadeCurve;

#if defined(__SSE2__)
/** Four Catmull-Rom reads of b at the indices idx[0..3] (each with its neighbours inside the
    buffer) and fractions t: DelayLineReader::interpolate's operations, one read per lane. */
inline __m128 interpolate4 (const float* b, const int* idx, __m128 t) noexcept
{
    __m128 ym1 = _mm_loadu_ps (b + idx[0] - 1);
    __m128 y0 = _mm_loadu_ps (b + idx[1] - 1);
    __m128 y1 = _mm_loadu_ps (b + idx[2] - 1);
    __m128 y2 = _mm_loadu_ps (b + idx[3] - 1);
    _MM_TRANSPOSE4_PS (ym1, y0, y1, y2);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym1));
    const __m128 c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym1)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
    __m128 v = _mm_add_ps (_mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, y0), c1), c3), _mm_mul_ps (c3, t));
    v = _mm_add_ps (_mm_mul_ps (v, t), c1);
    return _mm_add_ps (_mm_mul_ps (v, t), y0);
}
#endif

/** Catmull-Rom read of L and R at a position (wrapped into the line), where the samples in the
    stale range count as zero. */
template <typename Position>
inline void readMasked (const float* L, const float* R, int length, Position position, const StaleRange& s, float& l,
                        float& r) noexcept
{
    if (! (position >= (Position) 0 && position < (Position) length))
    {
        position = std::isfinite (position) ? std::fmod (position, (Position) length) : (Position) 0;
        if (position < (Position) 0)
            position += (Position) length;
    }
    int i = (int) position;
    const float t = (float) (position - (Position) i);
    if (i >= length)
        i -= length;
    const int im1 = i > 0 ? i - 1 : length - 1;
    const int i1 = i + 1 < length ? i + 1 : i + 1 - length;
    const int i2 = i + 2 < length ? i + 2 : i + 2 - length;
    auto at = [&s] (const float* b, int k) { return s.contains (k) ? 0.0f : b[k]; };
    l = DelayLineReader::interpolate (at (L, im1), at (L, i), at (L, i1), at (L, i2), t);
    r = DelayLineReader::interpolate (at (R, im1), at (R, i), at (R, i1), at (R, i2), t);
}
} // namespace shiftkernels
