// The core's coefficients from the cutoff, its one-channel step and its type setting.

#include "processor/dsp/SaturatingSvf.h"

#include "engine/mox_tuner.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/SvfLanes.h"

#include <cmath>

// Turns cutoff pitches into integrator gains and advances the filter by one sample per step()
// call, solving the saturating damping in closed form. The gain from coefficient(), or a block of
// them from coefficients(), goes to step() as gNew; both keep the same last accepted cutoff and
// gain. Setting the rate ends in reset(), since a held gain belongs to the old rate. setType()
// only arms a morph, which step() carries out.
void SaturatingSvf::setSampleRate (float sr) noexcept
{
    sampleRate = sr;
    piOverRate = dsp::kPi / sr;
    reset();
}

// Moving lastCutoff to -100 makes the next ordinary cutoff recompute the gain; lastCoefficient
// itself stays until then.
void SaturatingSvf::reset() noexcept
{
    hp = lp = bp = g = s1 = s2 = z1 = z2 = 0.0f;
    fading = false;
    mixStep = 0.0f;
    mix = mixTarget;
    lastCutoff = -100.0f;
}

// The mix runs low 0, band 1, high 2, so a morph from low-pass to high-pass passes through
// band-pass, in about 800 samples at 0.0025 each.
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
    // Tangent series up to the fifth power: 1000 Hz at 44100 gives w = 0.07124 and a gain of
    // 0.07136. At the upper limit it reaches only about 4.11.
    return w + w2 * w * 0.33333334f + w2 * w2 * w * 0.13333334f;
}

float SaturatingSvf::coefficient (float k) noexcept
{
    // lastCutoff moves only on an update, so slow drift adds up until it passes the threshold. A
    // NaN cutoff keeps the held gain.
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
        int j = 0;
        // While neighbours differ enough, the previous sample is also the last accepted cutoff, so
        // g is already right up to k and only the rest needs the hold rule.
        if (std::fabs (cut[0] - last) > 4.0e-5f)
        {
            // a cutoff that moves far enough at every sample takes every sample's coefficient
            int k = 1;
#if SVF_SSE2
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), step = _mm_set1_ps (4.0e-5f);
            for (; k + 4 <= n; k += 4)
            {
                const __m128 d = _mm_and_ps (_mm_sub_ps (_mm_loadu_ps (cut + k), _mm_loadu_ps (cut + k - 1)), magnitude);
                if (_mm_movemask_ps (_mm_cmpgt_ps (d, step)) != 15)
                    break;
            }
#endif
            while (k < n && std::fabs (cut[k] - cut[k - 1]) > 4.0e-5f)
                ++k;
            j = k;
            last = cut[k - 1];
            held = g[k - 1];
            updates = k;
        }
        for (; j < n; ++j)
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

    // y solves W y^2 - 2 A y + B = 0. On the first sample after a reset g, v and W are 0 while A
    // and S are 1, so the second form gives y = 0 / 2 and hp equals x.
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

    // The second integrator sums the first one's state from before and after this sample, so the
    // old value must survive the write to z1.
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

    // Stored last because the solve above needs the previous sample's gain.
    g = gNew;

    if (! fading)
        return selected == 0 ? lp : (selected == 1 ? bp : hp);

    const float mx = nextMix();
    if (mx <= 1.0f)
        return lp + (bp - lp) * mx;
    // Meets the other branch at mx = 1, giving bp; 1.5 gives half of each and 2 gives hp.
    return (hp - bp) * mx + 2.0f * bp - hp;
}
