#include "processor/dsp/StereoSatFilter.h"

#include "engine/mox_tuner.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/ModuleIO.h"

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

void SaturatingSvf::setSampleRate (float sr) noexcept
{
    sampleRate = sr;
    piOverRate = dsp::kPi / sr;
    reset();
}

void SaturatingSvf::reset() noexcept
{
    hp = lp = bp = g = s1 = s2 = z1 = z2 = 0.0f;
    fading = false;
    mixStep = 0.0f;
    mix = mixTarget;
    lastCutoff = -100.0f;
}

void SaturatingSvf::setType (int type) noexcept
{
    switch (type)
    {
        case 0:
            selected = 0;
            mixTarget = 0.0f;
            mixStep = -fadeStep;
            fading = true;
            break;
        case 2:
            selected = 1;
            mixTarget = 1.0f;
            mixStep = mix <= 1.0f ? fadeStep : -fadeStep;
            fading = true;
            break;
        case 1:
            selected = 2;
            mixTarget = 2.0f;
            mixStep = fadeStep;
            fading = true;
            break;
        default:
            break;
    }
}

float SaturatingSvf::coefficientFor (float f) const noexcept
{
    if (! (f >= 10.0f)) f = 10.0f; // also NaN
    const float top = 0.499f * sampleRate;
    if (f > top) f = top;
    const float w = f * piOverRate;
    const float w2 = w * w;
    return w + w2 * w * 0.33333334f + w2 * w2 * w * 0.13333334f;
}

float SaturatingSvf::coefficient (float k) noexcept
{
    if (! (std::fabs (k - lastCutoff) > 4.0e-5f))
        return lastCoefficient;

    lastCutoff = k;
    ++coefficientUpdates;
    lastCoefficient = coefficientFor (tuner != nullptr ? tuner->pitchToFrequency (k) : 1000.0f);
    return lastCoefficient;
}

void SaturatingSvf::coefficients (const float* cut, int stride, int n, float* g, float* m) noexcept
{
    if (stride == 1)
    {
        // Every sample's coefficient as plain loops (they vectorise), then the update rule picks
        // which of them take effect: the same values as coefficient() per sample.
        if (tuner != nullptr)
            tuner->pitchesToFrequencies (cut, g, n);
        else
            for (int j = 0; j < n; ++j)
                g[j] = 1000.0f;
        for (int j = 0; j < n; ++j)
            g[j] = coefficientFor (g[j]);
        float last = lastCutoff, held = lastCoefficient;
        int updates = 0;
        for (int j = 0; j < n; ++j)
        {
            if (std::fabs (cut[j] - last) > 4.0e-5f)
            {
                last = cut[j];
                held = g[j];
                ++updates;
            }
            g[j] = held;
        }
        lastCutoff = last;
        lastCoefficient = held;
        coefficientUpdates += updates;
    }
    else
    {
        for (int j = 0; j < n; ++j)
            g[j] = coefficient (cut[j * stride]);
    }
    for (int j = 0; j < n; ++j)
        m[j] = 1.0f / (g[j] * g[j] + 1.0f);
}

