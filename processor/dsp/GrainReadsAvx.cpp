// Compiled with AVX (see GrainReadsAvx.h). Everything here stays in this file: the scalar helpers
// are its own, so no inline function shared with the baseline code is compiled for AVX.

#include "processor/dsp/GrainReadsAvx.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace
{
/** The Catmull-Rom read of the baseline, one sample. */
inline float cubic (float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((ym1 - y0 + c1 - c3 + c3 * t) * t + c1) * t + y0;
}

/** Eight Catmull-Rom reads of b at the indices idx[0..7] and fractions t: the four samples of
    reads k and k + 4 share a register, one 4x4 transpose in each half gives the lanes. */
inline __m256 cubic8 (const float* b, const int* idx, __m256 t) noexcept
{
    auto pair = [b, idx] (int k) noexcept
    { return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (b + idx[k] - 1)), _mm_loadu_ps (b + idx[k + 4] - 1), 1); };
    const __m256 r0 = pair (0), r1 = pair (1), r2 = pair (2), r3 = pair (3);
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpacklo_ps (r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps (r0, r1), t3 = _mm256_unpackhi_ps (r2, r3);
    const __m256 ym1 = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 y0 = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 y1 = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 y2 = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 c1 = _mm256_mul_ps (half, _mm256_sub_ps (y1, ym1));
    const __m256 c3 = _mm256_add_ps (_mm256_mul_ps (half, _mm256_sub_ps (y2, ym1)),
                                     _mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (y0, y1)));
    __m256 v = _mm256_add_ps (_mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (ym1, y0), c1), c3), _mm256_mul_ps (c3, t));
    v = _mm256_add_ps (_mm256_mul_ps (v, t), c1);
    return _mm256_add_ps (_mm256_mul_ps (v, t), y0);
}

/** The fade's gain at sample j, as the baseline computes it one sample at a time. */
inline float fadeGain (const grainavx::Fade& f, int j) noexcept
{
    if (f.kind == 2)
        return 1.0f;
    const float x = (float) (f.c0 + j) * f.inv * (float) f.size;
    const int i = (int) x;
    const float fr = x - (float) i;
    const float v = f.table[i] + (f.table[i + 1] - f.table[i]) * fr;
    if (f.kind == 1)
        return v;
    if (f.kind == 3)
        return 1.0f - v;
    return f.scale * (1.0f - v);
}

/** Eight of the fade's gains from sample j on: fadeGain's operations per lane. */
inline __m256 fadeGains8 (const grainavx::Fade& f, int j) noexcept
{
    if (f.kind == 2)
        return _mm256_set1_ps (1.0f);
    const __m128i c = _mm_add_epi32 (_mm_set1_epi32 (f.c0 + j), _mm_setr_epi32 (0, 1, 2, 3));
    const __m128i c4 = _mm_add_epi32 (c, _mm_set1_epi32 (4));
    const __m256 cf = _mm256_cvtepi32_ps (_mm256_insertf128_si256 (_mm256_castsi128_si256 (c), c4, 1));
    const __m256 x = _mm256_mul_ps (_mm256_mul_ps (cf, _mm256_set1_ps (f.inv)), _mm256_set1_ps ((float) f.size));
    const __m256i i = _mm256_cvttps_epi32 (x);
    const __m256 fr = _mm256_sub_ps (x, _mm256_cvtepi32_ps (i));
    alignas (32) int k[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (k), i);
    // table[k] and table[k + 1] side by side: samples 0, 1 | 4, 5 in one register, 2, 3 | 6, 7 in the other
    const float* t = f.table;
    auto two = [t, &k] (int a, int b) noexcept
    {
        const __m128 lo = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (t + k[a]));
        return _mm_loadh_pi (lo, reinterpret_cast<const __m64*> (t + k[b]));
    };
    const __m256 p = _mm256_insertf128_ps (_mm256_castps128_ps256 (two (0, 1)), two (4, 5), 1);
    const __m256 q = _mm256_insertf128_ps (_mm256_castps128_ps256 (two (2, 3)), two (6, 7), 1);
    const __m256 a = _mm256_shuffle_ps (p, q, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps (p, q, _MM_SHUFFLE (3, 1, 3, 1));
    const __m256 v = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), fr));
    if (f.kind == 1)
        return v;
    const __m256 rest = _mm256_sub_ps (_mm256_set1_ps (1.0f), v);
    return f.kind == 3 ? rest : _mm256_mul_ps (_mm256_set1_ps (f.scale), rest);
}

