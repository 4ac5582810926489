#include "engine/module/mox_onepole.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
/** The weighted sums of four u's for four samples, in two steps of a prefix scan:
    v[k] = sum of b^(k-j) u[j] over j <= k. A lane depends on no later lane. */
inline void groupScan (const float* u, float b, float b2, float* v) noexcept
{
    const float w1 = u[1] + b * u[0];
    const float w2 = u[2] + b * u[1];
    const float w3 = u[3] + b * u[2];
    v[0] = u[0];
    v[1] = w1;
    v[2] = w2 + b2 * u[0];
    v[3] = w3 + b2 * w1;
}

/** Eight samples of y = b y + u from y0. Samples 0 to 3 step from y0, samples 4 to 6 from
    sample 3, and sample 7 from y0 again with the eight-sample sums, so that the state carried to
    the next group depends on y0 through one multiply, subtraction and add. A sample depends on no
    later u, so a group that is only partly known gives the same values in its known samples. */
inline void groupOfEight (const float* u, float y0, const float* k, float* o) noexcept
{
    const float b = k[0], b2 = k[1], b4 = k[2], a8 = k[3];
    const float* a = k + 4;
    float va[4], vb[4];
    groupScan (u, b, b2, va);
    groupScan (u + 4, b, b2, vb);
    for (int j = 0; j < 4; ++j)
        o[j] = y0 + (va[j] - a[j] * y0);
    const float y4 = o[3];
    for (int j = 0; j < 3; ++j)
        o[4 + j] = y4 + (vb[j] - a[j] * y4);
    o[7] = y0 + ((vb[3] + b4 * va[3]) - a8 * y0);
}
} // namespace

bool OnePoleGroups::set (float c, float g) noexcept
{
    coefficient = c;
    guard = g;
    const float b = 1.0f - c;
    // a[k] = c (1 + b + ... + b^(k-1)), the weight the sums give a constant input; near 1 - b^k,
    // but computed from c, so it keeps its precision when b^k is close to 1
    double sum = 0.0, power = 1.0;
    float a[8];
    for (int k = 0; k < 8; ++k)
    {
        sum += power;
        power *= (double) b;
        a[k] = (float) ((double) c * sum);
    }
    const float b2 = b * b;
    constants[0] = b;
    constants[1] = b2;
    constants[2] = b2 * b2;
    constants[3] = a[7];
    for (int k = 0; k < 4; ++k)
        constants[4 + k] = a[k];
    return c > 0.0f && c <= 1.0f && b < 1.0f;
}

namespace
{
inline std::uint32_t bitsOf (float v) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

/** True when x[0 .. n) all have the given bits. */
inline bool allBits (const float* x, int n, std::uint32_t bits) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi32 ((int) bits);
    for (; i + 8 <= n; i += 8)
    {
        const __m128i lo = _mm_cmpeq_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i)), b);
        const __m128i hi = _mm_cmpeq_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + 4)), b);
        if (_mm_movemask_epi8 (_mm_and_si128 (lo, hi)) != 0xffff)
            return false;
    }
#endif
    for (; i + 8 <= n; i += 8)
    {
        std::uint32_t d = 0;
        for (int k = 0; k < 8; ++k)
            d |= bitsOf (x[i + k]) ^ bits;
        if (d != 0)
            return false;
    }
    for (; i < n; ++i)
        if (bitsOf (x[i]) != bits)
            return false;
    return true;
}
} // namespace

float OnePoleGroups::run (const float* x, float* dst, int n, float y) noexcept
{
    constexpr int G = kGroup;
    if (phase == 0 && n >= 2 * G && allBits (x, G, bitsOf (x[0])))
    {
        // A group toward a constant input. When it gives y in every sample and carries y on, and
        // the input stays the same, every later group does the same: the rest of the whole
        // groups is a fill.
        const float s = advance (x, dst, G, y);
        bool held = bitsOf (s) == bitsOf (y);
        for (int j = 0; j < G; ++j)
            held = held && bitsOf (dst[j]) == bitsOf (y);
        const int whole = n - n % G;
        if (! held || ! allBits (x + G, whole - G, bitsOf (x[0])))
            return advance (x + G, dst + G, n - G, s);
        int j = G;
#if defined(__SSE2__)
        for (const __m128 v = _mm_set1_ps (y); j < whole; j += 4)
            _mm_storeu_ps (dst + j, v);
#endif
        for (; j < whole; ++j)
            dst[j] = y;
        return whole < n ? advance (x + whole, dst + whole, n - whole, y) : y;
    }
    return advance (x, dst, n, y);
}

