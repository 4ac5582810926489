/*
 * Produces repeating ramps from 0 to 1, timed by a frequency in Hz, a tuned pitch or the
 * transport's tempo, and shapes such a ramp into LFO waves. The three phasors write their phase
 * before advancing it, so a sample shows the state left by the previous one. Their increments are
 * capped at 0.5, so that one subtraction of 1 is enough at a wrap. The tuned and tempo phasors
 * need beginBlock() before prepare() and process(), since it fetches the tuner or restarts the
 * block offset. The LFO keeps its last output, from which the smoothed shapes go on gliding.
 */
#include "engine/module/mox_ug_phasor.h"
#include "engine/module/mox_kernels.h"
#include "engine/module/mox_stream_avx.h"
#include "engine/mox_chain.h"
#include "engine/mox_simd.h"
#include "engine/mox_tuner.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The phase is a live stream; the increment has the kind of the rate input. */
void markPhasorOutputs (OutputManager& outputs, const ModuleInput& rate) noexcept
{
    mox::markOutput (outputs[0], false, false, true);
    mox::markOutput (outputs[1], false, rate.isStatic, rate.live);
}
} // namespace

//==============================================================================
UGPhasorHz::UGPhasorHz()
{
    setIO (1, 2);
    wantsSampleRate = true;
}

void UGPhasorHz::setSampleRate (float rate)
{
    // Moves the remembered frequency far off, so that an ordinary frequency passes the change test
    // and is converted at the new rate. A rate of 0 or less gives an increment of 0, and the phase
    // stands still.
    lastFrequency = -100.0f;
    inverseSampleRate = rate > 0.0f ? 1.0f / rate : 0.0f;
}

void UGPhasorHz::updateIncrement (float frequency) noexcept
{
    // Compared with the last frequency accepted, not the last one seen, so a slow drift still adds
    // up to an update. A NaN frequency fails the test and leaves the increment alone.
    if (std::fabs (frequency - lastFrequency) > 4.0e-5f)
    {
        lastFrequency = frequency;
        // The sign is dropped: 441 Hz and -441 Hz at 44100 Hz both give 0.01, and the ramp rises
        // either way.
        increment = std::fabs (frequency * inverseSampleRate);
        if (increment > 0.5f)
            increment = 0.5f;
        if (! (increment >= 0.0f)) // NaN frequency: hold
            increment = 0.0f;
    }
}

bool UGPhasorHz::prepare()
{
    frequencyStream = inputs[0].isStream();
    markPhasorOutputs (outputs, inputs[0]);
    // Makes the next tick() read a frequency that is not a stream; later ticks reuse the increment
    // until prepare() runs again.
    firstTick = true;
    return true;
}

void UGPhasorHz::produceSample() noexcept
{
    outputs[0].write (phase);
    outputs[1].write (increment);
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

void UGPhasorHz::tick() noexcept
{
    if (frequencyStream)
        updateIncrement (*in[0]++);
    else if (firstTick)
        updateIncrement (*in[0]);
    firstTick = false;
    produceSample();
}

void UGPhasorHz::process (int n) noexcept
{
    if (frequencyStream)
    {
        for (int i = 0; i < n; ++i)
        {
            updateIncrement (*in[0]++);
            produceSample();
        }
        return;
    }

    // A frequency that is not a stream is read once per call and its pointer stays put.
    updateIncrement (*in[0]);
    outputs[1].write (increment);
    auto& o = outputs[0];

    // No wrap falls inside this call, so the loop needs no test: phase 0.2 with 64 steps of 0.01
    // ends at 0.84. With an increment of 0 and a phase below 1 this path is taken, which keeps the
    // division further down from a zero divisor.
    if ((float) n * increment + phase < 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            o.write (phase);
            phase += increment;
        }
        // Repeated addition can round up to 1 even though the product above stayed below it.
        if (phase >= 1.0f)
            phase -= 1.0f;
        return;
    }

    // runs between wraps, each sample from the start of its run
    int left = n;
    while (left > 0)
    {
        // Counts the samples before the wrap. From phase 0.9 with increment 0.03 the division
        // gives 3; 0.9 + 0.09 is still below 1, so k becomes 4 and the run is 0.90, 0.93, 0.96,
        // 0.99. The phase then passes 1.02 and restarts at 0.02.
        int k = (int) ((1.0f - phase) / increment);
        if (phase + (float) k * increment < 1.0f)
            ++k;
        // At least one sample per run, so the loop ends even if rounding makes k 0.
        const int m = std::min (std::max (k, 1), left);
        for (int i = 0; i < m; ++i)
            o.write (phase + (float) i * increment);
        phase = phase + (float) m * increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        left -= m;
    }
}