uint64_t bitsOf (double x) noexcept
{
    uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

/** True when every step of n from p lands exactly on p + j step without rounding and short of
    len: p at least one, the step positive and a whole multiple of p's last place, and p + n step
    in p's binade. Then j step is a multiple of that place below p's binade's top, exact too. */
bool exactSteps (double p, double step, int n, double len) noexcept
{
    if (! (p >= 1.0) || ! (step > 0.0))
        return false;
    const double top = p + (double) n * step;
    if (! (top < len))
        return false;
    const uint64_t bp = bitsOf (p), bs = bitsOf (step), bt = bitsOf (top);
    const int e = (int) (bp >> 52), es = (int) (bs >> 52);
    // a top rounded up into the next binade, or past it
    if ((int) (bt >> 52) != e || es == 0)
        return false;
    const uint64_t significand = (bs & ((UINT64_C (1) << 52) - 1)) | (UINT64_C (1) << 52);
    const int zeros = __builtin_ctzll (significand);
    // the step's lowest bit at or above p's last place
    return es + zeros >= e;
}
} // namespace

namespace grainavx
{
double positions (double p, double step, double len, int n, int* index, float* frac) noexcept
{
    if (n >= 4 && exactSteps (p, step, n, len))
    {
        // p + j step is exact: four positions at once
        const __m256d p0 = _mm256_set1_pd (p), s = _mm256_set1_pd (step), four = _mm256_set1_pd (4.0);
        __m256d jv = _mm256_setr_pd (0.0, 1.0, 2.0, 3.0);
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const __m256d q = _mm256_add_pd (p0, _mm256_mul_pd (jv, s));
            const __m128i i = _mm256_cvttpd_epi32 (q);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (index + j), i);
            _mm_storeu_ps (frac + j, _mm256_cvtpd_ps (_mm256_sub_pd (q, _mm256_cvtepi32_pd (i))));
            jv = _mm256_add_pd (jv, four);
        }
        for (; j < n; ++j)
        {
            const double q = p + (double) j * step;
            const int i0 = (int) q;
            index[j] = i0;
            frac[j] = (float) (q - (double) i0);
        }
        return p + (double) n * step;
    }
    for (int j = 0; j < n; ++j)
    {
        const int i0 = (int) p;
        index[j] = i0;
        frac[j] = (float) (p - (double) i0);
        p += step;
        if (p >= len)
            p -= len;
    }
    return p;
}

float addFadedReads (const float* L, const float* R, const int* index, const float* frac, const Fade& fade, float* accL,
                     float* accR, int n) noexcept
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 t = _mm256_loadu_ps (frac + j), g = fadeGains8 (fade, j);
        const __m256 l = cubic8 (L, index + j, t);
        const __m256 r = cubic8 (R, index + j, t);
        _mm256_storeu_ps (accL + j, _mm256_add_ps (_mm256_loadu_ps (accL + j), _mm256_mul_ps (g, l)));
        _mm256_storeu_ps (accR + j, _mm256_add_ps (_mm256_loadu_ps (accR + j), _mm256_mul_ps (g, r)));
    }
    for (; j < n; ++j)
    {
        const int i0 = index[j];
        const float g = fadeGain (fade, j);
        accL[j] += g * cubic (L[i0 - 1], L[i0], L[i0 + 1], L[i0 + 2], frac[j]);
        accR[j] += g * cubic (R[i0 - 1], R[i0], R[i0 + 1], R[i0 + 2], frac[j]);
    }
    return fadeGain (fade, n - 1);
}

