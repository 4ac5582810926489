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

    mix += mixStep;
    if ((mixStep > 0.0f && mix >= mixTarget) || (mixStep <= 0.0f && mix <= mixTarget))
    {
        mix = mixTarget;
        fading = false;
        mixStep = 0.0f;
    }
    if (mix <= 1.0f)
        return lp + (bp - lp) * mix;
    return (hp - bp) * mix + 2.0f * bp - hp;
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
    const float* xl = in[0];
    const float* xr = in[1];
    const float* cut = in[2];
    const float* res = in[3];
    float* ol = out[0];
    float* orr = out[1];

    for (int i = 0; i < n; ++i)
    {
        const float r = *res;
        const float gNew = left.coefficient (*cut);
        ol[i] = left.step (*xl, r, gNew);
        orr[i] = right.step (*xr, r, gNew);
        xl += stride[0];
        xr += stride[1];
        cut += stride[2];
        res += stride[3];
    }

    in[0] = xl;
    in[1] = xr;
    in[2] = cut;
    in[3] = res;
    out[0] = ol + n;
    out[1] = orr + n;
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
