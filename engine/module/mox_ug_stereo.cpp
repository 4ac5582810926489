/*
 * Places one signal between left and right, and changes the width of a stereo pair. Both units add
 * an offset set by event to a modulation input, and prepare() supplies the flags and strides that
 * process() follows. The pan position is state that glides on from call to call, while the width
 * acts at once and keeps no history.
 */
#include "engine/module/mox_ug_stereo.h"
#include "engine/module/mox_kernels.h"
#include "engine/mox_chain.h"
#include "engine/mox_utils.h"

#include <cmath>

namespace
{
inline void panSample (float s, float x, ModuleOutput& l, ModuleOutput& r) noexcept
{
    // At s = 0.25 the left gain is 1 - 0.0625 = 0.9375 and the right gain 1 - 0.5625 = 0.4375.
    const float q = 1.0f - s;
    l.write ((1.0f - s * s) * x);
    r.write ((1.0f - q * q) * x);
}
} // namespace

//==============================================================================
bool UGPan::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    positionOffset = e.floatValue;
    return true;
}

bool UGPan::prepare()
{
    strideAudio = mox::strideOf (inputs[0]);
    strideMod = mox::strideOf (inputs[1]);
    // Silence depends on the audio input alone and marks both outputs alike, so process() need
    // test only the left one.
    for (int j = 0; j < 2; ++j)
        mox::markStreamOrZero (outputs[j], inputs[0].zero, inputs[0].live || inputs[1].live);
    return true;
}

void UGPan::process (int n) noexcept
{
    auto& l = outputs[0];
    auto& r = outputs[1];
    if (l.zero)
    {
        l.skip();
        r.skip();
        return;
    }

    const float* a = in[0];
    const float* m = in[1];

    if (strideMod != 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const float p = mox::clamp01 (*m++ + positionOffset);
            // Covers 0.5 % of the remaining distance per sample: from 0 towards 0.5 the first step
            // is 0.0025.
            smoothed = (p - smoothed) * coefficient + smoothed + mox::kDenormalGuard;
            panSample (smoothed, *a, l, r);
            a += strideAudio;
        }
    }
    else
    {
        const float p = mox::clamp01 (*m + positionOffset);
        int i = 0;
        for (; i < n; ++i)
        {
            smoothed = (p - smoothed) * coefficient + smoothed + mox::kDenormalGuard;
            // Leaves before writing, so sample i is written by the next loop and not skipped. The
            // smoothed value keeps its small remainder and is tested again at the next call.
            if (std::fabs (smoothed - p) <= 4.0e-5f)
                break;
            panSample (smoothed, *a, l, r);
            a += strideAudio;
        }
        // settled: this sample and the rest of the block use the target itself
        for (; i < n; ++i)
        {
            panSample (p, *a, l, r);
            a += strideAudio;
        }
    }
    in[0] = a;
    in[1] = m;
}

//==============================================================================
bool UGWidenStereo::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    widthOffset = e.floatValue;
    return true;
}

bool UGWidenStereo::prepare()
{
    strideL = mox::strideOf (inputs[0]);
    strideR = mox::strideOf (inputs[1]);
    strideW = mox::strideOf (inputs[2]);
    const bool bothZero = inputs[0].zero && inputs[1].zero;
    const bool allStatic = inputs[0].isStatic && inputs[1].isStatic && inputs[2].isStatic;
    // The width cannot make sound from two silent channels, so it plays no part in the zero flag,
    // but it must be static for the result to be static.
    for (int j = 0; j < 2; ++j)
        mox::markOutput (outputs[j], bothZero, allStatic, ! bothZero && (inputs[0].live || inputs[1].live));
    return true;
}

void UGWidenStereo::process (int n) noexcept
{
    auto& lo = outputs[0];
    auto& ro = outputs[1];
    if (lo.zero)
    {
        lo.skip();
        ro.skip();
        return;
    }
    if (lo.isStatic)
        n = 1;

    const float* l = in[0];
    const float* r = in[1];
    const float* m = in[2];
    float w = *m + widthOffset;
    // From width 1 up, g x (1 + w) is 1, so each channel keeps its own signal at full gain. With w
    // = 3, l = 1 and r = 0, g is 0.25, mid 0.25 and side -0.75, giving 1 and -0.5.
    float g = 1.0f / std::fmax (w + 1.0f, 2.0f);

    for (int i = 0; i < n; ++i)
    {
        if (strideW != 0)
        {
            w = *m + widthOffset;
            g = 1.0f / std::fmax (w + 1.0f, 2.0f);
            ++m;
        }
        const float mid = (*l + *r) * g;
        const float side = (*r - *l) * g * w;
        lo.write (mid - side);
        ro.write (mid + side);
        l += strideL;
        r += strideR;
    }
    in[0] = l;
    in[1] = r;
    in[2] = m;
}
