#include "processor/dsp/StereoSatFilter.h"

#include "engine/mox_tuner.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/ModuleIO.h"

#include <cmath>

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

float SaturatingSvf::coefficient (float k) noexcept
{
    if (! (std::fabs (k - lastCutoff) > 4.0e-5f))
        return lastCoefficient;

    lastCutoff = k;
    ++coefficientUpdates;
    float f = tuner != nullptr ? tuner->pitchToFrequency (k) : 1000.0f;
    if (! (f >= 10.0f)) f = 10.0f; // also NaN
    const float top = 0.499f * sampleRate;
    if (f > top) f = top;
    const float w = f * piOverRate;
    const float w2 = w * w;
    lastCoefficient = w + w2 * w * 0.33333334f + w2 * w2 * w * 0.13333334f;
    return lastCoefficient;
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
/** The per-sample terms of the solve that depend on g and r only (see SaturatingSvf::step):
    a t - sgn = sgn k1 and 2a = sgn twoOmr, exactly, as a sign change rounds symmetrically. */
struct SolveTerms
{
    float m, k1, c2, W, q, twoOmr;

    SolveTerms (float g, float r) noexcept
    {
        m = 1.0f / (g * g + 1.0f);
        const float t = -2.0f * g * m;
        q = 1.84089f - 2.0f * r;
        const float omr = 1.0f - r;
        k1 = omr * t - 1.0f;
        c2 = q * t - 1.0f;
        W = (q * t - 2.0f) * t;
        twoOmr = 2.0f * omr;
    }
};

#if defined(__GNUC__)
#define SVF_INLINE inline __attribute__ ((always_inline))
#else
#define SVF_INLINE inline
#endif

/** One sample of one channel; g is the coefficient in the core, gNew the new one. */
SVF_INLINE void solveStep (float x, float r, float g, float gNew, float guard, const SolveTerms& k, float& s1,
                           float& s2, float& z1, float& z2, float& hp, float& bp, float& lp) noexcept
{
    const float v = (g * (x - s2) + s1) * k.m;
    const bool positive = v > 0.0f;
    const float sgn = positive ? 1.0f : -1.0f;
    const float A = (positive ? k.k1 : -k.k1) - k.c2 * v;
    const float B = (k.q * v - (positive ? k.twoOmr : -k.twoOmr)) * v;
    float D = A * A - B * k.W;
    if (! (D > 0.0f)) D = 0.0f;
    const float S = std::sqrt (D);

    // Both forms give the same root; take the one whose divisor is not (near) zero. One division.
    const float den2 = A - S * sgn;
    const bool useW = std::fabs (k.W) > 1.0e-20f;
    const bool first = A * sgn > 0.0f && useW;
    const bool second = ! first && std::fabs (den2) > 1.0e-20f;
    const float num = second ? B : (first || useW ? S * sgn + A : 0.0f);
    const float den = second ? den2 : (first || useW ? k.W : 1.0f);
    const float y = num / den;

    hp = (x - s2 - g * s1 - 2.0f * y) * k.m;

    const float z1old = z1;
    const float i1 = gNew * hp + z1;
    bp = (z1 + i1) * r + y;
    z1 = i1 + guard;
    s1 = 2.0f * z1;

    const float i2 = (z1old + i1) * gNew + z2;
    lp = z2 + i2;
    z2 = i2 + guard;
    s2 = 2.0f * z2;
}

/** The selected output, or the morph at mx while fading. */
SVF_INLINE float svfOutput (float hp, float bp, float lp, bool fading, float mx, int sel) noexcept
{
    if (! fading)
        return sel == 0 ? lp : (sel == 1 ? bp : hp);
    if (mx <= 1.0f)
        return lp + (bp - lp) * mx;
    return (hp - bp) * mx + 2.0f * bp - hp;
}
} // namespace

void SaturatingSvf::runStereo (SaturatingSvf& L, SaturatingSvf& R, const float* const* in, const int* stride,
                               float* ol, float* orr, int n) noexcept
{
    const float* xl = in[0];
    const float* xr = in[1];
    const float* cut = in[2];
    const float* res = in[3];
    const int sl = stride[0], sr = stride[1];

    // The cores run in step: same coefficient, guard and morph. Their states go into registers.
    float s1l = L.s1, s2l = L.s2, z1l = L.z1, z2l = L.z2, hpl = L.hp, bpl = L.bp, lpl = L.lp;
    float s1r = R.s1, s2r = R.s2, z1r = R.z1, z2r = R.z2, hpr = R.hp, bpr = R.bp, lpr = R.lp;
    float g = L.g;
    float guard = L.guard;
    const int sel = L.selected;

    int i = 0;
    if (stride[2] == 0 && stride[3] == 0 && n > 0)
    {
        // Static cutoff and resonance: after the first sample g no longer changes.
        const float r = *res;
        const float gNew = L.coefficient (*cut);
        while (i < n)
        {
            const SolveTerms k (g, r);
            const float gOld = g;
            const int end = g == gNew ? n : i + 1;
            for (; i < end; ++i)
            {
                guard = -guard;
                solveStep (*xl, r, gOld, gNew, guard, k, s1l, s2l, z1l, z2l, hpl, bpl, lpl);
                solveStep (*xr, r, gOld, gNew, guard, k, s1r, s2r, z1r, z2r, hpr, bpr, lpr);
                const bool fading = L.fading;
                const float mx = fading ? (R.nextMix(), L.nextMix()) : 0.0f;
                ol[i] = svfOutput (hpl, bpl, lpl, fading, mx, sel);
                orr[i] = svfOutput (hpr, bpr, lpr, fading, mx, sel);
                xl += sl;
                xr += sr;
            }
            g = gNew;
        }
    }
    else
    {
        const int sc = stride[2], sq = stride[3];
        for (; i < n; ++i)
        {
            const float r = *res;
            const float gNew = L.coefficient (*cut);
            const SolveTerms k (g, r);
            guard = -guard;
            solveStep (*xl, r, g, gNew, guard, k, s1l, s2l, z1l, z2l, hpl, bpl, lpl);
            solveStep (*xr, r, g, gNew, guard, k, s1r, s2r, z1r, z2r, hpr, bpr, lpr);
            g = gNew;
            const bool fading = L.fading;
            const float mx = fading ? (R.nextMix(), L.nextMix()) : 0.0f;
            ol[i] = svfOutput (hpl, bpl, lpl, fading, mx, sel);
            orr[i] = svfOutput (hpr, bpr, lpr, fading, mx, sel);
            xl += sl;
            xr += sr;
            cut += sc;
            res += sq;
        }
    }

    L.s1 = s1l; L.s2 = s2l; L.z1 = z1l; L.z2 = z2l; L.hp = hpl; L.bp = bpl; L.lp = lpl;
    R.s1 = s1r; R.s2 = s2r; R.z1 = z1r; R.z2 = z2r; R.hp = hpr; R.bp = bpr; R.lp = lpr;
    for (auto* c : { &L, &R })
    {
        c->g = g;
        c->guard = guard;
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
