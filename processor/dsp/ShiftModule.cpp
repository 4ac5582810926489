#include "processor/dsp/ShiftModule.h"

#include "engine/mox_utils.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"
#include "processor/dsp/ShiftKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace shiftkernels;

namespace
{
// Crossfade of a shift-mode change and fade-in of the input after a reset.
constexpr float kTransitionMs = 10.0f;
// Samples per line cleared after a reset for every sample processed.
constexpr int kClearPerSample = 8;

namespace SP = ShiftPort;
// process() reads and advances exactly these inputs, and writes these outputs.
static_assert (SP::kNumInputs == 6 && SP::kPitchMod == SP::kNumInputs - 1, "shifter inputs out of step");
static_assert (SP::kNumOutputs == 2, "shifter outputs out of step");
} // namespace

//==============================================================================
ShiftModule::ShiftModule()
{
    setIO (SP::kNumInputs, SP::kNumOutputs);
    wantsBeginBlock = true;
    wantsSampleRate = true;
    seedRandom();
}

ShiftModule::~ShiftModule() { freeLines(); }

void ShiftModule::seedRandom() noexcept
{
    // One generator per module, seeded from its place in the graph: the same grain sequence on
    // every run, a different one in every voice.
    uint32_t x = 0x9e3779b9u ^ ((uint32_t) getChainId() * 0x85ebca6bu) ^ ((uint32_t) getModuleId() * 0xc2b2ae35u);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    randomState = x != 0 ? x : 0x9e3779b9u;
    haveNextU = false;
}