//==============================================================================
UGPhasorTuned::UGPhasorTuned()
{
    setIO (2, 2);
    wantsBeginBlock = true;
    wantsSampleRate = true;
}

void UGPhasorTuned::setSampleRate (float rate)
{
    lastPitch = -100.0f;
    inverseSampleRate = rate > 0.0f ? 1.0f / rate : 0.0f;
}

bool UGPhasorTuned::beginBlock()
{
    tuner = engine->getTuner();
    return true;
}

void UGPhasorTuned::updateIncrement (float pitch) noexcept
{
    // without a tuner the phasor holds its increment
    if (tuner == nullptr || ! (std::fabs (pitch - lastPitch) > 4.0e-5f))
        return;
    lastPitch = pitch;
    increment = tuner->pitchToFrequency (pitch) * inverseSampleRate;
    if (increment > 0.5f)
        increment = 0.5f;
    // True for a negative value and for NaN alike; both stop the phase.
    if (! (increment >= 0.0f))
        increment = 0.0f;
}

bool UGPhasorTuned::prepare()
{
    pitchStream = inputs[0].isStream();
    syncStream = inputs[1].isStream();
    markPhasorOutputs (outputs, inputs[0]);
    firstTick = true;
    return true;
}

void UGPhasorTuned::tick() noexcept
{
    if (pitchStream)
    {
        updateIncrement (*in[0]++);
        outputs[1].write (increment);
    }
    else if (firstTick)
    {
        updateIncrement (*in[0]);
        outputs[1].write (increment);
    }
    else
    {
        outputs[1].write (increment);
    }
    firstTick = false;

    if (syncStream)
    {
        // A falling sync input marks the wrap of the ramp that leads. The phase takes over its
        // value rather than 0, which keeps the fraction of a sample: a step from 0.98 to 0.01
        // restarts this phase at 0.01, in the same sample.
        const float s = *in[1]++;
        if (s < previousSync)
            phase = s;
        previousSync = s;
    }
    else
    {
        // Remembered without a reset, so that if the input later becomes a stream, its first
        // sample is compared with the latest value.
        previousSync = *in[1];
    }

    outputs[0].write (phase);
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

void UGPhasorTuned::process (int n) noexcept
{
    if (! pitchStream)
    {
        updateIncrement (*in[0]);
        outputs[1].write (increment);
    }

    for (int i = 0; i < n; ++i)
    {
        if (pitchStream)
        {
            updateIncrement (*in[0]++);
            outputs[1].write (increment);
        }
        if (syncStream)
        {
            const float s = *in[1]++;
            if (s < previousSync)
                phase = s;
            previousSync = s;
        }
        outputs[0].write (phase);
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    // Same bookkeeping as in tick(), once per call because the value does not change within it.
    if (! syncStream)
        previousSync = *in[1];
}

//==============================================================================
UGPhasorTempo::UGPhasorTempo()
{
    setIO (0, 2);
    wantsBeginBlock = true;
    wantsSampleRate = true;
}

// A cycle of 3/8 lasts 1.5 quarter notes, one of 1/4 lasts 1. The denominator must not be 0;
// handleEvent() lets only positive values through.
float UGPhasorTempo::quarterNotesPerCycle (int num, int den) noexcept
{
    return (float) num * 4.0f / (float) den;
}

bool UGPhasorTempo::beginBlock()
{
    // The offset counts samples from here, over the prepare() calls that follow.
    blockOffset = 0;
    // In mode 1 a running transport is checked against the phase in every block, not just when it
    // starts.
    if (syncMode == 1 && engine->getTransport().playing)
        resyncRequest = true;
    return true;
}

bool UGPhasorTempo::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case EngineEventType::SetSyncNumerator:
            // Zero and negative values are ignored, yet the event counts as handled. Only a real
            // change asks for a resync, so repeating a value does not disturb the phase.
            if (e.intValue > 0)
            {
                if (e.intValue != numerator)
                    resyncRequest = true;
                numerator = e.intValue;
            }
            return true;

        case EngineEventType::SetSyncDenominator:
            if (e.intValue > 0)
            {
                if (e.intValue != denominator)
                    resyncRequest = true;
                denominator = e.intValue;
            }
            return true;

        case EngineEventType::SetSyncMode:
            if (e.intValue == 1 && syncMode != 1)
                resyncRequest = true;
            syncMode = e.intValue;
            return true;

        default:
            return false;
    }
}

