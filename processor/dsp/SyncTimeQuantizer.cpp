/*
 * Rounds a sync time in bars to the nearest grid step and scales it by the length of a sixteenth
 * to get milliseconds. prepare() settles the strides and whether one value serves for the whole
 * output, and process() relies on both; handleEvent() replaces the grid that quantize() reads.
 */
#include "processor/dsp/SyncTimeQuantizer.h"

#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

#include <cmath>

SyncTimeQuantizer::SyncTimeQuantizer() { setIO (2, 1); }

float SyncTimeQuantizer::quantize (float s, float t) const noexcept
{
    const int steps = (int) (1.0f / gridBars);
    // Halves round up. With a grid of 0.25, s = 125 and t = 0.3, floor (1.2 + 0.5) is 1 step, so
    // the result is 0.25 x 2000 = 500 ms.
    const float q = std::floor ((float) steps * t + 0.5f);
    return q * gridBars * (s * 16.0f);
}

bool SyncTimeQuantizer::prepare()
{
    stride0 = dsp::strideOf (inputs[0]);
    stride1 = dsp::strideOf (inputs[1]);
    staticOut = inputs[0].isStatic && inputs[1].isStatic;
    if (staticOut)
        outputs[0].markStatic();
    else
    {
        outputs[0].markStream();
        if (dsp::anyLive (inputs))
            outputs[0].markLive();
    }
    return true;
}

void SyncTimeQuantizer::process (int n) noexcept
{
    if (staticOut)
    {
        *out[0]++ = quantize (*in[0], *in[1]);
        return;
    }

    const float* s = in[0];
    const float* t = in[1];
    float* dst = out[0];
    for (int i = 0; i < n; ++i)
    {
        dst[i] = quantize (*s, *t);
        s += stride0;
        t += stride1;
    }
    in[0] = s;
    in[1] = t;
    out[0] = dst + n;
}

bool SyncTimeQuantizer::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != ProductEventType::SetSnapLength)
        return false;
    // A grid must be a positive fraction of a bar; anything else would divide by zero.
    if (e.floatValue > 0.0f && e.floatValue <= 1.0f && std::isfinite (e.floatValue))
        gridBars = e.floatValue;
    // A rejected length still counts as handled, and the previous grid stays.
    return true;
}
