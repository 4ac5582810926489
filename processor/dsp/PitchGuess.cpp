/*
 * Collects input into fixed blocks at 44100 Hz, directly or through the resampler, and runs the
 * detector on each full block. The output is zero except for one sample per detection, which
 * carries the last note found. A block without a pitch repeats the earlier note there, while
 * currentNote drops to 0.
 */
#include "processor/dsp/PitchGuess.h"

#include "engine/mox_utils.h"

#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

#include <cmath>

PitchGuess::PitchGuess()
{
    setIO (1, 1);
    wantsSampleRate = true;
}

bool PitchGuess::prepare()
{
    inStride = dsp::strideOf (inputs[0]);
    outputs[0].markStream();
    if (inputs[0].live)
        outputs[0].markLive();
    return true;
}

void PitchGuess::setSampleRate (float rate)
{
    const int r = (int) rate;
    if (r == dsp::PolyphaseResampler::kTargetRate)
        resampling = false;
    else
    {
        resampling = true;
        resampler.setRates (r); // on failure the resampler stays unready and nothing is tracked
    }
    reset();
}

void PitchGuess::reset()
{
    blockFill = 0;
    lastNote = 0.0f;
    currentNote.store (0.0f, std::memory_order_relaxed);
    resampler.reset();
    // Has to follow resampler.reset(), which clears the output pointer and count; with a count of
    // 0, process() would take the block for full and run a detection on stale samples.
    resampler.setOutput (block, PitchDetector::kBlockSize);
    detector.reset();
}

bool PitchGuess::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != ProductEventType::SetHistoryLength)
        return false;
    detector.setHistoryLength (e.intValue);
    return true;
}

void PitchGuess::detectBlock() noexcept
{
    const float f = detector.detect (block);
    // 1.442695 is 1 / ln 2, so the logarithm counts octaves from 440 Hz: 880 Hz gives 1 x 12 + 69
    // = 81.
    if (f > 0.0f)
        lastNote = std::log (f * (1.0f / 440.0f)) * 1.442695f * 12.0f + 69.0f;
    currentNote.store (f > 0.0f ? lastNote : 0.0f, std::memory_order_relaxed);
}

void PitchGuess::process (int n) noexcept
{
    const float* src = in[0];
    float* dst = out[0];

    if (! resampling)
    {
        for (int i = 0; i < n; ++i)
        {
            block[blockFill++] = *src;
            src += inStride;
            float y = 0.0f;
            if (blockFill >= PitchDetector::kBlockSize)
            {
                blockFill = 0;
                detectBlock();
                y = lastNote;
            }
            dst[i] = y;
        }
    }
    else
    {
        // Holds one call's input, so n must not exceed mox::kBlockSize.
        float local[mox::kBlockSize];
        for (int i = 0; i < n; ++i)
        {
            local[i] = *src;
            src += inStride;
            dst[i] = 0.0f;
        }

        if (resampler.isReady())
        {
            resampler.setInput (local, n);
            for (;;)
            {
                resampler.process();
                // Space left in the block means the input ran out; the partly filled block carries
                // over to the next call.
                if (resampler.getOutputLeft() > 0)
                    break;
                detectBlock();
                // Counts the input consumed when the block filled: n = 128 with 28 left puts the
                // note at 100. A block that ends with the last sample gives n, hence the limit to
                // n - 1.
                int k = n - resampler.getInputLeft();
                if (k > n - 1) k = n - 1;
                if (k > 255) k = 255;
                if (k < 0) k = 0;
                dst[k] = lastNote;
                resampler.setOutput (block, PitchDetector::kBlockSize);
            }
        }
    }

    in[0] = src;
    out[0] = dst + n;
}
