// The voice filters eight voices at a time on AVX's eight float lanes. Each lane goes through the
// operations the four-lane form gives it, in the same order (SvfStep.h), so the results are the
// same bit for bit; one instruction just carries twice the lanes, and one set of terms serves
// the left and the right channels of eight voices.

#include "processor/dsp/SvfGroupAvx.h"

#include "processor/dsp/SvfStep.h"

#include <immintrin.h>

namespace
{
struct Lanes8
{
    __m256 v;
    static SVF_INLINE Lanes8 splat (float a) noexcept { return { _mm256_set1_ps (a) }; }
};

SVF_INLINE Lanes8 operator+ (Lanes8 a, Lanes8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 operator- (Lanes8 a, Lanes8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 operator* (Lanes8 a, Lanes8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 operator/ (Lanes8 a, Lanes8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 operator& (Lanes8 a, Lanes8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 operator| (Lanes8 a, Lanes8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 operator^ (Lanes8 a, Lanes8 b) noexcept { return { _mm256_xor_ps (a.v, b.v) }; }
SVF_INLINE Lanes8 andNot (Lanes8 a, Lanes8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; }
// bitwise: a blend instruction measured slower here
SVF_INLINE Lanes8 select (Lanes8 mask, Lanes8 a, Lanes8 b) noexcept { return (mask & a) | andNot (mask, b); }
// the predicate of SSE's cmpgt: ordered, so false for NaN
SVF_INLINE Lanes8 greater (Lanes8 a, Lanes8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS) }; }
SVF_INLINE Lanes8 root (Lanes8 a) noexcept { return { _mm256_sqrt_ps (a.v) }; }
SVF_INLINE Lanes8 load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
SVF_INLINE Lanes8 loadBits (const std::uint32_t* p) noexcept
{
    return { _mm256_castsi256_ps (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p))) };
}
SVF_INLINE void store (float* p, Lanes8 a) noexcept { _mm256_storeu_ps (p, a.v); }

using Terms8 = svf::StepTermsOf<Lanes8>;
constexpr int kLanes = svf::kOctetLanes;
constexpr int kMostRun = 64;

/** Transposes the 8 x 8 block r in place: r[i] lane k becomes r[k] lane i. */
SVF_INLINE void transpose8 (__m256* r) noexcept
{
    __m256 t[8], u[8];
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = _mm256_unpacklo_ps (r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps (r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4)
    {
        u[i] = _mm256_shuffle_ps (t[i], t[i + 2], _MM_SHUFFLE (1, 0, 1, 0));
        u[i + 1] = _mm256_shuffle_ps (t[i], t[i + 2], _MM_SHUFFLE (3, 2, 3, 2));
        u[i + 2] = _mm256_shuffle_ps (t[i + 1], t[i + 3], _MM_SHUFFLE (1, 0, 1, 0));
        u[i + 3] = _mm256_shuffle_ps (t[i + 1], t[i + 3], _MM_SHUFFLE (3, 2, 3, 2));
    }
    for (int i = 0; i < 4; ++i)
    {
        r[i] = _mm256_permute2f128_ps (u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps (u[i], u[i + 4], 0x31);
    }
}

/** dst[8 j + k] = src[k][j stride[k]] for j < count and k < 8. */
void interleave8 (const float* const* src, const int* stride, float* dst, int count) noexcept
{
    int j = 0;
    bool ones = true;
    for (int k = 0; k < kLanes; ++k)
        ones = ones && stride[k] == 1;
    if (ones)
        for (; j + 8 <= count; j += 8)
        {
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm256_loadu_ps (src[k] + j);
            transpose8 (r);
            for (int i = 0; i < 8; ++i)
                _mm256_storeu_ps (dst + kLanes * (j + i), r[i]);
        }
    for (int k = 0; k < kLanes; ++k)
    {
        const float* x = src[k];
        const int sx = stride[k];
        for (int i = j; i < count; ++i)
            dst[kLanes * i + k] = x[i * sx];
    }
}

/** dst[k][j] = src[8 j + k] for j < count and k < lanes. */
void deinterleave8 (const float* src, float* const* dst, int lanes, int count) noexcept
{
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        __m256 r[8];
        for (int i = 0; i < 8; ++i)
            r[i] = _mm256_loadu_ps (src + kLanes * (j + i));
        transpose8 (r);
        for (int k = 0; k < lanes; ++k)
            _mm256_storeu_ps (dst[k] + j, r[k]);
    }
    for (int k = 0; k < lanes; ++k)
        for (int i = j; i < count; ++i)
            dst[k][i] = src[kLanes * i + k];
}
} // namespace

void svf::runOctetAvx (OctetState& s, const OctetRun& run) noexcept
{
    const int len = run.len < kMostRun ? run.len : kMostRun;
    alignas (32) float gs[kLanes * kMostRun], ms[kLanes * kMostRun], rs[kLanes * kMostRun];
    alignas (32) float xs[2][kLanes * (kMostRun + 1)];
    alignas (32) float os[2][kLanes * kMostRun];

    // the coefficients and resonances are read only where the terms are not the fixed ones
    const int varying = s.fixed ? (run.start == 0 ? 1 : 0) : len;
    if (varying > 0)
    {
        const int ones[kLanes] { 1, 1, 1, 1, 1, 1, 1, 1 };
        interleave8 (run.g, ones, gs, varying);
        interleave8 (run.m, ones, ms, varying);
        interleave8 (run.r, run.rStride, rs, varying);
    }
    for (int vec = 0; vec < 2; ++vec)
    {
        interleave8 (run.x[vec], run.xStride[vec], xs[vec], len);
        for (int k = 0; k < kLanes; ++k)
            xs[vec][kLanes * len + k] = run.xAfter[vec][k];
    }

    Lanes8 z1[2], z2[2], hp[2], bp[2], lp[2], v[2];
    Lanes8 g = load (s.g), m = load (s.m), guard = load (s.guard);
    for (int vec = 0; vec < 2; ++vec)
    {
        z1[vec] = load (s.z1[vec]);
        z2[vec] = load (s.z2[vec]);
        hp[vec] = load (s.hp[vec]);
        bp[vec] = load (s.bp[vec]);
        lp[vec] = load (s.lp[vec]);
        // v of the first sample of a block from the state, as step() computes it
        v[vec] = run.s1 != nullptr ? (g * (load (xs[vec]) - load (run.s2[vec])) + load (run.s1[vec])) * m
                                   : load (s.v[vec]);
    }
    const Lanes8 pickLp = loadBits (s.pickLp), pickBp = loadBits (s.pickBp), pickHp = loadBits (s.pickHp);
    const Lanes8 flipGuard = Lanes8::splat (-0.0f);
    Terms8 steady;
    if (s.fixed)
    {
        const Lanes8 gFixed = load (s.gFixed), mFixed = load (s.mFixed);
        steady.set (gFixed, gFixed, load (s.rFixed), mFixed, mFixed);
    }

    for (int j = 0; j < len; ++j)
    {
        Terms8 terms;
        const Terms8* k = &steady;
        if (j < varying)
        {
            const Lanes8 gn = load (gs + kLanes * j), mn = load (ms + kLanes * j);
            terms.set (g, gn, load (rs + kLanes * j), m, mn);
            g = gn;
            m = mn;
            k = &terms;
        }
        guard = guard ^ flipGuard;
        for (int vec = 0; vec < 2; ++vec)
        {
            const Lanes8 x = load (xs[vec] + kLanes * j);
            svf::stepLanes (*k, x, k->inputPart (x, load (xs[vec] + kLanes * j + kLanes), guard), guard, z1[vec],
                            z2[vec], v[vec], hp[vec], bp[vec], lp[vec]);
            Lanes8 o = svf::pickOutput (hp[vec], bp[vec], lp[vec], pickLp, pickBp, pickHp);
            if (run.mixes != nullptr)
                o = svf::morphOutput (hp[vec], bp[vec], lp[vec], o, load (run.mixes + kLanes * j),
                                      loadBits (run.morphing + kLanes * j));
            store (os[vec] + kLanes * j, o);
        }
    }

    for (int vec = 0; vec < 2; ++vec)
    {
        deinterleave8 (os[vec], run.out[vec], run.owned, len);
        store (s.z1[vec], z1[vec]);
        store (s.z2[vec], z2[vec]);
        store (s.hp[vec], hp[vec]);
        store (s.bp[vec], bp[vec]);
        store (s.lp[vec], lp[vec]);
        store (s.v[vec], v[vec]);
    }
    store (s.g, g);
    store (s.m, m);
    store (s.guard, guard);
}
