#include "processor/dsp/BalanceModuleAvx.h"

#if defined(__AVX__)
#include <immintrin.h>

namespace
{
// BalanceModule's gains written out here: its inline functions compiled in this file would be
// AVX copies the linker could also pick for the baseline callers
inline float leftGain (float b) noexcept { return (1.0f - b * b) * 1.3333334f; }
inline float rightGain (float b) noexcept { return (1.0f - (1.0f - b) * (1.0f - b)) * 1.3333334f; }

/** gain * x over n samples, x read with stride sx; the gains come per sample from gain8 (eight
    at a time) and gain1 (one), or from one value when b has stride 0. */
template <typename Gain8, typename Gain1>
inline void scaled (const float* x, int sx, const float* b, int sb, float* o, int n, Gain8 gain8, Gain1 gain1) noexcept
{
    int i = 0;
    if (sb == 0)
    {
        const float g = gain1 (*b);
        const __m256 g8 = _mm256_set1_ps (g);
        if (sx == 1)
            for (; i + 8 <= n; i += 8)
                _mm256_storeu_ps (o + i, _mm256_mul_ps (g8, _mm256_loadu_ps (x + i)));
        else
            for (const __m256 x8 = _mm256_mul_ps (g8, _mm256_set1_ps (*x)); i + 8 <= n; i += 8)
                _mm256_storeu_ps (o + i, x8);
        for (; i < n; ++i)
            o[i] = g * x[i * sx];
    }
    else
    {
        if (sx == 1)
            for (; i + 8 <= n; i += 8)
                _mm256_storeu_ps (o + i, _mm256_mul_ps (gain8 (_mm256_loadu_ps (b + i)), _mm256_loadu_ps (x + i)));
        else
            for (const __m256 x8 = _mm256_set1_ps (*x); i + 8 <= n; i += 8)
                _mm256_storeu_ps (o + i, _mm256_mul_ps (gain8 (_mm256_loadu_ps (b + i)), x8));
        for (; i < n; ++i)
            o[i] = gain1 (b[i]) * x[i * sx];
    }
}
} // namespace

namespace dsp
{
void balanceRunAvx (const float* l, int sl, const float* r, int sr, const float* b, int sb,
                    float* o0, float* o1, int n) noexcept
{
    // leftGain (b) = (1 - b b) 4/3 and rightGain (b) = (1 - (1 - b) (1 - b)) 4/3, as written there
    const __m256 one = _mm256_set1_ps (1.0f), k = _mm256_set1_ps (1.3333334f);
    scaled (l, sl, b, sb, o0, n,
            [one, k] (__m256 v) { return _mm256_mul_ps (_mm256_sub_ps (one, _mm256_mul_ps (v, v)), k); },
            [] (float v) { return leftGain (v); });
    scaled (r, sr, b, sb, o1, n,
            [one, k] (__m256 v) {
                const __m256 d = _mm256_sub_ps (one, v);
                return _mm256_mul_ps (_mm256_sub_ps (one, _mm256_mul_ps (d, d)), k);
            },
            [] (float v) { return rightGain (v); });
}
} // namespace dsp
#endif
