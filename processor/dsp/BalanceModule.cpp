/*
 * Scales a voice's left and right inputs by gains taken from a balance input, or copies the left
 * input alone in mono. prepare() fixes the strides and the mono choice; process() relies on both
 * and moves the in and out pointers along, so that a further call carries on where the last one
 * ended.
 */
#include "processor/dsp/BalanceModule.h"

#include "engine/mox_simd.h"
#include "processor/dsp/BalanceModuleAvx.h"

#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

BalanceModule::BalanceModule() { setIO (3, 2); }

bool BalanceModule::prepare()
{
    for (int i = 0; i < 3; ++i)
        stride[i] = dsp::strideOf (inputs[i]);

    // Latched here so that the marks put on the outputs below and the path process() takes agree,
    // even if handleEvent() changes monoOutput in between.
    monoNow = monoOutput;
    const bool live = dsp::anyLive (inputs);
    outputs[0].markStream();
    if (live)
        outputs[0].markLive();
    if (monoNow)
        outputs[1].markZero();
    else
    {
        outputs[1].markStream();
        if (live)
            outputs[1].markLive();
    }
    return true;
}

namespace
{
/** The panned pair over n samples; strides known at compile time where they matter, so the
    unit-stride loops vectorise. */
template <int SL, int SR>
void panRun (const float* l, const float* r, const float* b, int sb, float* o0, float* o1, int n) noexcept
{
    if (sb == 0)
    {
        // At balance 0.5 both gains are (1 - 0.25) * 4/3 = 1; at 0 the left gets 4/3 and the right
        // 0.
        const float gl = BalanceModule::leftGain (*b), gr = BalanceModule::rightGain (*b);
        for (int i = 0; i < n; ++i)
            o0[i] = gl * l[i * SL];
        for (int i = 0; i < n; ++i)
            o1[i] = gr * r[i * SR];
    }
    else
    {
        for (int i = 0; i < n; ++i)
            o0[i] = BalanceModule::leftGain (b[i]) * l[i * SL];
        for (int i = 0; i < n; ++i)
            o1[i] = BalanceModule::rightGain (b[i]) * r[i * SR];
    }
}
} // namespace

void BalanceModule::process (int n) noexcept
{
    const float* l = in[0];
    float* o0 = out[0];

    if (monoNow)
    {
        if (stride[0] == 0)
            for (int i = 0; i < n; ++i)
                o0[i] = *l;
        else
            for (int i = 0; i < n; ++i)
                o0[i] = l[i];
        out[1] += 1;
    }
    else
    {
        const float* r = in[1];
        const float* b = in[2];
        float* o1 = out[1];
        const int sl = stride[0], sr = stride[1], sb = stride[2];
#if defined(__SSE2__)
        const bool avx = mox::useAvx();
#else
        const bool avx = false;
#endif
        // The AVX form takes the strides at run time; the plain one picks a template, where a
        // stride other than 1 is read as 0, one held value.
        if (avx)
            dsp::balanceRunAvx (l, sl, r, sr, b, sb, o0, o1, n);
        else if (sl == 1 && sr == 1)
            panRun<1, 1> (l, r, b, sb, o0, o1, n);
        else if (sl == 1)
            panRun<1, 0> (l, r, b, sb, o0, o1, n);
        else if (sr == 1)
            panRun<0, 1> (l, r, b, sb, o0, o1, n);
        else
            panRun<0, 0> (l, r, b, sb, o0, o1, n);
        out[1] = o1 + n;
        // A stride of 0 leaves the pointer on its held value.
        in[1] = r + sr * n;
        in[2] = b + sb * n;
    }

    in[0] = l + stride[0] * n;
    out[0] = o0 + n;
}

bool BalanceModule::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != ProductEventType::SetMonoOutput)
        return false;
    monoOutput = e.intValue > 0;
    return true;
}