int readEcho (const EchoReads& r, int n) noexcept
{
    // the baseline's four-at-a-time reads, eight at a time: float tests in one register, integer
    // tests in two halves. writePos + j is a whole number of samples, exact however it is summed.
    const float len = (float) r.lineLength;
    const __m256 zero = _mm256_setzero_ps(), vlen = _mm256_set1_ps (len), minusLen = _mm256_set1_ps (-len);
    const __m256 samplesPerMs = _mm256_set1_ps (r.samplesPerMs);
    __m256 at = _mm256_add_ps (_mm256_set1_ps (r.writePos), _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    __m128i jlo = _mm_setr_epi32 (0, 1, 2, 3), jhi = _mm_setr_epi32 (4, 5, 6, 7);
    const __m128i w0 = _mm_set1_epi32 ((int) r.writePos), length = _mm_set1_epi32 (r.lineLength);
    const __m128i one = _mm_set1_epi32 (1), three = _mm_set1_epi32 (3), eight = _mm_set1_epi32 (8);
    const __m128i last = _mm_set1_epi32 (r.lineLength - 3), staleEnd = _mm_set1_epi32 (r.staleTop);
    const __m128i none = _mm_setzero_si128();
    // taken before it is written (j > 0 and back < j + 3), too near the line's ends, or old
    // samples that read as zero after a reset (i + 2 >= w0 + j and i - 1 < staleTop)
    auto refused = [&] (__m128i i, __m128i jv) noexcept
    {
        __m128i back = _mm_sub_epi32 (_mm_add_epi32 (w0, jv), i);
        back = _mm_add_epi32 (back, _mm_and_si128 (_mm_cmplt_epi32 (back, none), length));
        const __m128i written = _mm_and_si128 (_mm_cmpgt_epi32 (jv, none), _mm_cmplt_epi32 (back, _mm_add_epi32 (jv, three)));
        const __m128i nearEnd = _mm_or_si128 (_mm_cmplt_epi32 (i, one), _mm_cmpgt_epi32 (i, last));
        const __m128i old = _mm_and_si128 (_mm_cmpgt_epi32 (_mm_add_epi32 (i, three), _mm_add_epi32 (w0, jv)),
                                           _mm_cmplt_epi32 (_mm_sub_epi32 (i, one), staleEnd));
        return _mm_or_si128 (_mm_or_si128 (written, nearEnd), old);
    };
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 x = _mm256_sub_ps (at, _mm256_mul_ps (samplesPerMs, _mm256_loadu_ps (r.delays + j)));
        const __m256 below = _mm256_cmp_ps (x, zero, _CMP_LT_OS);
        const __m256 p = _mm256_or_ps (_mm256_and_ps (below, _mm256_add_ps (x, vlen)), _mm256_andnot_ps (below, x));
        const __m256 inside = _mm256_and_ps (_mm256_and_ps (_mm256_cmp_ps (p, zero, _CMP_GE_OS), _mm256_cmp_ps (p, vlen, _CMP_LT_OS)),
                                             _mm256_cmp_ps (x, minusLen, _CMP_GT_OS));
        if (_mm256_movemask_ps (inside) != 255)
            break;
        const __m256i i = _mm256_cvttps_epi32 (p);
        const __m128i ilo = _mm256_castsi256_si128 (i), ihi = _mm256_extractf128_si256 (i, 1);
        if (_mm_movemask_epi8 (_mm_or_si128 (refused (ilo, jlo), refused (ihi, jhi))) != 0)
            break;
        alignas (32) int idx[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (idx), i);
        const __m256 t = _mm256_sub_ps (p, _mm256_cvtepi32_ps (i));
        _mm256_storeu_ps (r.outL + j, cubic8 (r.left, idx, t));
        _mm256_storeu_ps (r.outR + j, cubic8 (r.right, idx, t));
        at = _mm256_add_ps (at, _mm256_set1_ps (8.0f));
        jlo = _mm_add_epi32 (jlo, eight);
        jhi = _mm_add_epi32 (jhi, eight);
    }
    return j;
}

int mixEcho (bool echoPlusGrains, const EchoMix& m, int n) noexcept
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 gj = _mm256_loadu_ps (m.g + j), fj = _mm256_loadu_ps (m.fb + j);
        const __m256 l = _mm256_add_ps (_mm256_loadu_ps (m.dL + j), gj);
        const __m256 r = _mm256_add_ps (_mm256_loadu_ps (m.dR + j), gj);
        if (echoPlusGrains)
        {
            _mm256_storeu_ps (m.yL + j, l);
            _mm256_storeu_ps (m.yR + j, r);
            _mm256_storeu_ps (m.echoL + j, _mm256_add_ps (_mm256_mul_ps (l, fj), _mm256_loadu_ps (m.aL + j)));
            _mm256_storeu_ps (m.echoR + j, _mm256_add_ps (_mm256_mul_ps (r, fj), _mm256_loadu_ps (m.aR + j)));
        }
        else
        {
            const __m256 oL = _mm256_add_ps (_mm256_loadu_ps (m.aL + j), l);
            const __m256 oR = _mm256_add_ps (_mm256_loadu_ps (m.aR + j), r);
            _mm256_storeu_ps (m.yL + j, oL);
            _mm256_storeu_ps (m.yR + j, oR);
            _mm256_storeu_ps (m.echoL + j, _mm256_mul_ps (oL, fj));
            _mm256_storeu_ps (m.echoR + j, _mm256_mul_ps (oR, fj));
        }
    }
    return j;
}
} // namespace grainavx