float OnePoleGroups::advance (const float* x, float* dst, int n, float y) noexcept
{
    constexpr int G = kGroup;
    const float c = coefficient, g = guard;
    const float* k = constants;
    float o[G];
    int i = 0;

    if (phase > 0)
    {
        // finish the group an earlier call began
        const int m = std::min (G - phase, n);
        for (int j = 0; j < m; ++j)
            pending[phase + j] = c * x[j] + g;
        for (int j = phase + m; j < G; ++j)
            pending[j] = 0.0f;
        groupOfEight (pending, groupStart, k, o);
        for (int j = 0; j < m; ++j)
            dst[j] = o[phase + j];
        phase += m;
        y = o[phase - 1];
        if (phase < G)
            return y;
        phase = 0;
        i = m;
    }

    float s = y;
#if defined(__SSE2__)
    if (i + G <= n)
    {
        // groupOfEight's operations, four samples per vector (the shifted-in zeros of the scan
        // add nothing); every lane of vs carries the state
        const __m128 vc = _mm_set1_ps (c), vg = _mm_set1_ps (g), vb = _mm_set1_ps (k[0]), vb2 = _mm_set1_ps (k[1]);
        const __m128 vb4 = _mm_set1_ps (k[2]), va8 = _mm_set1_ps (k[3]), va = _mm_loadu_ps (k + 4);
        auto scan = [vb, vb2] (__m128 u) {
            const __m128 w = _mm_add_ps (u, _mm_mul_ps (vb, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (u), 4))));
            return _mm_add_ps (w, _mm_mul_ps (vb2, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (w), 8))));
        };
        __m128 vs = _mm_set1_ps (s);
        for (; i + G <= n; i += G)
        {
            const __m128 v0 = scan (_mm_add_ps (_mm_mul_ps (vc, _mm_loadu_ps (x + i)), vg));
            const __m128 v1 = scan (_mm_add_ps (_mm_mul_ps (vc, _mm_loadu_ps (x + i + 4)), vg));
            const __m128 lo = _mm_add_ps (vs, _mm_sub_ps (v0, _mm_mul_ps (va, vs)));
            const __m128 y4 = _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (3, 3, 3, 3));
            const __m128 hi = _mm_add_ps (y4, _mm_sub_ps (v1, _mm_mul_ps (va, y4)));
            const __m128 sum8 = _mm_add_ps (_mm_shuffle_ps (v1, v1, _MM_SHUFFLE (3, 3, 3, 3)),
                                            _mm_mul_ps (vb4, _mm_shuffle_ps (v0, v0, _MM_SHUFFLE (3, 3, 3, 3))));
            vs = _mm_add_ps (vs, _mm_sub_ps (sum8, _mm_mul_ps (va8, vs)));
            _mm_storeu_ps (dst + i, lo);
            _mm_storeu_ps (dst + i + 4, hi);
            _mm_store_ss (dst + i + 7, vs);
        }
        s = _mm_cvtss_f32 (vs);
    }
#else
    for (; i + G <= n; i += G)
    {
        float u[G];
        for (int j = 0; j < G; ++j)
            u[j] = c * x[i + j] + g;
        groupOfEight (u, s, k, dst + i);
        s = dst[i + G - 1];
    }
#endif
    y = s;

    if (i < n)
    {
        // begin a group the next call finishes
        groupStart = s;
        phase = n - i;
        for (int j = 0; j < G; ++j)
            pending[j] = j < phase ? c * x[i + j] + g : 0.0f;
        groupOfEight (pending, s, k, o);
        for (int j = 0; j < phase; ++j)
            dst[i + j] = o[j];
        y = o[phase - 1];
    }
    return y;
}