bool UGPhasorTempo::prepare()
{
    const Transport& t = engine->getTransport();
    const float rate = engine->getSampleRate();
    const float cycle = quarterNotesPerCycle (numerator, denominator);

    // At tempo 120, 44100 Hz and a cycle of one quarter note this is 22050 samples, an increment
    // of about 0.0000454. The increment must be known before the position below, which uses it.
    const double samplesPerCycle = (double) rate * 60.0 / (double) t.tempo * (double) cycle;
    increment = samplesPerCycle > 0.0 ? 1.0 / samplesPerCycle : 0.0;
    if (! (increment <= 0.5))
        increment = 0.5;

    // Runs when the transport starts or on a request; a request is met even while the transport is
    // stopped.
    if ((t.playing && ! wasPlaying) || resyncRequest)
    {
        const double p = (double) cycle;
        // The transport position is moved on by the samples already covered in this block: offset
        // times increment is in cycles, times p in quarter notes.
        const double pos = t.ppqPosition + (double) blockOffset * increment * p;
        // Whole cycles are removed to find the place within one. At position 5.25 with a cycle of
        // 1.5, k is 3, 0.75 remains and the target is 0.5.
        const float k = std::trunc ((float) (pos / p));
        double d = pos - (double) k * p;
        if (! (d > 0.0))
            d = 0.0;
        if (d >= p)
            d = p;
        const double target = d / p;

        // Differences under 1/32 of a cycle are left alone, so the repeated checks of mode 1 cause
        // no small jumps: for a target of 0.50 a phase of 0.52 stays and 0.54 is moved. A request
        // in another mode sets the phase outright.
        const bool off = std::fabs ((float) phase - (float) target) >= 0.03125f;
        if (off || (syncMode != 1 && resyncRequest))
            phase = target;
        resyncRequest = false;
    }

    wasPlaying = t.playing;
    outputs[0].markStream();
    outputs[0].markLive();
    outputs[1].markStatic();
    // Added after the position has been used, so it holds the start of the next sub-block.
    blockOffset += engine->getSubBlockLength();
    return true;
}

void UGPhasorTempo::process (int n) noexcept
{
    outputs[1].write ((float) increment);
    auto& o = outputs[0];
    for (int i = 0; i < n; ++i)
    {
        o.write ((float) phase);
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }
}

//==============================================================================
UGLFO::UGLFO()
{
    setIO (1, 1);
    glide.set (0.25f, 0.0f);
}

bool UGLFO::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetLfoShape)
        return false;
    // A shape number outside this range keeps the current shape, though the event is still
    // reported as handled. The last output y is left as it is, and a new smoothed shape glides on
    // from there.
    if (e.intValue >= SmoothedRamp && e.intValue <= SmoothedSquare)
    {
        shape = e.intValue;
        // the smoothed shapes' glides, y + (target - y) c, with no guard
        glide.set (shape == SmoothedSquare ? 0.2f : 0.25f, 0.0f);
        glide.restart();
    }
    return true;
}

