/*
 * Gives the templates of SvfStep.h a four-float type to run on. The same operators and free
 * functions are written twice, over an SSE2 register or over a plain array, and SVF_SSE2 picks one
 * set at compile time. They share a namespace with Lanes, so the templates find them by
 * argument-dependent lookup; an operation added to one set is needed in the other as well.
 * interleave() gathers four separate inputs into rows that load() takes, and deinterleave()
 * spreads rows of four back to one buffer per lane.
 */
#pragma once
// The filter step on four float lanes: the two channels of one filter, or of two filters side by side.

#include "processor/dsp/SvfStep.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if ! defined(SVF_SSE2)
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// MSVC does not define __SSE2__, so its 64-bit and 32-bit SSE2 builds are told by its own macros.
// A value set before this header is included wins, so 0 selects the array form even where SSE2
// exists.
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
// Four float lanes holding left, right, left, right of one filter (or of two): the channels go
// through the same instructions.
#if SVF_SSE2
struct Lanes
{
    __m128 v;
    static SVF_INLINE Lanes splat (float a) noexcept { return { _mm_set1_ps (a) }; }
};

SVF_INLINE Lanes all (float a) noexcept { return Lanes::splat (a); }
// _mm_setr_ps takes its arguments in memory order, so l lands in lane 0, where left() reads it.
SVF_INLINE Lanes pair (float l, float r) noexcept { return { _mm_setr_ps (l, r, l, r) }; }
SVF_INLINE float left (Lanes a) noexcept { return _mm_cvtss_f32 (a.v); }
// _mm_cvtss_f32 reads lane 0 only, so the shuffle first copies lane 1 there.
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
/** a where mask has all bits set, b where it has none. */
SVF_INLINE Lanes select (Lanes mask, Lanes a, Lanes b) noexcept
{
    // SSE2 has no blend instruction, so the two sides are merged bit by bit; a lane whose mask is
    // only partly set would mix the bits of a and b.
    return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
}
/** All bits set where a > b (false for NaN). */
SVF_INLINE Lanes greater (Lanes a, Lanes b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
SVF_INLINE Lanes root (Lanes a) noexcept { return { _mm_sqrt_ps (a.v) }; }
SVF_INLINE Lanes quad (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
// The unaligned form: p needs four readable floats but no 16-byte alignment.
SVF_INLINE Lanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
SVF_INLINE void store (float* p, Lanes a) noexcept { _mm_storeu_ps (p, a.v); }
#else
struct Lanes
{
    float v[4];
    static SVF_INLINE Lanes splat (float a) noexcept { return { { a, a, a, a } }; }
};

template <typename Op>
SVF_INLINE Lanes lanewise (Lanes a, Lanes b, Op op) noexcept
{
    Lanes c;
    for (int i = 0; i < 4; ++i)
        c.v[i] = op (a.v[i], b.v[i]);
    return c;
}

// Applies op to the bit patterns of each pair of lanes. The copies through memcpy reach the bits
// without breaking the aliasing rules, and keep masks as integers while op works on them.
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

SVF_INLINE Lanes all (float a) noexcept { return Lanes::splat (a); }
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
SVF_INLINE Lanes select (Lanes mask, Lanes a, Lanes b) noexcept { return (mask & a) | andNot (mask, b); }
SVF_INLINE Lanes greater (Lanes a, Lanes b) noexcept
{
    // Goes through bitwise() because the result is a mask, not a number: all bits set reads as NaN
    // when taken as a float, so it is fit for & | ^, andNot and select, not for arithmetic.
    return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) {
        float fx, fy;
        std::memcpy (&fx, &x, 4);
        std::memcpy (&fy, &y, 4);
        return fx > fy ? ~std::uint32_t (0) : std::uint32_t (0);
    });
}
// lanewise() wants two operands, so a is passed twice and the second is ignored. A negative lane
// gives NaN, as _mm_sqrt_ps does; stepLanes() masks such lanes to 0.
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
    // Whole 4 x 4 blocks are transposed only when all four inputs are contiguous. j then marks
    // where the scalar loop takes over: with count = 10 the blocks cover samples 0 to 7 and the
    // loop does 8 and 9. With any other stride j stays 0 and the loop does everything.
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
        // A stride of 0 repeats src[k][0] in every row, which spreads a constant input over the
        // run.
        for (int i = j; i < count; ++i)
            dst[4 * i + k] = x[i * sx];
    }
}

/** dst[k][j] = src[4 j + k] for j < count and k < lanes: interleave()'s reverse for the first lanes. */
SVF_INLINE void deinterleave (const float* src, float* const* dst, int lanes, int count) noexcept
{
    int j = 0;
#if SVF_SSE2
    // The block form writes all four outputs, so with fewer lanes the scalar loop does the whole
    // run and dst entries from lanes on are never touched.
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

using StepTerms = StepTermsOf<Lanes>;

/** The selected output, or the morph at mx while fading. */
SVF_INLINE Lanes svfOutput (Lanes hp, Lanes bp, Lanes lp, bool fading, float mx, int sel) noexcept
{
    if (! fading)
        return sel == 0 ? lp : (sel == 1 ? bp : hp);
    // mx runs from 0 (lp) through 1 (bp) to 2 (hp). morphOutput() evaluates the same expressions
    // in the same order, so a change here has to be made there too for the results to stay equal.
    if (mx <= 1.0f)
        return lp + (bp - lp) * all (mx);
    // Equals bp + (hp - bp)(mx - 1): at mx = 1.5 it is 0.5 hp + 0.5 bp, and at mx = 1 it meets the
    // lower half at bp.
    return (hp - bp) * all (mx) + (bp + bp) - hp;
}

} // namespace svf
