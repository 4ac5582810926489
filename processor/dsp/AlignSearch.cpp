/*
 * Computes, for many lags at once, how well a reference matches a line of samples, as product
 * sums, energy sums and their quotient. coarseSums() prepares the squares where needed and hands
 * over to coarseSumsSquared(); quotients() then turns both sums into scores. Each step uses the
 * widest form available and finishes the rest with narrower ones.
 */
#include "processor/dsp/AlignSearch.h"

#include "engine/mox_simd.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace align
{
void squaresOf (const float* decimated, int count, float* squares) noexcept
{
    for (int i = 0; i < count; ++i)
        squares[i] = decimated[i] * decimated[i];
}

void coarseSums (const float* ref, const float* decimated, int count, const int* row, int taps, int lags, float* squares,
                 float* xy, float* yy) noexcept
{
    // The AVX form squares the samples itself, so on that path squares is left unwritten and must
    // not be read afterwards.
    if (! mox::useAvx())
        squaresOf (decimated, count, squares);
    coarseSumsSquared (ref, decimated, row, taps, lags, squares, xy, yy);
}

void coarseSumsSquared (const float* ref, const float* decimated, const int* row, int taps, int lags, const float* squares,
                        float* xy, float* yy) noexcept
{
    // c counts the lags already done, and each loop goes on from there. Without AVX, 37 lags take
    // two rounds of sixteen, one of four and one single lag.
    int c = mox::useAvx() ? coarseSumsAvx (ref, decimated, row, taps, lags, xy, yy) : 0;
#if defined(__SSE2__)
    // sixteen lags and then four at a time, their sums in registers: the products' sums in one
    // pass and the squares' in another, so that all of them fit
    for (; c + 16 <= lags; c += 16)
    {
        const __m128 zero = _mm_setzero_ps(), tiny = _mm_set1_ps (1.0e-12f);
        __m128 x0 = zero, x1 = zero, x2 = zero, x3 = zero;
        for (int j = 0; j < taps; ++j)
        {
            // Row offsets follow no alignment, hence the unaligned loads. The furthest sample read
            // is row[j] + lags - 1, which decimated and squares must both hold.
            const float* g = decimated + row[j] + c;
            const __m128 rv = _mm_set1_ps (ref[j]);
            x0 = _mm_add_ps (x0, _mm_mul_ps (rv, _mm_loadu_ps (g)));
            x1 = _mm_add_ps (x1, _mm_mul_ps (rv, _mm_loadu_ps (g + 4)));
            x2 = _mm_add_ps (x2, _mm_mul_ps (rv, _mm_loadu_ps (g + 8)));
            x3 = _mm_add_ps (x3, _mm_mul_ps (rv, _mm_loadu_ps (g + 12)));
        }
        _mm_storeu_ps (xy + c, x0);
        _mm_storeu_ps (xy + c + 4, x1);
        _mm_storeu_ps (xy + c + 8, x2);
        _mm_storeu_ps (xy + c + 12, x3);
        // Starting from 1e-12 keeps the energy of a silent window above zero, so quotients()
        // divides by 1e-6 and not by 0.
        __m128 y0 = tiny, y1 = tiny, y2 = tiny, y3 = tiny;
        for (int j = 0; j < taps; ++j)
        {
            const float* q = squares + row[j] + c;
            y0 = _mm_add_ps (y0, _mm_loadu_ps (q));
            y1 = _mm_add_ps (y1, _mm_loadu_ps (q + 4));
            y2 = _mm_add_ps (y2, _mm_loadu_ps (q + 8));
            y3 = _mm_add_ps (y3, _mm_loadu_ps (q + 12));
        }
        _mm_storeu_ps (yy + c, y0);
        _mm_storeu_ps (yy + c + 4, y1);
        _mm_storeu_ps (yy + c + 8, y2);
        _mm_storeu_ps (yy + c + 12, y3);
    }
    for (; c + 4 <= lags; c += 4)
    {
        __m128 x = _mm_setzero_ps(), y = _mm_set1_ps (1.0e-12f);
        for (int j = 0; j < taps; ++j)
        {
            x = _mm_add_ps (x, _mm_mul_ps (_mm_set1_ps (ref[j]), _mm_loadu_ps (decimated + row[j] + c)));
            y = _mm_add_ps (y, _mm_loadu_ps (squares + row[j] + c));
        }
        _mm_storeu_ps (xy + c, x);
        _mm_storeu_ps (yy + c, y);
    }
#endif
    for (; c < lags; ++c)
    {
        float x = 0.0f, y = 1.0e-12f;
        for (int j = 0; j < taps; ++j)
        {
            x += ref[j] * decimated[row[j] + c];
            y += squares[row[j] + c];
        }
        xy[c] = x;
        yy[c] = y;
    }
}

// Expects every yy to be positive, as the coarse sums leave it. Each group is loaded before its
// scores are stored, which is why scores may be xy itself.
void quotients (const float* xy, const float* yy, int count, float* scores) noexcept
{
    int i = mox::useAvx() ? quotientsAvx (xy, yy, count, scores) : 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (scores + i, _mm_div_ps (_mm_loadu_ps (xy + i), _mm_sqrt_ps (_mm_loadu_ps (yy + i))));
#endif
    for (; i < count; ++i)
        scores[i] = xy[i] / std::sqrt (yy[i]);
}
} // namespace align
