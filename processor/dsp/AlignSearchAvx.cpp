// The AVX form of the alignment search's sums (AlignSearch.h): eight lags to a register, each
// lane adding its lag's products in the order of the plain form. Nothing here is inline in a
// header: only this file is compiled for AVX, and only mox::useAvx() leads here.

#include "processor/dsp/AlignSearch.h"

#if defined(__AVX__) && defined(__SSE2__)
#include <immintrin.h>

namespace
{
/** The first n (0 to 8) lanes set. */
__m256i firstLanes (int n) noexcept
{
    static const int bits[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bits + 8 - n));
}
} // namespace

namespace align
{
int coarseSumsAvx (const float* ref, const float* decimated, const float* squares, const int* row, int taps, int lags,
                   float* xy, float* yy) noexcept
{
    const __m256 zero = _mm256_setzero_ps(), tiny = _mm256_set1_ps (1.0e-12f);
    int c = 0;
    // thirty-two lags at a time: the products' sums in one pass, the squares' in another
    for (; c + 32 <= lags; c += 32)
    {
        __m256 x0 = zero, x1 = zero, x2 = zero, x3 = zero;
        for (int j = 0; j < taps; ++j)
        {
            const float* g = decimated + row[j] + c;
            const __m256 rv = _mm256_set1_ps (ref[j]);
            x0 = _mm256_add_ps (x0, _mm256_mul_ps (rv, _mm256_loadu_ps (g)));
            x1 = _mm256_add_ps (x1, _mm256_mul_ps (rv, _mm256_loadu_ps (g + 8)));
            x2 = _mm256_add_ps (x2, _mm256_mul_ps (rv, _mm256_loadu_ps (g + 16)));
            x3 = _mm256_add_ps (x3, _mm256_mul_ps (rv, _mm256_loadu_ps (g + 24)));
        }
        _mm256_storeu_ps (xy + c, x0);
        _mm256_storeu_ps (xy + c + 8, x1);
        _mm256_storeu_ps (xy + c + 16, x2);
        _mm256_storeu_ps (xy + c + 24, x3);
        __m256 y0 = tiny, y1 = tiny, y2 = tiny, y3 = tiny;
        for (int j = 0; j < taps; ++j)
        {
            const float* q = squares + row[j] + c;
            y0 = _mm256_add_ps (y0, _mm256_loadu_ps (q));
            y1 = _mm256_add_ps (y1, _mm256_loadu_ps (q + 8));
            y2 = _mm256_add_ps (y2, _mm256_loadu_ps (q + 16));
            y3 = _mm256_add_ps (y3, _mm256_loadu_ps (q + 24));
        }
        _mm256_storeu_ps (yy + c, y0);
        _mm256_storeu_ps (yy + c + 8, y1);
        _mm256_storeu_ps (yy + c + 16, y2);
        _mm256_storeu_ps (yy + c + 24, y3);
    }
    // then eight at a time, and the last few in part of a register (the other lanes read nothing)
    for (; c < lags; c += 8)
    {
        const __m256i m = firstLanes (lags - c < 8 ? lags - c : 8);
        __m256 x = zero, y = tiny;
        for (int j = 0; j < taps; ++j)
        {
            x = _mm256_add_ps (x, _mm256_mul_ps (_mm256_set1_ps (ref[j]), _mm256_maskload_ps (decimated + row[j] + c, m)));
            y = _mm256_add_ps (y, _mm256_maskload_ps (squares + row[j] + c, m));
        }
        _mm256_maskstore_ps (xy + c, m, x);
        _mm256_maskstore_ps (yy + c, m, y);
    }
    return lags;
}

int quotientsAvx (const float* xy, const float* yy, int count, float* scores) noexcept
{
    for (int i = 0; i < count; i += 8)
    {
        const __m256i m = firstLanes (count - i < 8 ? count - i : 8);
        const __m256 q = _mm256_div_ps (_mm256_maskload_ps (xy + i, m), _mm256_sqrt_ps (_mm256_maskload_ps (yy + i, m)));
        _mm256_maskstore_ps (scores + i, m, q);
    }
    return count;
}

int scoresAvx (const float* at, const float* ref, int taps, int step, int count, float* scores) noexcept
{
    const __m256 zero = _mm256_setzero_ps(), tiny = _mm256_set1_ps (1.0e-12f);
    // sixteen windows at a time in two registers (eight or fewer in one), the last in part of one
    for (int i = 0; i < count; i += 16)
    {
        const int n = count - i < 16 ? count - i : 16;
        const __m256i m0 = firstLanes (n < 8 ? n : 8);
        if (n > 8)
        {
            const __m256i m1 = firstLanes (n - 8);
            __m256 x0 = zero, y0 = tiny, x1 = zero, y1 = tiny;
            for (int j = 0; j < taps; ++j)
            {
                const float* b = at + i + j * step;
                const __m256 rv = _mm256_set1_ps (ref[j]);
                const __m256 v0 = _mm256_loadu_ps (b);
                const __m256 v1 = _mm256_maskload_ps (b + 8, m1);
                x0 = _mm256_add_ps (x0, _mm256_mul_ps (rv, v0));
                y0 = _mm256_add_ps (y0, _mm256_mul_ps (v0, v0));
                x1 = _mm256_add_ps (x1, _mm256_mul_ps (rv, v1));
                y1 = _mm256_add_ps (y1, _mm256_mul_ps (v1, v1));
            }
            _mm256_storeu_ps (scores + i, _mm256_div_ps (x0, _mm256_sqrt_ps (y0)));
            _mm256_maskstore_ps (scores + i + 8, m1, _mm256_div_ps (x1, _mm256_sqrt_ps (y1)));
        }
        else
        {
            __m256 x = zero, y = tiny;
            for (int j = 0; j < taps; ++j)
            {
                const __m256 v = _mm256_maskload_ps (at + i + j * step, m0);
                x = _mm256_add_ps (x, _mm256_mul_ps (_mm256_set1_ps (ref[j]), v));
                y = _mm256_add_ps (y, _mm256_mul_ps (v, v));
            }
            _mm256_maskstore_ps (scores + i, m0, _mm256_div_ps (x, _mm256_sqrt_ps (y)));
        }
    }
    return count;
}
} // namespace align

#else

namespace align
{
int coarseSumsAvx (const float*, const float*, const float*, const int*, int, int, float*, float*) noexcept { return 0; }
int quotientsAvx (const float*, const float*, int, float*) noexcept { return 0; }
int scoresAvx (const float*, const float*, int, int, int, float*) noexcept { return 0; }
} // namespace align

#endif