float ShiftModule::nextRandom() noexcept
{
    // xorshift32; the top 24 bits give a uniform value in [0, 1).
    uint32_t x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

void ShiftModule::freeLines() noexcept
{
    mox::alignedFree (dryLeft);
    mox::alignedFree (dryRight);
    mox::alignedFree (echoLeft);
    mox::alignedFree (echoRight);
    dryLeft = dryRight = echoLeft = echoRight = nullptr;
}

int ShiftModule::lineLengthFor (float sr) const noexcept
{
    // Lines beyond 2^28 samples are refused like a failed allocation.
    const double len = (double) sr * (double) maxDelayMs * 0.001;
    return len > 0.0 && len < 268435456.0 ? (int) len : 0;
}

void ShiftModule::allocateLines (float sr)
{
    freeLines();
    lineLength = 0;
    const int len = lineLengthFor (sr);
    if (len > 0)
    {
        const size_t bytes = sizeof (float) * (size_t) len;
        dryLeft = mox::alignedAllocFloats ((std::uint64_t) len);
        dryRight = mox::alignedAllocFloats ((std::uint64_t) len);
        echoLeft = mox::alignedAllocFloats ((std::uint64_t) len);
        echoRight = mox::alignedAllocFloats ((std::uint64_t) len);
        if (dryLeft != nullptr && dryRight != nullptr && echoLeft != nullptr && echoRight != nullptr)
        {
            std::memset (dryLeft, 0, bytes);
            std::memset (dryRight, 0, bytes);
            std::memset (echoLeft, 0, bytes);
            std::memset (echoRight, 0, bytes);
            lineLength = len;
        }
        else
            freeLines();
    }
    dirtyEnd = 0;
    staleTop = 0;
    stale = {};
    writePos = 0.0f;
    for (auto* g : { &grainA, &grainB, &tailA, &tailB })
        g->bind (lineLength, dryLeft, dryRight, &stale);
}

void ShiftModule::configure (const int* args)
{
    if (args != nullptr && args[0] == 0)
        maxDelayMs = (float) args[1];
}

void ShiftModule::restartGrains() noexcept
{
    for (auto* g : { &grainA, &grainB, &tailA, &tailB })
        g->stop();
    leader = nullptr;
    alignment.cancel();
    alignFor = nullptr;
    alignForStart = -1;
    // The first grain starts at the next sample, from the delay and pitch read there.
    pendingStart = true;
    fromMode = shiftMode;
    pendingMode = -1;
    transitionPos = transitionSamples;
    inputFadePos = 0;
}

void ShiftModule::setSampleRate (float sr)
{
    if (! (sr > 0.0f))
        return;
    sampleRate = sr;

    const float fc = std::fmin (sr / 2.1f, 21000.0f);
    const float w = dsp::kTwoPi * fc;
    const float twoPiSr = dsp::kTwoPi * sr;
    for (auto* f : { &lowpassL, &lowpassR })
    {
        f->b0 = f->b1 = w / (w + twoPiSr);
        f->a1 = (twoPiSr - w) / (w + twoPiSr);
        f->clear();
    }
    const float fourtyHz = 251.32742f; // 2 pi x 40
    for (auto* f : { &highpassL, &highpassR })
    {
        f->b0 = twoPiSr / (twoPiSr + fourtyHz);
        f->b1 = -f->b0;
        f->a1 = (twoPiSr - fourtyHz) / (twoPiSr + fourtyHz);
        f->clear();
    }

    if (maxDelayMs > 0.0f && lineLength != lineLengthFor (sr))
        allocateLines (sr);

    for (auto* g : { &grainA, &grainB, &tailA, &tailB })
        g->setSampleRate (sr);
    alignment.setSampleRate (sr);
    transitionSamples = std::max (1, (int) (sr * 0.001f * kTransitionMs));
    invTransition = 1.0f / (float) transitionSamples;
    seedRandom();
    restartGrains();
}

void ShiftModule::reset()
{
    lowpassL.clear();
    lowpassR.clear();
    highpassL.clear();
    highpassR.clear();
    // What was written since the last clearing, and what is left of an unfinished one, reads as
    // zero from now on; process() clears it a part per block.
    if (lineLength > 0)
        staleTop = std::max (staleTop, std::min (dirtyEnd, lineLength));
    dirtyEnd = 0;
    writePos = 0.0f;
    stale = { 0, staleTop };
    seedRandom();
    restartGrains();
}

void ShiftModule::clearSome (int n) noexcept
{
    const int w = (int) writePos;
    if (staleTop > w)
    {
        const int lo = std::max (w, staleTop - kClearPerSample * std::max (n, 1));
        const size_t bytes = sizeof (float) * (size_t) (staleTop - lo);
        for (float* line : { dryLeft, dryRight, echoLeft, echoRight })
            std::memset (line + lo, 0, bytes);
        staleTop = lo;
    }
    if (staleTop <= w)
        staleTop = 0;
    stale = { w, staleTop };
}

void ShiftModule::readEcho (float position, float& l, float& r) const noexcept
{
    if (stale.any())
        readMasked (echoLeft, echoRight, lineLength, position, stale, l, r);
    else
        echoReader.readStereoWrapped (position, &l, &r);
}

void ShiftModule::changeMode (int mode) noexcept
{
    // The playing grains fade out in the old mode while the new one fades in.
    const GrainReader* ref = leader;
    tailA = grainA;
    tailB = grainB;
    tailA.release (transitionSamples);
    tailB.release (transitionSamples);
    alignment.cancel();
    alignFor = nullptr;
    alignForStart = -1;
    grainA.stop();
    grainB.stop();
    fromMode = shiftMode;
    shiftMode = mode;
    transitionPos = 0;
    fromDelayMs = delayMs;
    if ((fromMode == 2) != (shiftMode == 2) && lineLength > 0)
    {
        // The input switches between the direct and the latency-delayed signal: fade the dry
        // line out before the seam and the input in after it, so no grain reads a step.
        // Only samples no grain has reached yet are faded.
        int n = std::min (transitionSamples, lineLength);
        for (const auto* g : { &tailA, &tailB })
            if (! g->isIdle())
            {
                n = std::min (n, (int) dsp::distanceBehind ((int) writePos, g->getPos(), lineLength) - 4);
            }
        // the fade spans the samples it has, so it ends at full gain where the untouched line begins
        int i = (int) writePos;
        const float invSpan = n > 0 ? 1.0f / (float) n : 0.0f;
        for (int k = 1; k <= n; ++k)
        {
            if (--i < 0)
                i += lineLength;
            const float g = fadeCurve ((float) (k - 1) * invSpan);
            dryLeft[i] *= g;
            dryRight[i] *= g;
        }
        inputFadePos = 0;
    }
    if (shiftMode == 1)
    {
        lowpassL.clear();
        lowpassR.clear();
        highpassL.clear();
        highpassR.clear();
    }
    pendingStart = false;
    startGrain (grainA, ref == &grainA ? &tailA : ref == &grainB ? &tailB : nullptr, transitionSamples);
}

namespace
{
struct ModeOut
{
    float outL, outR, dryL, dryR, echoL, echoR;
};
} // namespace

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void ShiftModule::mixSample (float xL, float xR, float feedback, float aL, float aR, float tL, float tR, float& yL,
                                    float& yR, int w) noexcept
{
    const float pos = dsp::wrapBelowZero (writePos - sampleRate * 0.001f * delayMs, (float) lineLength);
    float dL, dR;
    readEcho (pos, dL, dR);
    // Denormal guard of the feedback paths; alternating, so it builds up no offset.
    guard = -guard;
    dL += guard;
    dR += guard;

    // One mode's share: weight wt on the input and the echo read (dL, dR), gL/gR its grains.
    auto part = [&] (int mode, float wt, float gL, float gR, float dL, float dR) noexcept
    {
        ModeOut o;
        switch (mode)
        {
            case 1:
            {
                o.outL = gL + wt * dL;
                o.outR = gR + wt * dR;
                float sL = o.outL * feedback + wt * xL;
                float sR = o.outR * feedback + wt * xR;
                if (pitchCents >= 1.0f)
                {
                    sL = lowpassL.step (sL);
                    sR = lowpassR.step (sR);
                }
                else if (pitchCents <= -1.0f)
                {
                    sL = highpassL.step (sL);
                    sR = highpassR.step (sR);
                }
                o.dryL = sL;
                o.dryR = sR;
                o.echoL = o.echoR = 0.0f;
                break;
            }
            case 2:
                o.outL = wt * dL;
                o.outR = wt * dR;
                o.dryL = wt * xL;
                o.dryR = wt * xR;
                o.echoL = o.outL * feedback + gL;
                o.echoR = o.outR * feedback + gR;
                break;
            default:
                o.outL = gL + wt * dL;
                o.outR = gR + wt * dR;
                o.dryL = wt * xL;
                o.dryR = wt * xR;
                o.echoL = o.outL * feedback;
                o.echoR = o.outR * feedback;
                break;
        }
        return o;
    };

    ModeOut o;
    if (transitionPos >= transitionSamples)
        o = part (shiftMode, 1.0f, aL, aR, dL, dR);
    else
    {
        // Shift-mode crossfade: the old mode with the fading grains (tL, tR), the new one with the new grain.
        const float g = fadeCurve ((float) ++transitionPos * invTransition);
        // the old mode reads the echo line at the delay it had
        float oL = dL, oR = dR;
        if (fromDelayMs != delayMs)
        {
            readEcho (dsp::wrapBelowZero (writePos - sampleRate * 0.001f * fromDelayMs, (float) lineLength), oL, oR);
            oL += guard;
            oR += guard;
        }
        const ModeOut a = part (fromMode, 1.0f - g, tL, tR, oL, oR);
        const ModeOut b = part (shiftMode, g, aL, aR, dL, dR);
        o = { a.outL + b.outL, a.outR + b.outR, a.dryL + b.dryL, a.dryR + b.dryR, a.echoL + b.echoL, a.echoR + b.echoR };
        if (transitionPos >= transitionSamples && pendingMode >= 0)
        {
            const int next = pendingMode;
            pendingMode = -1;
            if (next != shiftMode)
                changeMode (next);
        }
    }

    dryLeft[w] = o.dryL;
    dryRight[w] = o.dryR;
    echoLeft[w] = o.echoL;
    echoRight[w] = o.echoR;
    if (stale.any())
        stale.lo = w + 1; // written now
    yL = o.outL;
    yR = o.outR;
}

void ShiftModule::scheduleGrains() noexcept
{
    stepAlignment();
    if (leader != nullptr && leader->reachedFadeOut())
    {
        GrainReader& other = leader == &grainA ? grainB : grainA;
        if (other.isIdle())
            startGrain (other, leader, leader->getFadeOutSamples());
    }
    // the new leader's search may be due at once
    stepAlignment();
}

void ShiftModule::processSample (float xL, float xR, float m, float feedback, float& yL, float& yR, int w) noexcept
{
    float aL = 0.0f, aR = 0.0f;
    if (! grainA.isIdle())
    {
        float l, r;
        grainA.next (m, l, r);
        aL += l;
        aR += r;
    }
    if (! grainB.isIdle())
    {
        float l, r;
        grainB.next (m, l, r);
        aL += l;
        aR += r;
    }
    float tL = 0.0f, tR = 0.0f;
    if (transitionPos < transitionSamples)
        for (auto* g : { &tailA, &tailB })
            if (! g->isIdle())
            {
                float l, r;
                g->next (m, l, r);
                tL += l;
                tR += r;
            }
    mixSample (xL, xR, feedback, aL, aR, tL, tR, yL, yR, w);
}

bool ShiftModule::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case ProductEventType::SetShiftMode:
            if (e.intValue >= 0 && e.intValue <= 2)
            {
                if (transitionPos < transitionSamples)
                {
                    // a change during a crossfade waits for its end
                    pendingMode = e.intValue != shiftMode ? e.intValue : -1;
                    return true;
                }
                if (e.intValue != shiftMode)
                    changeMode (e.intValue);
            }
            return true;
        case ProductEventType::SetGrainSize: grainSize = e.floatValue; return true;
        case ProductEventType::SetGrainRange: grainRange = e.floatValue; return true;
        case ProductEventType::SetGrainShape: grainShape = e.floatValue; return true;
        case ProductEventType::SetPitchModOn: pitchModOn = e.intValue > 0; return true;
        case ProductEventType::SetPitchModDepth: pitchModDepth = e.floatValue; return true;
        default: return false;
    }
}