namespace
{
inline bool avxOn() noexcept
{
#if defined(__SSE2__)
    return mox::useAvx();
#else
    return false;
#endif
}

// One value of shape S at phase x. The smoothed shapes move a fixed share of the way from last to
// their target: the ramp at x = 0.75 with last = 0 aims at 0.5 and returns 0.125. The others
// ignore last; the final branch is a triangle, -1 at 0, 1 at 0.5 and back to -1 at 1.
template <int S>
inline float lfoShape (float x, float last) noexcept
{
    if constexpr (S == UGLFO::SmoothedRamp)
        return last + (2.0f * x - 1.0f - last) * 0.25f;
    else if constexpr (S == UGLFO::Sine)
    {
        // Two parabola arcs in place of a sine call: 0 at phases 0, 0.5 and 1, a peak of 1 at 0.25
        // and -1 at 0.75.
        const float t = (x - 0.5f) * 6.2831855f;
        return -(t * -0.4052847f * std::fabs (t) + t * 1.2732395f);
    }
    else if constexpr (S == UGLFO::SmoothedSquare)
        return last + ((x < 0.5f ? -1.0f : 1.0f) - last) * 0.2f;
    else
        return x >= 0.5f ? 3.0f - 4.0f * x : 4.0f * x - 1.0f;
}

/** n values of the stateless shape S from the phases at x (stride 0 or 1): a map over the
    phases, or one value for a static phase; returns the last value. */
template <int S>
inline float lfoRun (const float* x, int stride, float* dst, int n, float last) noexcept
{
    // Needed because the return at the end reads dst[n - 1].
    if (n <= 0)
        return last;
    if (stride == 1 && avxOn())
        mox::avx::lfoValues (S, x, dst, n);
    else if (stride == 1)
        for (int i = 0; i < n; ++i)
            dst[i] = lfoShape<S> (x[i], 0.0f);
    else
        mox::blockFill (dst, lfoShape<S> (*x, 0.0f), n);
    return dst[n - 1];
}

/** The targets the smoothed shape S glides to, from the phases at x (stride 0 or 1). */
template <int S>
inline void lfoTargets (const float* x, int stride, float* t, int n) noexcept
{
    // For the smoothed shapes the vector call supplies the targets only; the caller's glide does
    // the smoothing.
    if (stride == 1 && avxOn())
    {
        mox::avx::lfoValues (S, x, t, n);
        return;
    }
    for (int i = 0; i < n; ++i, x += stride)
    {
        if constexpr (S == UGLFO::SmoothedRamp)
            t[i] = 2.0f * *x - 1.0f;
        else
            t[i] = *x < 0.5f ? -1.0f : 1.0f;
    }
}
} // namespace

float UGLFO::shapeValue (int s, float x, float last) noexcept
{
    switch (s)
    {
        case SmoothedRamp: return lfoShape<SmoothedRamp> (x, last);
        case Sine: return lfoShape<Sine> (x, last);
        case SmoothedSquare: return lfoShape<SmoothedSquare> (x, last);
        // Any number that is not one of the three above gives the triangle.
        default: return lfoShape<Triangle> (x, last);
    }
}

bool UGLFO::prepare()
{
    const auto& i = inputs[0];
    phaseStream = i.isStream();
    mox::markKind (outputs[0], i.zero, i.isStatic);
    return true;
}

void UGLFO::process (int n) noexcept
{
    // every sample is computed and written whatever the output kind, so the smoothed shapes
    // keep their timing
    const int stride = phaseStream ? 1 : 0;
    const float* x = in[0];
    float* dst = out[0];
    if (shape == SmoothedRamp || shape == SmoothedSquare)
    {
        // the glide toward the shape's targets runs in groups (within rounding of the per-sample
        // step in shapeValue)
        float targets[mox::kBlockSize];
        // The local array holds kBlockSize targets, so n is capped before it is filled; the
        // pointers below then advance by the capped count.
        n = std::min (n, mox::kBlockSize);
        if (shape == SmoothedRamp)
            lfoTargets<SmoothedRamp> (x, stride, targets, n);
        else
            lfoTargets<SmoothedSquare> (x, stride, targets, n);
        y = glide.run (targets, dst, n, y);
    }
    else
    {
        glide.restart();
        // y takes the last value written, so a later change to a smoothed shape starts from the
        // level just heard.
        y = shape == Sine ? lfoRun<Sine> (x, stride, dst, n, y) : lfoRun<Triangle> (x, stride, dst, n, y);
    }
    // With stride 0 the input pointer stays on its single value.
    in[0] = x + n * stride;
    out[0] = dst + n;
}
