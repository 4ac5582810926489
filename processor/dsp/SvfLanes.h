#pragma once
// The filter step on four float lanes: the two channels of one filter, or of two filters side by side.

#include <cmath>
#include <cstdint>
#include <cstring>

#if ! defined(SVF_SSE2)
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define SVF_SSE2 1
#else
#define SVF_SSE2 0
#endif
#endif
#if SVF_SSE2
#include <emmintrin.h>
#endif

namespace svf
{
#if defined(__GNUC__)
#define SVF_INLINE inline __attribute__ ((always_inline))
#else
#define SVF_INLINE inline
#endif

// Four float lanes holding left, right, left, right of one filter (or of two): the channels go
// through the same instructions.
#if SVF_SSE2
struct Lanes
{
    __m128 v;
};

SVF_INLINE Lanes all (float a) noexcept { return { _mm_set1_ps (a) }; }
SVF_INLINE Lanes pair (float l, float r) noexcept { return { _mm_setr_ps (l, r, l, r) }; }
SVF_INLINE float left (Lanes a) noexcept { return _mm_cvtss_f32 (a.v); }
SVF_INLINE float right (Lanes a) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (1, 1, 1, 1))); }
SVF_INLINE Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
SVF_INLINE Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
SVF_INLINE Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
SVF_INLINE Lanes operator/ (Lanes a, Lanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
SVF_INLINE Lanes operator& (Lanes a, Lanes b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
SVF_INLINE Lanes operator| (Lanes a, Lanes b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
SVF_INLINE Lanes operator^ (Lanes a, Lanes b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }
/** ~a & b */
SVF_INLINE Lanes andNot (Lanes a, Lanes b) noexcept { return { _mm_andnot_ps (a.v, b.v) }; }
/** All bits set where a > b (false for NaN). */
SVF_INLINE Lanes greater (Lanes a, Lanes b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
SVF_INLINE Lanes root (Lanes a) noexcept { return { _mm_sqrt_ps (a.v) }; }
SVF_INLINE Lanes quad (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
SVF_INLINE Lanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
SVF_INLINE void store (float* p, Lanes a) noexcept { _mm_storeu_ps (p, a.v); }
#else
struct Lanes
{
    float v[4];
};

template <typename Op>
SVF_INLINE Lanes lanewise (Lanes a, Lanes b, Op op) noexcept
{
    Lanes c;
    for (int i = 0; i < 4; ++i)
        c.v[i] = op (a.v[i], b.v[i]);
    return c;
}

template <typename Op>
SVF_INLINE Lanes bitwise (Lanes a, Lanes b, Op op) noexcept
{
    Lanes c;
    for (int i = 0; i < 4; ++i)
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a.v[i], 4);
        std::memcpy (&y, &b.v[i], 4);
        const std::uint32_t z = op (x, y);
        std::memcpy (&c.v[i], &z, 4);
    }
    return c;
}

SVF_INLINE Lanes all (float a) noexcept { return { { a, a, a, a } }; }
SVF_INLINE Lanes pair (float l, float r) noexcept { return { { l, r, l, r } }; }
SVF_INLINE float left (Lanes a) noexcept { return a.v[0]; }
SVF_INLINE float right (Lanes a) noexcept { return a.v[1]; }
SVF_INLINE Lanes operator+ (Lanes a, Lanes b) noexcept { return lanewise (a, b, [] (float x, float y) { return x + y; }); }
SVF_INLINE Lanes operator- (Lanes a, Lanes b) noexcept { return lanewise (a, b, [] (float x, float y) { return x - y; }); }
SVF_INLINE Lanes operator* (Lanes a, Lanes b) noexcept { return lanewise (a, b, [] (float x, float y) { return x * y; }); }
SVF_INLINE Lanes operator/ (Lanes a, Lanes b) noexcept { return lanewise (a, b, [] (float x, float y) { return x / y; }); }
SVF_INLINE Lanes operator& (Lanes a, Lanes b) noexcept { return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x & y; }); }
SVF_INLINE Lanes operator| (Lanes a, Lanes b) noexcept { return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x | y; }); }
SVF_INLINE Lanes operator^ (Lanes a, Lanes b) noexcept { return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x ^ y; }); }
SVF_INLINE Lanes andNot (Lanes a, Lanes b) noexcept { return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return ~x & y; }); }
SVF_INLINE Lanes greater (Lanes a, Lanes b) noexcept
{
    return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) {
        float fx, fy;
        std::memcpy (&fx, &x, 4);
        std::memcpy (&fy, &y, 4);
        return fx > fy ? ~std::uint32_t (0) : std::uint32_t (0);
    });
}
SVF_INLINE Lanes root (Lanes a) noexcept { return lanewise (a, a, [] (float x, float) { return std::sqrt (x); }); }
SVF_INLINE Lanes quad (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
SVF_INLINE Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
SVF_INLINE void store (float* p, Lanes a) noexcept { std::memcpy (p, a.v, sizeof a.v); }
#endif

/** dst[4 j + k] = src[k][j x stride[k]] for j < count and k < 4: four lanes' inputs side by side. */
SVF_INLINE void interleave (const float* const* src, const int* stride, float* dst, int count) noexcept
{
    int j = 0;
#if SVF_SSE2
    if (stride[0] == 1 && stride[1] == 1 && stride[2] == 1 && stride[3] == 1)
        for (; j + 4 <= count; j += 4)
        {
            __m128 a = _mm_loadu_ps (src[0] + j), b = _mm_loadu_ps (src[1] + j);
            __m128 c = _mm_loadu_ps (src[2] + j), d = _mm_loadu_ps (src[3] + j);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_storeu_ps (dst + 4 * j, a);
            _mm_storeu_ps (dst + 4 * j + 4, b);
            _mm_storeu_ps (dst + 4 * j + 8, c);
            _mm_storeu_ps (dst + 4 * j + 12, d);
        }
#endif
    for (int k = 0; k < 4; ++k)
    {
        const float* x = src[k];
        const int sx = stride[k];
        for (int i = j; i < count; ++i)
            dst[4 * i + k] = x[i * sx];
    }
}

/** dst[k][j] = src[4 j + k] for j < count and k < lanes: interleave()'s reverse for the first lanes. */
SVF_INLINE void deinterleave (const float* src, float* const* dst, int lanes, int count) noexcept
{
    int j = 0;
#if SVF_SSE2
    if (lanes == 4)
        for (; j + 4 <= count; j += 4)
        {
            __m128 a = _mm_loadu_ps (src + 4 * j), b = _mm_loadu_ps (src + 4 * j + 4);
            __m128 c = _mm_loadu_ps (src + 4 * j + 8), d = _mm_loadu_ps (src + 4 * j + 12);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_storeu_ps (dst[0] + j, a);
            _mm_storeu_ps (dst[1] + j, b);
            _mm_storeu_ps (dst[2] + j, c);
            _mm_storeu_ps (dst[3] + j, d);
        }
#endif
    for (int k = 0; k < lanes; ++k)
        for (int i = j; i < count; ++i)
            dst[k][i] = src[4 * i + k];
}

/** The terms of one step that depend only on the coefficients and the resonance (the same in every
    lane), for the core coefficient g (with m = 1 / (g^2 + 1)), the new one gNew (mNext likewise). */
struct StepTerms
{
    // The solve in terms of |v| (see SaturatingSvf::step): A sgn = k1 - c2 |v|, B = (q |v| - tw) |v|,
    // and A^2 - B W = (|v| - h)^2 + dmin with dmin = 0.15911 W, a sum that does not cancel (dmin >= 0
    // while the resonance is below 1.92).
    Lanes k1, c2, q, tw, h, dmin, invW, useW;
    // The state update and the outputs are linear in the damping term y.
    Lanes m, twoG, gNew, r, m2, f1, f2, fb;
    // The next v = a1 z1 + a2 z2 + ax x + axNext xNext + ag guard - Q y, with z1, z2 before the update.
    Lanes a1, a2, Q;
    Lanes ax, axNext, ag;

    StepTerms() = default;

    SVF_INLINE StepTerms (float gOld, float gNewValue, float res, float mOld, float mNext) noexcept
    {
        set (gOld, gNewValue, res, mOld, mNext);
    }

    SVF_INLINE void set (float gOld, float gNewValue, float res, float mOld, float mNext) noexcept
    {
        set (all (gOld), all (gNewValue), all (res), all (mOld), all (mNext));
    }

    /** The same with values per lane. */
    SVF_INLINE void set (Lanes g, Lanes gn, Lanes res, Lanes mOld, Lanes mn) noexcept
    {
        const Lanes one = all (1.0f), two = all (2.0f);
        m = mOld;
        gNew = gn;
        r = res;
        const Lanes t = all (-2.0f) * g * m;
        q = all (1.84089f) - two * r;
        const Lanes omr = one - r;
        k1 = omr * t - one;
        c2 = q * t - one;
        const Lanes W = (q * t - two) * t;
        tw = two * omr;
        h = one - t * (all (1.84089f - 1.0f) - r);
        dmin = all (2.0f - 1.84089f) * W;
        invW = one / W;
        useW = greater (andNot (all (-0.0f), W), all (1.0e-20f));

        twoG = two * g;
        m2 = two * m;
        f1 = gn * m2;
        f2 = gn * f1;
        fb = one - r * f1;

        const Lanes twoMn = two * mn;
        const Lanes om = one - gn * gn;
        a1 = twoMn * (om * (one - g * f1) - gn * gn);
        a2 = all (0.0f) - twoMn * (om * f1 + gn);
        Q = twoMn * om * f1;
        ax = mn * om * f1;
        axNext = mn * gn;
        ag = twoMn * (one - gn);
    }

    /** The part of the next v that depends on neither the state nor y. */
    SVF_INLINE Lanes inputPart (Lanes x, Lanes xNext, Lanes guard) const noexcept
    {
        return ax * x + axNext * xNext + ag * guard;
    }
};

/** One sample of both channels. v is the value the solve starts from, computed by the previous
    sample; only v -> y -> next v is serial, the state update runs beside it. */
SVF_INLINE void stepLanes (const StepTerms& k, Lanes x, Lanes inputPart, Lanes guard, Lanes& z1, Lanes& z2,
                           Lanes& v, Lanes& hp, Lanes& bp, Lanes& lp) noexcept
{
    const Lanes sign = all (-0.0f), zero = all (0.0f);

    // The part of the next v that does not depend on y.
    const Lanes p = k.a1 * z1 + k.a2 * z2 + inputPart;
    // The state and the outputs for y = 0.
    const Lanes hp0 = ((x - (z2 + z2)) - k.twoG * z1) * k.m;
    const Lanes i1 = k.gNew * hp0 + z1;
    const Lanes s = z1 + i1;
    const Lanes i2 = s * k.gNew + z2;
    const Lanes z1y0 = i1 + guard;
    const Lanes z2y0 = i2 + guard;
    const Lanes bp0 = s * k.r;
    const Lanes lp0 = z2 + i2;

    // Damping term y = sgn yh, sgn = 1 where v > 0, else -1.
    const Lanes av = andNot (sign, v);
    const Lanes flip = andNot (greater (v, zero), sign);
    const Lanes a = k.k1 - k.c2 * av;
    const Lanes b = (k.q * av - k.tw) * av;
    const Lanes d = av - k.h;
    const Lanes disc = d * d + k.dmin;
    const Lanes sq = root (disc) & greater (disc, zero); // 0 where disc <= 0 or NaN

    // Both forms give the same root; take the one whose divisor is not (near) zero.
    const Lanes y1 = ((a + sq) * k.invW) & k.useW;
    const Lanes den2 = a - sq;
    const Lanes y2 = b / den2;
    const Lanes first = greater (a, zero) & k.useW;
    const Lanes second = andNot (first, greater (andNot (sign, den2), all (1.0e-20f)));
    const Lanes yh = (second & y2) | andNot (second, y1);

    v = p - (k.Q ^ flip) * yh;

    const Lanes y = yh ^ flip;
    hp = hp0 - k.m2 * y;
    bp = bp0 + k.fb * y;
    lp = lp0 - k.f2 * y;
    z1 = z1y0 - k.f1 * y;
    z2 = z2y0 - k.f2 * y;
}

/** The selected output, or the morph at mx while fading. */
SVF_INLINE Lanes svfOutput (Lanes hp, Lanes bp, Lanes lp, bool fading, float mx, int sel) noexcept
{
    if (! fading)
        return sel == 0 ? lp : (sel == 1 ? bp : hp);
    if (mx <= 1.0f)
        return lp + (bp - lp) * all (mx);
    return (hp - bp) * all (mx) + (bp + bp) - hp;
}

} // namespace svf