bool ShiftModule::prepare()
{
    for (int i = 0; i < SP::kNumInputs; ++i)
        stride[i] = dsp::strideOf (inputs[i]);
    echoReader.init (lineLength, echoLeft, echoRight);

    silent = lineLength <= 0;
    for (int j = 0; j < SP::kNumOutputs; ++j)
    {
        if (silent)
            outputs[j].markZero();
        else
        {
            outputs[j].markStream();
            if (dsp::anyLive (inputs))
                outputs[j].markLive();
        }
    }
    return true;
}

void ShiftModule::process (int n) noexcept
{
    if (silent)
    {
        // No lines: nothing to read or write.
        out[SP::kOutLeft] += 1;
        out[SP::kOutRight] += 1;
        return;
    }

    const float* inL = in[SP::kInLeft];
    const float* inR = in[SP::kInRight];
    const float* delay = in[SP::kDelayMs];
    const float* pitch = in[SP::kPitchCents];
    const float* fb = in[SP::kFeedback];
    const float* mod = in[SP::kPitchMod];
    float* outL = out[SP::kOutLeft];
    float* outR = out[SP::kOutRight];
    const float len = (float) lineLength;
    const float startPos = writePos;
    if (staleTop > 0)
        clearSome (n);

    // One sample of the inputs; the cursors move on. After a reset the input fades in, so the
    // line starts from silence without a step.
    auto nextInputs = [&] (float& xL, float& xR, float& feedback) noexcept
    {
        feedback = *fb;
        delayMs = *delay;
        pitchCents = *pitch;
        xL = *inL;
        xR = *inR;
        inL += stride[SP::kInLeft];
        inR += stride[SP::kInRight];
        delay += stride[SP::kDelayMs];
        pitch += stride[SP::kPitchCents];
        fb += stride[SP::kFeedback];
        mod += stride[SP::kPitchMod];
        if (inputFadePos < transitionSamples)
        {
            const float g = fadeCurve ((float) ++inputFadePos * invTransition);
            xL *= g;
            xR *= g;
        }
    };

    // A run's inputs into the run arrays (the delays into runPos); the cursors move on.
    auto takeRunInputs = [&] (int count) noexcept
    {
        auto take = [count] (const float*& p, int s, float* dst) noexcept
        {
            if (s == 0)
                std::fill (dst, dst + count, *p);
            else
            {
                std::copy (p, p + count, dst);
                p += count;
            }
        };
        take (inL, stride[SP::kInLeft], runXL);
        take (inR, stride[SP::kInRight], runXR);
        take (delay, stride[SP::kDelayMs], runPos);
        take (pitch, stride[SP::kPitchCents], runPitch);
        take (fb, stride[SP::kFeedback], runFb);
        mod += stride[SP::kPitchMod] * count;
        delayMs = runPos[count - 1];
        pitchCents = runPitch[count - 1];
        if (inputFadePos < transitionSamples)
        {
            const int fade = std::min (count, transitionSamples - inputFadePos);
            for (int j = 0; j < fade; ++j)
            {
                const float g = fadeCurve ((float) ++inputFadePos * invTransition);
                runXL[j] *= g;
                runXR[j] *= g;
            }
        }
    };

    int i = 0;
    while (i < n)
    {
        // A run: the grains read a stretch of samples in one go, then the rest follows sample by
        // sample. It ends where the leading grain starts its successor or a crossfade ends (which
        // may start the next one); the reads stay clear of what the run writes.
        int run = 0;
        const bool fading = transitionPos < transitionSamples;
        if (! pendingStart)
        {
            const int w0 = (int) writePos;
            // the run writes the lines from w0 on without wrapping
            run = std::min (std::min (n - i, kMaxRun), lineLength - w0);
            run = grainA.runLimit (w0, run);
            run = grainB.runLimit (w0, run);
            if (fading)
            {
                run = std::min (run, transitionSamples - transitionPos);
                run = tailA.runLimit (w0, run);
                run = tailB.runLimit (w0, run);
            }
            if (leader != nullptr)
            {
                const int toFade = leader->samplesToFadeOut();
                if (toFade >= 0)
                    run = std::min (run, toFade);
            }
            // and where the alignment search's next step is due
            const int due = alignmentDueIn();
            if (due >= 0)
                run = std::min (run, due);
        }
        if (run >= 2)
        {
            std::fill (runL, runL + run, 0.0f);
            std::fill (runR, runR + run, 0.0f);
            if (! grainA.isIdle())
                grainA.addRun (mod, stride[SP::kPitchMod], runL, runR, run);
            if (! grainB.isIdle())
                grainB.addRun (mod, stride[SP::kPitchMod], runL, runR, run);
            if (fading)
            {
                std::fill (tailL, tailL + run, 0.0f);
                std::fill (tailR, tailR + run, 0.0f);
                if (! tailA.isIdle())
                    tailA.addRun (mod, stride[SP::kPitchMod], tailL, tailR, run);
                if (! tailB.isIdle())
                    tailB.addRun (mod, stride[SP::kPitchMod], tailL, tailR, run);
            }
            if (fading)
            {
                // sample by sample: the crossfade of two modes
                for (int j = 0; j < run; ++j)
                {
                    const int w = (int) writePos;
                    float xL, xR, feedback;
                    nextInputs (xL, xR, feedback);
                    mixSample (xL, xR, feedback, runL[j], runR[j], tailL[j], tailR[j], outL[i + j], outR[i + j], w);
                    if (j + 1 < run)
                        writePos += 1.0f;
                }
            }
            else
            {
                takeRunInputs (run);
                if (shiftMode == 1)
                    mixRun<1> (run, outL + i, outR + i);
                else if (shiftMode == 2)
                    mixRun<2> (run, outL + i, outR + i);
                else
                    mixRun<0> (run, outL + i, outR + i);
                writePos += (float) (run - 1);
            }
            if (stale.any())
                stale.lo = (int) writePos + 1; // the run's samples are written
            i += run;
            // the run's last sample: a search step or a successor's start before the write
            // position moves on
            scheduleGrains();
            writePos += 1.0f;
            if (writePos >= len)
                writePos -= len;
            continue;
        }

        const int w = (int) writePos;
        const float m = *mod;
        float xL, xR, feedback;
        nextInputs (xL, xR, feedback);

        float yL, yR;
        processSample (xL, xR, m, feedback, yL, yR, w);

        // Scheduling: a grain starts when the one before begins its fade-out, with a fade-in as
        // long as that fade-out.
        if (pendingStart)
        {
            pendingStart = false;
            startGrain (grainA, nullptr, 0);
            stepAlignment();
        }
        else
            scheduleGrains();

        outL[i] = yL;
        outR[i] = yR;

        writePos += 1.0f;
        if (writePos >= len)
            writePos -= len;
        ++i;
    }

    in[SP::kInLeft] = inL;
    in[SP::kInRight] = inR;
    in[SP::kDelayMs] = delay;
    in[SP::kPitchCents] = pitch;
    in[SP::kFeedback] = fb;
    in[SP::kPitchMod] = mod;
    out[SP::kOutLeft] = outL + n;
    out[SP::kOutRight] = outR + n;

    // what is left of the old samples lies above the write position
    if (staleTop > 0 && (int) writePos >= staleTop)
    {
        staleTop = 0;
        stale = {};
    }

    // samples are written from index 0 after a clear; once the write position wraps, everywhere
    if (writePos < startPos + (float) n)
        dirtyEnd = lineLength;
    else
        dirtyEnd = std::max (dirtyEnd, (int) writePos);
}
