// The AVX forms of the alignment search's sums (AlignSearch.h): eight lags to a register, each
// lane adding its lag's products in the order of the plain form. Nothing here is inline in a
// header: only this file is compiled for AVX, and only mox::useAvx() leads here.

#include "processor/dsp/AlignSearch.h"

#if defined(__AVX__)
#include <immintrin.h>

namespace
{
/** The first n (0 to 8) lanes set. */
__m256i firstLanes (int n) noexcept
{
    static const int bits[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bits + 8 - n));
}

/** The coarse sums of R registers of lags from c on, the last register's lanes in last only
    when Part. Each sample is read once: the products with the reference and the square (the
    same product the plain form reads from its table of squares) go to their sums together. */
template <int R, bool Part>
void lagBlock (const float* ref, const float* decimated, const int* row, int taps, int c, __m256i last, float* xy,
               float* yy) noexcept
{
    __m256 x[R], y[R];
    for (int r = 0; r < R; ++r)
    {
        x[r] = _mm256_setzero_ps();
        y[r] = _mm256_set1_ps (1.0e-12f);
    }
    for (int j = 0; j < taps; ++j)
    {
        const float* g = decimated + row[j] + c;
        const __m256 rv = _mm256_set1_ps (ref[j]);
        for (int r = 0; r < R; ++r)
        {
            const __m256 v = Part && r == R - 1 ? _mm256_maskload_ps (g + 8 * r, last) : _mm256_loadu_ps (g + 8 * r);
            x[r] = _mm256_add_ps (x[r], _mm256_mul_ps (rv, v));
            y[r] = _mm256_add_ps (y[r], _mm256_mul_ps (v, v));
        }
    }
    for (int r = 0; r < R; ++r)
        if (Part && r == R - 1)
        {
            _mm256_maskstore_ps (xy + c + 8 * r, last, x[r]);
            _mm256_maskstore_ps (yy + c + 8 * r, last, y[r]);
        }
        else
        {
            _mm256_storeu_ps (xy + c + 8 * r, x[r]);
            _mm256_storeu_ps (yy + c + 8 * r, y[r]);
        }
}

// Registers of lags per block: eight sums in flight hide the adds' latency. The 32-bit build
// has eight registers in all, so half as many there.
#if defined(__x86_64__)
constexpr int kBlock = 4;
#else
constexpr int kBlock = 2;
#endif
} // namespace

namespace align
{
int coarseSumsAvx (const float* ref, const float* decimated, const int* row, int taps, int lags, float* xy, float* yy) noexcept
{
    const __m256i all = firstLanes (8);
    int c = 0;
    for (; c + 8 * kBlock <= lags; c += 8 * kBlock)
        lagBlock<kBlock, false> (ref, decimated, row, taps, c, all, xy, yy);
    // the last lags in as many registers as they need, the last of them in part
    const int left = lags - c;
    if (left > 0)
    {
        const __m256i last = firstLanes (left - 8 * ((left - 1) / 8));
        switch ((left + 7) / 8)
        {
            case 1: lagBlock<1, true> (ref, decimated, row, taps, c, last, xy, yy); break;
            case 2: lagBlock<2, true> (ref, decimated, row, taps, c, last, xy, yy); break;
#if defined(__x86_64__)
            case 3: lagBlock<3, true> (ref, decimated, row, taps, c, last, xy, yy); break;
            case 4: lagBlock<4, true> (ref, decimated, row, taps, c, last, xy, yy); break;
#endif
            default: break;
        }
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

// Without AVX compiled in (not x86) mox::useAvx() is false and nothing calls these.
namespace align
{
int coarseSumsAvx (const float*, const float*, const int*, int, int, float*, float*) noexcept { return 0; }
int quotientsAvx (const float*, const float*, int, float*) noexcept { return 0; }
int scoresAvx (const float*, const float*, int, int, int, float*) noexcept { return 0; }
} // namespace align

#endif
