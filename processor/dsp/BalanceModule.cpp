#include "processor/dsp/BalanceModule.h"

#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

BalanceModule::BalanceModule() { setIO (3, 2); }

bool BalanceModule::prepare()
{
    for (int i = 0; i < 3; ++i)
        stride[i] = dsp::strideOf (inputs[i]);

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

void BalanceModule::process (int n) noexcept
{
    const float* l = in[0];
    const float* r = in[1];
    const float* b = in[2];
    float* o0 = out[0];

    if (monoNow)
    {
        for (int i = 0; i < n; ++i)
        {
            o0[i] = *l;
            l += stride[0];
        }
        out[1] += 1;
    }
    else
    {
        float* o1 = out[1];
        if (stride[2] == 0)
        {
            const float gl = leftGain (*b), gr = rightGain (*b);
            for (int i = 0; i < n; ++i)
            {
                o0[i] = gl * *l;
                o1[i] = gr * *r;
                l += stride[0];
                r += stride[1];
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float v = *b;
                b += stride[2];
                o0[i] = leftGain (v) * *l;
                o1[i] = rightGain (v) * *r;
                l += stride[0];
                r += stride[1];
            }
        }
        out[1] = o1 + n;
        in[1] = r;
        in[2] = b;
    }

    in[0] = l;
    out[0] = o0 + n;
}

bool BalanceModule::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != ProductEventType::SetMonoOutput)
        return false;
    monoOutput = e.intValue > 0;
    return true;
}
