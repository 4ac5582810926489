/*
 * Each positive input sample is rounded to a whole note whose remainder modulo 12 picks an entry
 * of a table of cents, and that value is repeated until the next positive sample. Scale events
 * rebuild the table. process() relies on prepare() for the input stride and the choice between
 * static and stream output.
 */
#include "processor/dsp/NoteRatio.h"

#include "engine/mox_simd.h"
#include "processor/dsp/NoteRatioAvx.h"

#include <algorithm>

#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

NoteRatio::NoteRatio()
{
    setIO (1, 1);
    refresh();
}

int NoteRatio::nearestNote (float x) noexcept
{
    // Notes far outside the MIDI range are limited so the conversion stays defined.
    if (x > 1.0e6f) x = 1.0e6f;
    const int k = (int) x;
    return x - (float) k >= 0.5f ? k + 1 : k;
}

void NoteRatio::refresh() noexcept
{
    for (int k = 0; k < 12; ++k)
        intervalTable[k] = (float) (scale.getInterval (k).semitones * 100);
    // Looks the last note up again, so a changed scale reaches the output without waiting for
    // another positive sample.
    held = intervalTable[nearestNote (lastNote) % 12];
}

bool NoteRatio::prepare()
{
    inStride = dsp::strideOf (inputs[0]);
    inputZero = inputs[0].zero;
    if (inputZero)
        outputs[0].markStatic();
    else
    {
        outputs[0].markStream();
        if (inputs[0].live)
            outputs[0].markLive();
    }
    return true;
}

void NoteRatio::process (int n) noexcept
{
    if (inputZero)
    {
        out[0][0] = held;
        out[0] += 1;
        return;
    }

    const float* src = in[0];
    float* dst = out[0];
    auto step = [this] (float x) {
        if (x > 0.0f)
        {
            lastNote = x;
            held = intervalTable[nearestNote (x) % 12];
        }
        return held;
    };
#if defined(__SSE2__)
    if (inStride == 1 && mox::useAvx())
    {
        // groups of eight that keep the held value are a fill; the group that changes it, and
        // the tail, go sample by sample
        for (int i = 0; i < n;)
        {
            // This may return 0 when the first group changes the note; the loop below still moves
            // i forward, so the outer loop ends.
            i += dsp::noteHoldAvx (src + i, dst + i, n - i, lastNote, held);
            for (const int end = std::min (i + 8, n); i < end; ++i)
                dst[i] = step (src[i]);
        }
        in[0] = src + n;
        out[0] = dst + n;
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
    {
        dst[i] = step (*src);
        src += inStride;
    }
    in[0] = src;
    out[0] = dst + n;
}

bool NoteRatio::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case ProductEventType::SetKey:
            scale.setKey (e.intValue);
            refresh();
            return true;
        case ProductEventType::SetScale:
            scale.setScale (e.intValue);
            refresh();
            return true;
        case ProductEventType::SetInterval:
        {
            const int v = e.intValue;
            if (v >= 0 && v <= 14)
            {
                // Values 0 to 6 count down from 7 to 1, and 7 to 14 count up from 0: 5 gives (2,
                // 1), 9 gives (2, 0). Values outside 0 to 14 leave the interval unchanged.
                if (v < 7)
                    scale.setInterval (7 - v, 1);
                else
                    scale.setInterval (v - 7, 0);
            }
            refresh();
            return true;
        }
        case ProductEventType::SetHistoryLength:
            historyLength = e.intValue;
            return true;
        default:
            return false;
    }
}
