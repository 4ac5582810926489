#include "processor/dsp/StereoSatFilter.h"

#include "engine/mox_tuner.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/SvfLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

using namespace svf;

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

void SaturatingSvf::runGroup (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                              float* const* outs, int count, int n) noexcept
{
    constexpr int maxPairs = 3, run = kCoefficientRun;
    if (n <= 0)
        return;

    // Lanes 0, 1 carry the first filter of a pair, 2, 3 the second (or the first again when the
    // pair has one filter: those lanes are then computed and dropped).
    struct Pair
    {
        int voice[2];
        bool alone, fixed;
        bool still[2];
        float gFixed[2], mFixed[2], rFixed[2];
        Lanes z1, z2, hp, bp, lp, v, guard, g, m;
        StepTerms steady;
        float gs[2][run], ms[2][run];
        alignas (16) float xs[4 * (run + 1)];
        alignas (16) float os[4 * run];
    };
    Pair pairs[maxPairs];
    const Lanes flipGuard = all (-0.0f);
    const Lanes firstOfPair = greater (quad (1.0f, 1.0f, 0.0f, 0.0f), all (0.0f));

    for (int base = 0; base < count; base += 2 * maxPairs)
    {
        const int numPairs = (count - base + 1) / 2 < maxPairs ? (count - base + 1) / 2 : maxPairs;
        auto lanesOf = [] (const float* a) noexcept { return quad (a[0], a[0], a[1], a[1]); };
        auto state = [&] (const Pair& p, float SaturatingSvf::*field) noexcept {
            return quad (filters[2 * p.voice[0]]->*field, filters[2 * p.voice[0] + 1]->*field,
                         filters[2 * p.voice[1]]->*field, filters[2 * p.voice[1] + 1]->*field);
        };

        for (int k = 0; k < numPairs; ++k)
        {
            Pair& p = pairs[k];
            p.voice[0] = base + 2 * k;
            p.alone = p.voice[0] + 1 >= count;
            p.voice[1] = p.alone ? p.voice[0] : p.voice[0] + 1;
            float g0[2], m0[2];
            for (int s = 0; s < 2; ++s)
            {
                SaturatingSvf& L = *filters[2 * p.voice[s]];
                const int* st = stride[p.voice[s]];
                g0[s] = L.g;
                m0[s] = 1.0f / (g0[s] * g0[s] + 1.0f);
                p.still[s] = st[2] == 0 && st[3] == 0;
                if (p.still[s])
                {
                    if (s == 0 || ! p.alone)
                        p.gFixed[s] = L.coefficient (*in[p.voice[s]][2]);
                    else
                        p.gFixed[s] = p.gFixed[0];
                    p.mFixed[s] = 1.0f / (p.gFixed[s] * p.gFixed[s] + 1.0f);
                    p.rFixed[s] = *in[p.voice[s]][3];
                }
            }
            p.fixed = p.still[0] && p.still[1];
            p.g = lanesOf (g0);
            p.m = lanesOf (m0);
            if (p.fixed)
                p.steady.set (lanesOf (p.gFixed), lanesOf (p.gFixed), lanesOf (p.rFixed), lanesOf (p.mFixed),
                              lanesOf (p.mFixed));
            p.z1 = state (p, &SaturatingSvf::z1);
            p.z2 = state (p, &SaturatingSvf::z2);
            p.hp = state (p, &SaturatingSvf::hp);
            p.bp = state (p, &SaturatingSvf::bp);
            p.lp = state (p, &SaturatingSvf::lp);
            p.guard = state (p, &SaturatingSvf::guard);
        }

        for (int start = 0; start < n; start += run)
        {
            const int len = n - start < run ? n - start : run;
            for (int k = 0; k < numPairs; ++k)
            {
                Pair& p = pairs[k];
                for (int s = 0; s < 2; ++s)
                {
                    const int vi = p.voice[s];
                    const float* const* x = in[vi];
                    const int* st = stride[vi];
                    if (p.still[s])
                    {
                        for (int j = 0; j < len; ++j)
                        {
                            p.gs[s][j] = p.gFixed[s];
                            p.ms[s][j] = p.mFixed[s];
                        }
                    }
                    else if (s == 0 || ! p.alone)
                        filters[2 * vi]->coefficients (x[2] + start * st[2], st[2], len, p.gs[s], p.ms[s]);
                    else
                        for (int j = 0; j < len; ++j)
                        {
                            p.gs[1][j] = p.gs[0][j];
                            p.ms[1][j] = p.ms[0][j];
                        }
                    for (int j = 0; j <= len; ++j)
                    {
                        // the sample after the last of the block is the last again (its v is not used)
                        const int i = start + j < n ? start + j : n - 1;
                        p.xs[4 * j + 2 * s] = x[0][i * st[0]];
                        p.xs[4 * j + 2 * s + 1] = x[1][i * st[1]];
                    }
                }
                if (start == 0)
                    p.v = (p.g * (load (p.xs) - quad (filters[2 * p.voice[0]]->s2, filters[2 * p.voice[0] + 1]->s2,
                                                    filters[2 * p.voice[1]]->s2, filters[2 * p.voice[1] + 1]->s2))
                           + state (p, &SaturatingSvf::s1))
                          * p.m;
            }

            for (int j = 0; j < len; ++j)
            {
                const int i = start + j;
                for (int k = 0; k < numPairs; ++k)
                {
                    Pair& p = pairs[k];
                    StepTerms varying;
                    const StepTerms* terms = &p.steady;
                    if (! (p.fixed && i > 0))
                    {
                        auto res = [&] (int s) noexcept {
                            return p.still[s] ? p.rFixed[s] : in[p.voice[s]][3][i * stride[p.voice[s]][3]];
                        };
                        const float ra = res (0), rb = res (1);
                        const Lanes gn = quad (p.gs[0][j], p.gs[0][j], p.gs[1][j], p.gs[1][j]);
                        const Lanes mn = quad (p.ms[0][j], p.ms[0][j], p.ms[1][j], p.ms[1][j]);
                        varying.set (p.g, gn, quad (ra, ra, rb, rb), p.m, mn);
                        p.g = gn;
                        p.m = mn;
                        terms = &varying;
                    }
                    p.guard = p.guard ^ flipGuard;
                    const Lanes x = load (p.xs + 4 * j);
                    stepLanes (*terms, x, terms->inputPart (x, load (p.xs + 4 * j + 4), p.guard), p.guard, p.z1, p.z2,
                               p.v, p.hp, p.bp, p.lp);

                    auto outputOf = [&] (int s) noexcept {
                        SaturatingSvf& L = *filters[2 * p.voice[s]];
                        SaturatingSvf& R = *filters[2 * p.voice[s] + 1];
                        const bool fading = L.fading;
                        const float mx = fading ? (R.nextMix(), L.nextMix()) : 0.0f;
                        return svfOutput (p.hp, p.bp, p.lp, fading, mx, L.selected);
                    };
                    const Lanes a = outputOf (0);
                    store (p.os + 4 * j, p.alone ? a : (a & firstOfPair) | andNot (firstOfPair, outputOf (1)));
                }
            }

            for (int k = 0; k < numPairs; ++k)
            {
                const Pair& p = pairs[k];
                for (int s = 0; s < (p.alone ? 1 : 2); ++s)
                {
                    float* ol = outs[2 * p.voice[s]] + start;
                    float* orr = outs[2 * p.voice[s] + 1] + start;
                    for (int j = 0; j < len; ++j)
                    {
                        ol[j] = p.os[4 * j + 2 * s];
                        orr[j] = p.os[4 * j + 2 * s + 1];
                    }
                }
            }
        }

        for (int k = 0; k < numPairs; ++k)
        {
            const Pair& p = pairs[k];
            alignas (16) float z1[4], z2[4], hp[4], bp[4], lp[4], guard[4], g[4];
            store (z1, p.z1); store (z2, p.z2); store (hp, p.hp); store (bp, p.bp); store (lp, p.lp);
            store (guard, p.guard); store (g, p.fixed ? p.steady.gNew : p.g);
            for (int s = 0; s < (p.alone ? 1 : 2); ++s)
                for (int c = 0; c < 2; ++c)
                {
                    SaturatingSvf& f = *filters[2 * p.voice[s] + c];
                    const int l = 2 * s + c;
                    f.z1 = z1[l]; f.s1 = 2.0f * z1[l]; f.z2 = z2[l]; f.s2 = 2.0f * z2[l];
                    f.hp = hp[l]; f.bp = bp[l]; f.lp = lp[l];
                    f.g = g[2 * s];
                    f.guard = guard[2 * s];
                }
        }
    }
}