float SaturatingSvf::step (float x, float r, float gNew) noexcept
{
    const float m = 1.0f / (g * g + 1.0f);
    const float v = (g * (x - s2) + s1) * m;
    const float sgn = v > 0.0f ? 1.0f : -1.0f;
    const float t = -2.0f * g * m;

    const float q = 1.84089f - 2.0f * r;
    const float a = (1.0f - r) * sgn;

    const float A = a * t - sgn - (q * t - 1.0f) * v;
    const float B = (q * v - 2.0f * a) * v;
    const float W = (q * t - 2.0f) * t;
    float D = A * A - B * W;
    if (! (D > 0.0f)) D = 0.0f;
    const float S = std::sqrt (D);

    // Both forms give the same root; take the one whose divisor is not (near) zero.
    float y = 0.0f;
    const float den1 = W;
    const float den2 = A - S * sgn;
    if (A * sgn > 0.0f && std::fabs (den1) > 1.0e-20f)
        y = (S * sgn + A) / den1;
    else if (std::fabs (den2) > 1.0e-20f)
        y = B / den2;
    else if (std::fabs (den1) > 1.0e-20f)
        y = (S * sgn + A) / den1;

    hp = (x - s2 - g * s1 - 2.0f * y) * m;

    const float z1old = z1;
    const float i1 = gNew * hp + z1;
    bp = (z1 + i1) * r + y;
    guard = -guard;
    z1 = i1 + guard;
    s1 = 2.0f * z1;

    const float i2 = (z1old + i1) * gNew + z2;
    lp = z2 + i2;
    z2 = i2 + guard;
    s2 = 2.0f * z2;

    g = gNew;

    if (! fading)
        return selected == 0 ? lp : (selected == 1 ? bp : hp);

    const float mx = nextMix();
    if (mx <= 1.0f)
        return lp + (bp - lp) * mx;
    return (hp - bp) * mx + 2.0f * bp - hp;
}

float SaturatingSvf::nextMix() noexcept
{
    mix += mixStep;
    if ((mixStep > 0.0f && mix >= mixTarget) || (mixStep <= 0.0f && mix <= mixTarget))
    {
        mix = mixTarget;
        fading = false;
        mixStep = 0.0f;
    }
    return mix;
}

namespace
{
#if defined(__GNUC__)
#define SVF_INLINE inline __attribute__ ((always_inline))
#else
#define SVF_INLINE inline
#endif

// Four float lanes holding left, right, left, right: both channels go through the same instructions.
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
#endif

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
        const Lanes one = all (1.0f), two = all (2.0f);
        const Lanes g = all (gOld), gn = all (gNewValue);
        m = all (mOld);
        gNew = gn;
        r = all (res);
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

        const Lanes mn = all (mNext);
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

} // namespace

