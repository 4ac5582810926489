#include "rulp/pitch/rulp_PitchDifferencesAvx.h"

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace rulp
{
#if defined(__AVX__)
namespace
{
// Adds the squared differences of samples from to to (a multiple of 4 apart) into four
// accumulators, one per lag offset k: the low half holds lag tau + k, the high half tau + 4 + k,
// each lane one position modulo 4. One load of y + i + k covers both lags: its high half is the
// low half's samples four later.
inline void addSquaredDifferences8 (const float* x, const float* y, int from, int to, __m256 acc[4]) noexcept
{
    __m256 a0 = acc[0], a1 = acc[1], a2 = acc[2], a3 = acc[3];
    for (int i = from; i < to; i += 4)
    {
        const __m128 v4 = _mm_loadu_ps (x + i);
        const __m256 v = _mm256_insertf128_ps (_mm256_castps128_ps256 (v4), v4, 1);
        const __m256 d0 = _mm256_sub_ps (v, _mm256_loadu_ps (y + i));
        const __m256 d1 = _mm256_sub_ps (v, _mm256_loadu_ps (y + i + 1));
        const __m256 d2 = _mm256_sub_ps (v, _mm256_loadu_ps (y + i + 2));
        const __m256 d3 = _mm256_sub_ps (v, _mm256_loadu_ps (y + i + 3));
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (d0, d0));
        a1 = _mm256_add_ps (a1, _mm256_mul_ps (d1, d1));
        a2 = _mm256_add_ps (a2, _mm256_mul_ps (d2, d2));
        a3 = _mm256_add_ps (a3, _mm256_mul_ps (d3, d3));
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
}

// Each lag's value from its partial sums, (a0 + a1) + (a2 + a3): the pairwise sums, then the sums
// of those, which come out in lag order.
inline void addPositions8 (const __m256 acc[4], float* out) noexcept
{
    const __m256 pairs01 = _mm256_hadd_ps (acc[0], acc[1]);
    const __m256 pairs23 = _mm256_hadd_ps (acc[2], acc[3]);
    _mm256_storeu_ps (out, _mm256_hadd_ps (pairs01, pairs23));
}
} // namespace

void squaredDifferences8Avx (const float* x, int tau, int n, float* out, const float* carry, float* carryOut) noexcept
{
    const float* y = x + tau;
    const int half = n / 2;
    __m256 a[4];
    if (carry != nullptr)
        for (int k = 0; k < 4; ++k)
            a[k] = _mm256_loadu2_m128 (carry + 16 + 4 * k, carry + 4 * k);
    else
    {
        for (int k = 0; k < 4; ++k)
            a[k] = _mm256_setzero_ps();
        addSquaredDifferences8 (x, y, 0, half, a);
    }
    __m256 b[4];
    for (int k = 0; k < 4; ++k)
        b[k] = _mm256_setzero_ps();
    addSquaredDifferences8 (x, y, half, n, b);
    for (int k = 0; k < 4; ++k)
    {
        _mm256_storeu2_m128 (carryOut + 16 + 4 * k, carryOut + 4 * k, b[k]);
        a[k] = _mm256_add_ps (a[k], b[k]);
    }
    addPositions8 (a, out);
}

void wholeSquaredDifferences8Avx (const float* x, int tau, int n, float* out) noexcept
{
    __m256 a[4];
    for (int k = 0; k < 4; ++k)
        a[k] = _mm256_setzero_ps();
    addSquaredDifferences8 (x, x + tau, 0, n, a);
    addPositions8 (a, out);
}
#else
// Other processors: empty forms, never called (mox::useAvx() is false there).
void squaredDifferences8Avx (const float*, int, int, float*, const float*, float*) noexcept {}
void wholeSquaredDifferences8Avx (const float*, int, int, float*) noexcept {}
#endif
} // namespace rulp
