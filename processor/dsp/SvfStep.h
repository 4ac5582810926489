#pragma once
// The filter step written once for any lane type L: the four-lane vectors of SvfLanes.h and the
// eight-lane ones of the AVX form. Every lane goes through the same operations in the same order
// whatever the width, so the widths give the same results bit for bit.
//
// L provides L::splat (float), the arithmetic operators + - * / and the bitwise & | ^, and, found
// by argument-dependent lookup, andNot (a, b) = ~a & b, greater (a, b) (all bits set where a > b,
// false for NaN), select (mask, a, b) (a where the mask has all bits set, b where it has none) and
// root (a). This header holds templates only: each lane type gets its own
// instantiation, compiled with the instructions of the file that defines the type.

#if defined(__GNUC__)
#define SVF_INLINE inline __attribute__ ((always_inline))
#else
#define SVF_INLINE inline
#endif

namespace svf
{
/** The terms of one step that depend only on the coefficients and the resonance (the same for
    every channel of a voice), for the core coefficient g (with m = 1 / (g^2 + 1)), the new one gNew
    (mNext likewise). */
template <typename L>
struct StepTermsOf
{
    // The solve in terms of |v| (see SaturatingSvf::step): A sgn = k1 - c2 |v|, B = (q |v| - tw) |v|,
    // and A^2 - B W = (|v| - h)^2 + dmin with dmin = 0.15911 W, a sum that does not cancel (dmin >= 0
    // while the resonance is below 1.92).
    L k1, c2, q, tw, h, dmin, invW, useW;
    // The state update and the outputs are linear in the damping term y.
    L m, twoG, gNew, r, m2, f1, f2, fb;
    // The next v = a1 z1 + a2 z2 + ax x + axNext xNext + ag guard - Q y, with z1, z2 before the update.
    L a1, a2, Q;
    L ax, axNext, ag;

    StepTermsOf() = default;

    SVF_INLINE StepTermsOf (float gOld, float gNewValue, float res, float mOld, float mNext) noexcept
    {
        set (gOld, gNewValue, res, mOld, mNext);
    }

    SVF_INLINE void set (float gOld, float gNewValue, float res, float mOld, float mNext) noexcept
    {
        set (L::splat (gOld), L::splat (gNewValue), L::splat (res), L::splat (mOld), L::splat (mNext));
    }

    /** The same with values per lane. */
    SVF_INLINE void set (L g, L gn, L res, L mOld, L mn) noexcept
    {
        const L one = L::splat (1.0f), two = L::splat (2.0f);
        m = mOld;
        gNew = gn;
        r = res;
        const L t = L::splat (-2.0f) * g * m;
        q = L::splat (1.84089f) - two * r;
        const L omr = one - r;
        k1 = omr * t - one;
        c2 = q * t - one;
        const L W = (q * t - two) * t;
        tw = two * omr;
        h = one - t * (L::splat (1.84089f - 1.0f) - r);
        dmin = L::splat (2.0f - 1.84089f) * W;
        invW = one / W;
        useW = greater (andNot (L::splat (-0.0f), W), L::splat (1.0e-20f));

        twoG = two * g;
        m2 = two * m;
        f1 = gn * m2;
        f2 = gn * f1;
        fb = one - r * f1;

        const L twoMn = two * mn;
        const L om = one - gn * gn;
        a1 = twoMn * (om * (one - g * f1) - gn * gn);
        a2 = L::splat (0.0f) - twoMn * (om * f1 + gn);
        Q = twoMn * om * f1;
        ax = mn * om * f1;
        axNext = mn * gn;
        ag = twoMn * (one - gn);
    }

    /** The part of the next v that depends on neither the state nor y. */
    SVF_INLINE L inputPart (L x, L xNext, L guard) const noexcept
    {
        return ax * x + axNext * xNext + ag * guard;
    }
};

/** One sample of every lane. v is the value the solve starts from, computed by the previous
    sample; only v -> y -> next v is serial, the state update runs beside it. */
template <typename L>
SVF_INLINE void stepLanes (const StepTermsOf<L>& k, L x, L inputPart, L guard, L& z1, L& z2, L& v, L& hp, L& bp,
                           L& lp) noexcept
{
    const L sign = L::splat (-0.0f), zero = L::splat (0.0f);

    // The part of the next v that does not depend on y.
    const L p = k.a1 * z1 + k.a2 * z2 + inputPart;
    // The state and the outputs for y = 0.
    const L hp0 = ((x - (z2 + z2)) - k.twoG * z1) * k.m;
    const L i1 = k.gNew * hp0 + z1;
    const L s = z1 + i1;
    const L i2 = s * k.gNew + z2;
    const L z1y0 = i1 + guard;
    const L z2y0 = i2 + guard;
    const L bp0 = s * k.r;
    const L lp0 = z2 + i2;

    // Damping term y = sgn yh, sgn = 1 where v > 0, else -1.
    const L av = andNot (sign, v);
    const L flip = andNot (greater (v, zero), sign);
    const L a = k.k1 - k.c2 * av;
    const L b = (k.q * av - k.tw) * av;
    const L d = av - k.h;
    const L disc = d * d + k.dmin;
    const L sq = root (disc) & greater (disc, zero); // 0 where disc <= 0 or NaN

    // Both forms give the same root; take the one whose divisor is not (near) zero.
    const L y1 = ((a + sq) * k.invW) & k.useW;
    const L den2 = a - sq;
    const L y2 = b / den2;
    const L first = greater (a, zero) & k.useW;
    const L second = andNot (first, greater (andNot (sign, den2), L::splat (1.0e-20f)));
    const L yh = select (second, y2, y1);

    v = p - (k.Q ^ flip) * yh;

    const L y = yh ^ flip;
    hp = hp0 - k.m2 * y;
    bp = bp0 + k.fb * y;
    lp = lp0 - k.f2 * y;
    z1 = z1y0 - k.f1 * y;
    z2 = z2y0 - k.f2 * y;
}

/** The selected output of each lane: the pick masks have all bits set where that output is selected. */
template <typename L>
SVF_INLINE L pickOutput (L hp, L bp, L lp, L pickLp, L pickBp, L pickHp) noexcept
{
    return (lp & pickLp) | (bp & pickBp) | (hp & pickHp);
}

/** Where morphing is set, svfOutput's morph at mixes, lane by lane; elsewhere picked. */
template <typename L>
SVF_INLINE L morphOutput (L hp, L bp, L lp, L picked, L mixes, L morphing) noexcept
{
    const L low = lp + (bp - lp) * mixes;
    const L high = (hp - bp) * mixes + (bp + bp) - hp;
    const L upper = greater (mixes, L::splat (1.0f));
    return select (morphing, select (upper, high, low), picked);
}
} // namespace svf