void SaturatingSvf::runStereo (SaturatingSvf& L, SaturatingSvf& R, const float* const* in, const int* stride,
                               float* ol, float* orr, int n) noexcept
{
    if (n <= 0)
        return;

    const float* xl = in[0];
    const float* xr = in[1];
    const float* cut = in[2];
    const float* res = in[3];
    const int sl = stride[0], sr = stride[1];
    auto input = [&] (int i) noexcept { return pair (xl[i * sl], xr[i * sr]); };

    // The cores run in step: same coefficient, guard and morph.
    Lanes z1 = pair (L.z1, R.z1), z2 = pair (L.z2, R.z2);
    Lanes hp = pair (L.hp, R.hp), bp = pair (L.bp, R.bp), lp = pair (L.lp, R.lp);
    const Lanes flipGuard = all (-0.0f);
    Lanes guard = all (L.guard);
    const int sel = L.selected;
    float g = L.g;
    float m = 1.0f / (g * g + 1.0f);

    // v of the first sample from the state, as step() computes it; later ones come from the previous sample.
    Lanes v = (all (g) * (input (0) - pair (L.s2, R.s2)) + pair (L.s1, R.s1)) * all (m);

    auto output = [&] (int i) noexcept {
        const bool fading = L.fading;
        const float mx = fading ? (R.nextMix(), L.nextMix()) : 0.0f;
        const Lanes o = svfOutput (hp, bp, lp, fading, mx, sel);
        ol[i] = left (o);
        orr[i] = right (o);
    };
    // The v after the last sample is not used.
    auto next = [n] (int i) noexcept { return i + 1 < n ? i + 1 : i; };

    if (stride[2] == 0 && stride[3] == 0)
    {
        // Static cutoff and resonance: after the first sample the terms no longer change.
        const float r = *res;
        const float gNew = L.coefficient (*cut);
        const float mNew = 1.0f / (gNew * gNew + 1.0f);
        int i = 0;
        if (g != gNew)
        {
            const StepTerms k (g, gNew, r, m, mNew);
            guard = guard ^ flipGuard;
            stepLanes (k, input (0), k.inputPart (input (0), input (next (0)), guard), guard, z1, z2, v, hp, bp, lp);
            output (0);
            i = 1;
        }
        const StepTerms k (gNew, gNew, r, mNew, mNew);
        for (; i < n; ++i)
        {
            const Lanes x = input (i);
            guard = guard ^ flipGuard;
            stepLanes (k, x, k.inputPart (x, input (next (i)), guard), guard, z1, z2, v, hp, bp, lp);
            output (i);
        }
        g = gNew;
    }
    else
    {
        // Per run of samples, first the coefficients, then the solve, with the terms of the next sample
        // computed before the current one is solved so that they are ready when its v is.
        const int sc = stride[2], sq = stride[3];
        float gs[kCoefficientRun], ms[kCoefficientRun];
        StepTerms terms[2];
        Lanes parts[2], xs[2];
        Lanes gd = guard;
        for (int start = 0; start < n; start += kCoefficientRun)
        {
            const int len = n - start < kCoefficientRun ? n - start : kCoefficientRun;
            L.coefficients (cut + start * sc, sc, len, gs, ms);

            auto prepareTerms = [&] (int j) noexcept {
                const int i = start + j;
                StepTerms& k = terms[j & 1];
                k.set (g, gs[j], res[i * sq], m, ms[j]);
                gd = gd ^ flipGuard;
                xs[j & 1] = input (i);
                parts[j & 1] = k.inputPart (xs[j & 1], input (next (i)), gd);
                g = gs[j];
                m = ms[j];
            };
            prepareTerms (0);
            for (int j = 0; j < len; ++j)
            {
                if (j + 1 < len)
                    prepareTerms (j + 1);
                guard = guard ^ flipGuard;
                stepLanes (terms[j & 1], xs[j & 1], parts[j & 1], guard, z1, z2, v, hp, bp, lp);
                output (start + j);
            }
        }
    }

    const float z1l = left (z1), z1r = right (z1), z2l = left (z2), z2r = right (z2);
    L.z1 = z1l; L.s1 = 2.0f * z1l; L.z2 = z2l; L.s2 = 2.0f * z2l;
    R.z1 = z1r; R.s1 = 2.0f * z1r; R.z2 = z2r; R.s2 = 2.0f * z2r;
    L.hp = left (hp); L.bp = left (bp); L.lp = left (lp);
    R.hp = right (hp); R.bp = right (bp); R.lp = right (lp);
    for (auto* c : { &L, &R })
    {
        c->g = g;
        c->guard = left (guard);
    }
}

StereoSatFilter::StereoSatFilter()
{
    setIO (4, 2);
    wantsSampleRate = true;
}

bool StereoSatFilter::prepare()
{
    for (int i = 0; i < 4; ++i)
        stride[i] = dsp::strideOf (inputs[i]);
    const Tuner* t = engine != nullptr ? engine->getTuner() : nullptr;
    left.setTuner (t);
    right.setTuner (t);
    const bool live = dsp::anyLive (inputs);
    for (int j = 0; j < 2; ++j)
    {
        outputs[j].markStream();
        if (live)
            outputs[j].markLive();
    }
    return true;
}

void StereoSatFilter::process (int n) noexcept
{
    SaturatingSvf::runStereo (left, right, in.data(), stride, out[0], out[1], n);
    for (int i = 0; i < 4; ++i)
        in[i] += stride[i] * n;
    out[0] += n;
    out[1] += n;
}

void StereoSatFilter::setSampleRate (float rate)
{
    if (! (rate > 0.0f))
        return;
    left.setSampleRate (rate);
    right.setSampleRate (rate);
}

bool StereoSatFilter::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetFilterType)
        return false;
    left.setType (e.intValue);
    right.setType (e.intValue);
    return true;
}

void StereoSatFilter::reset()
{
    left.reset();
    right.reset();
}