StereoSatFilter::StereoSatFilter()
{
    setIO (4, 2);
    wantsSampleRate = true;
    groupKind = kGroupKind;
}

void StereoSatFilter::processGroup (Module* const* group, int count, int n) noexcept
{
    constexpr int most = 16;
    for (int first = 0; first < count; first += most)
    {
        const int c = count - first < most ? count - first : most;
        SaturatingSvf* filters[2 * most];
        const float* const* ins[most];
        const float* heldIns[most][4];
        const int* strides[most];
        float* outs[2 * most];
        for (int i = 0; i < c; ++i)
        {
            auto* f = static_cast<StereoSatFilter*> (group[first + i]);
            filters[2 * i] = &f->left;
            filters[2 * i + 1] = &f->right;
            heldIns[i][0] = f->held[0];
            heldIns[i][1] = f->held[1];
            heldIns[i][2] = f->held[2];
            heldIns[i][3] = f->held[3];
            ins[i] = heldIns[i];
            strides[i] = f->stride;
            outs[2 * i] = f->results[0];
            outs[2 * i + 1] = f->results[1];
        }
        SaturatingSvf::runGroup (filters, ins, strides, outs, c, n);
    }
}

void StereoSatFilter::holdInputs (int n) noexcept
{
    for (int i = 0; i < 4; ++i)
        std::memcpy (held[i], in[i], sizeof (float) * (size_t) (stride[i] == 0 ? 1 : n));
}

void StereoSatFilter::deliverOutputs (int n) noexcept
{
    std::memcpy (out[0], results[0], sizeof (float) * (size_t) n);
    std::memcpy (out[1], results[1], sizeof (float) * (size_t) n);
    advance (n);
}

void StereoSatFilter::advance (int n) noexcept
{
    for (int i = 0; i < 4; ++i)
        in[i] += stride[i] * n;
    out[0] += n;
    out[1] += n;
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
    advance (n);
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
