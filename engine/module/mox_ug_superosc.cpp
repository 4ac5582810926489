/*
 * Generates a saw, pulse, triangle or sine that can be hard-synced to a mark on input 1. The
 * waveform structs share the oscillator's phase, shape and segment; all but the sine add
 * corrections for jumps and corners to a ring, which oneSample() mixes with the plain value and
 * reads four samples later. Output 1 gives the place of each wrap inside its sample, or repeats an
 * incoming mark, without that delay. prepare() picks the kernels from mode and input flags, so it
 * must precede process() and tick().
 */
#include "engine/module/mox_ug_superosc.h"
#include "engine/module/mox_kernels.h"

#include "engine/module/mox_steptable.h"
#include "engine/mox_chain.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Keeps a mark above 0 when the wrap falls exactly on a sample, because 0 means no wrap.
constexpr float kMarkBias = 1.0e-20f;
constexpr float kLastBelowOne = 0.99999994f;
// Samples between pitch readings in blockKernel() when the pitch is neither live nor static.
constexpr int kPitchRun = 24;

/** Used when the engine holds no tuner. */
const Tuner_Standard fallbackTuner;

// The part of a sample that has passed since the wrap: a phase of 0.002 left over at increment
// 0.01 gives 0.2.
inline float wrapMark (float phase, float increment) noexcept { return phase / increment + kMarkBias; }
} // namespace

//==============================================================================
// Waveforms. step() runs one sample without sync, stepSync() one with a sync mark; both return
// the naive value (the output itself for the sine) and set the sync output.

struct UGSuperOsc::Saw
{
    static constexpr bool usesRing = true;

    static void reset (UGSuperOsc& o, float* r, bool) noexcept
    {
        // One increment short of 0.5, so the first step() arrives at 0.5 and the saw starts from
        // 0.
        o.phase = 0.5f - o.increment;
        mox::addBlamp (r, 0.5f - o.increment, o.increment, -1.0f);
    }

    static float step (UGSuperOsc& o, float* r, float& sync) noexcept
    {
        const float inc = o.increment;
        o.phase += inc;
        // One subtraction is enough because updateIncrement() caps the increment at 0.5. The value
        // leaps from -0.5 to 0.5 here, hence a step of size 1.
        if (o.phase >= 1.0f)
        {
            o.phase -= 1.0f;
            sync = wrapMark (o.phase, inc);
            mox::addBlep (r, o.phase, inc, 1.0f);
        }
        else
            sync = 0.0f;
        return 0.5f - o.phase;
    }

    static float stepSync (UGSuperOsc& o, float* r, float mark) noexcept
    {
        const float inc = o.increment;
        const float off = o.syncOffset (mark);
        // The phase just before the mark. With phase 0.70, increment 0.1 and mark 0.4, off is 0.04
        // and p 0.76; the value jumps from -0.26 to 0.5, which is a step of exactly p.
        float p = o.phase + inc - off;
        // The cycle ended by itself before the mark, so that wrap gets its own step, older by off.
        if (p >= 1.0f)
        {
            p -= 1.0f;
            mox::addBlep (r, p + off, inc, 1.0f);
        }
        mox::addBlep (r, off, inc, p);
        o.phase = off;
        return 0.5f - o.phase;
    }
};

struct UGSuperOsc::Pulse
{
    static constexpr bool usesRing = true;

    static void reset (UGSuperOsc& o, float* r, bool sampleKernel) noexcept
    {
        const float inc = o.increment;
        // The first tick starts at half width, as an increment of at most 0.5 leaves 0.5
        // untouched; the width input is then read at the first edge.
        o.shape = sampleKernel ? std::min (std::max (0.5f, inc), 1.0f - inc) : o.readWidth();
        o.segment = 0;
        o.level = 0.5f;
        // The first step() lands on phase 0 with the level already high, and the step of 0.5
        // covers the rise from silence.
        o.phase = -inc;
        mox::addBlep (r, 0.0f, inc, 0.5f);
    }

    static void fall (UGSuperOsc& o, float* r, float offset) noexcept
    {
        mox::addBlep (r, offset, o.increment, -1.0f);
        o.level = -0.5f;
        o.segment = 1;
        // The width is renewed at edges and held between them, so a moving width input cannot add
        // edges within a segment.
        o.shape = o.readWidth();
    }

    static void rise (UGSuperOsc& o, float* r, float offset) noexcept
    {
        mox::addBlep (r, offset, o.increment, 1.0f);
        o.level = 0.5f;
        o.segment = 0;
        o.shape = o.readWidth();
    }

    static float step (UGSuperOsc& o, float* r, float& sync) noexcept
    {
        const float inc = o.increment;
        o.phase += inc;
        sync = 0.0f;
        if (o.segment == 0)
        {
            // Both edges can fall in one sample. With shape 0.9, phase 0.85 and increment 0.2 the
            // phase reaches 1.05: it falls at offset 0.15, then wraps and rises at 0.05.
            if (o.phase >= o.shape)
                fall (o, r, o.phase - o.shape);
            if (o.phase >= 1.0f)
            {
                o.phase -= 1.0f;
                sync = wrapMark (o.phase, inc);
                rise (o, r, o.phase);
            }
        }
        else if (o.phase >= 1.0f)
        {
            o.phase -= 1.0f;
            sync = wrapMark (o.phase, inc);
            rise (o, r, o.phase);
            // The rise has just fetched a new width, which the wrapped phase may already have
            // passed.
            if (o.shape <= o.phase)
                fall (o, r, o.phase - o.shape);
        }
        return o.level;
    }

    static float stepSync (UGSuperOsc& o, float* r, float mark) noexcept
    {
        const float off = o.syncOffset (mark);
        // First plays the edges due before the mark, with off added to their age, then restarts
        // the cycle at the mark.
        const float p = o.phase + o.increment - off;
        if (o.segment == 0)
        {
            if (o.shape <= p)
                fall (o, r, (p - o.shape) + off);
            if (p >= 1.0f)
                rise (o, r, (p - 1.0f) + off);
        }
        else if (p >= 1.0f)
        {
            rise (o, r, (p - 1.0f) + off);
            if (o.shape <= p - 1.0f)
                fall (o, r, (p - 1.0f - o.shape) + off);
        }
        // Only a low pulse jumps at the restart; a high one stays high and just has its phase set
        // back.
        if (o.segment == 1)
            rise (o, r, off);
        o.phase = off;
        if (o.shape <= off)
            fall (o, r, off - o.shape);
        return o.level;
    }
};

struct UGSuperOsc::Triangle
{
    static constexpr bool usesRing = true;

    // The phase of the peak. It comes to 0.5 for the increments updateIncrement() allows: 0.1
    // gives min (0.5, 0.9), and 0.5 returns itself.
    static float corner (float increment) noexcept
    {
        return increment >= 0.5f ? increment : std::min (0.5f, 1.0f - increment);
    }
    static float rising (float phase, float k) noexcept { return phase / k - 0.5f; }
    static float falling (float phase, float k) noexcept { return 0.5f - (phase - k) / (1.0f - k); }
    // The slope is 1 / k going up and 1 / (1 - k) going down, so a corner changes it by their sum:
    // 4 for k = 0.5.
    static float slopeChange (float k) noexcept { return 1.0f / (1.0f - k) + 1.0f / k; }

    static void reset (UGSuperOsc& o, float* r, bool) noexcept
    {
        o.shape = corner (o.increment);
        o.segment = 0;
        // Half way up the rise less one increment, so the first step() starts at 0; the corner
        // accounts for the slope setting in.
        o.phase = o.shape * 0.5f - o.increment;
        mox::addBlamp (r, 0.0f, o.increment, 1.0f / o.shape);
    }

    /** A corner of size s at offset x, then k evaluated anew. */
    static void bend (UGSuperOsc& o, float* r, float x, float s) noexcept
    {
        mox::addBlamp (r, x, o.increment, s);
        o.shape = corner (o.increment);
    }

    static float step (UGSuperOsc& o, float* r, float& sync) noexcept
    {
        const float inc = o.increment;
        o.phase += inc;
        sync = 0.0f;
        float k = o.shape;
        float v;
        if (o.segment == 0)
        {
            v = rising (o.phase, k);
            // The value is worked out again after every segment change, so the last assignment
            // belongs to the segment the sample ends in. slopeChange() takes the old k, before
            // bend() renews it.
            if (o.phase >= k)
            {
                v = falling (o.phase, k);
                o.segment = 1;
                bend (o, r, o.phase - k, -slopeChange (k));
                k = o.shape;
            }
            if (o.phase >= 1.0f)
            {
                o.phase -= 1.0f;
                sync = wrapMark (o.phase, inc);
                v = rising (o.phase, k);
                o.segment = 0;
                bend (o, r, o.phase, slopeChange (k));
            }
        }
        else
        {
            v = falling (o.phase, k);
            if (o.phase >= 1.0f)
            {
                o.phase -= 1.0f;
                sync = wrapMark (o.phase, inc);
                v = rising (o.phase, k);
                o.segment = 0;
                bend (o, r, o.phase, slopeChange (k));
                k = o.shape;
                if (o.phase >= k)
                {
                    v = falling (o.phase, k);
                    o.segment = 1;
                    bend (o, r, o.phase - k, -slopeChange (k));
                }
            }
        }
        return v;
    }

    static float stepSync (UGSuperOsc& o, float* r, float mark) noexcept
    {
        const float off = o.syncOffset (mark);
        // As in the saw, p is the phase just before the mark. With phase 0.7, increment 0.1 and
        // mark 0.5 it is 0.75, where the falling side has value 0, so the restart at -0.5 needs a
        // step of -0.5.
        float p = o.phase + o.increment - off;
        float k = o.shape;
        float v;
        bool down;
        if (o.segment == 0)
        {
            v = rising (p, k);
            down = false;
            if (p >= k)
            {
                v = falling (p, k);
                down = true;
                bend (o, r, (p - k) + off, -slopeChange (k));
                k = o.shape;
            }
            if (p >= 1.0f)
            {
                v = rising (p - 1.0f, k);
                down = false;
                bend (o, r, (p - 1.0f) + off, slopeChange (k));
                k = o.shape;
            }
        }
        else
        {
            v = falling (p, k);
            down = true;
            if (p >= 1.0f)
            {
                p -= 1.0f;
                v = rising (p, k);
                down = false;
                bend (o, r, p + off, slopeChange (k));
                k = o.shape;
                if (p >= k)
                {
                    v = falling (p, k);
                    down = true;
                    bend (o, r, (p - k) + off, -slopeChange (k));
                    k = o.shape;
                }
            }
        }
        // A rising side already has the slope it restarts with; only a falling one needs a corner
        // as well as the jump.
        if (down)
            mox::addBlamp (r, off, o.increment, slopeChange (k));
        mox::addBlep (r, off, o.increment, -0.5f - v);

        o.phase = off;
        o.segment = 0;
        v = rising (off, k);
        // At a large increment the restarted cycle may already be past its peak.
        if (off >= k)
        {
            v = falling (off, k);
            o.segment = 1;
            bend (o, r, off - k, -slopeChange (k));
        }
        return v;
    }
};

struct UGSuperOsc::Sine
{
    static constexpr bool usesRing = false;

    static void reset (UGSuperOsc& o, float*, bool) noexcept { o.phase = 0.0f; }

    static float value (float phase) noexcept
    {
        // Moves the phase into (-0.5, 0.5]. The factors h and (a - 0.5) make the curve exactly 0
        // at phases 0 and 0.5, and h = 0.25 gives about 1.
        const float h = phase <= 0.5f ? phase : phase - 1.0f;
        const float a = std::fabs (h);
        return h * 60.2522f * (a - 0.924933f) * (a - 0.5f) * (a + 0.424933f)
               * (a * a + 1.05802f * a + 0.436501f) * (a * a - 2.05802f * a + 1.21551f);
    }

    static float step (UGSuperOsc& o, float*, float& sync) noexcept
    {
        // The value is taken before the phase moves, so the first sample after a reset is 0, and a
        // sync restart is heard from the next sample on.
        const float y = value (o.phase);
        o.phase += o.increment;
        if (o.phase >= 1.0f)
        {
            o.phase -= 1.0f;
            sync = wrapMark (o.phase, o.increment);
        }
        else
            sync = 0.0f;
        return y;
    }

    static float stepSync (UGSuperOsc& o, float*, float mark) noexcept
    {
        const float y = value (o.phase);
        o.phase = o.syncOffset (mark);
        return y;
    }
};

//==============================================================================
UGSuperOsc::UGSuperOsc()
{
    setIO (3, 2);
    wantsSampleRate = true;
    mox::stepTables(); // built here, on the graph-building thread, if not yet
}

void UGSuperOsc::setSampleRate (float rate)
{
    if (rate > 0.0f)
        sampleRate = rate;
    resetPending = true;
    // A pitch far out of range, so that the next updateIncrement() cannot take its early exit and
    // works with the new rate.
    lastPitch = -9999.999f;
    increment = 0.000001f;
}

bool UGSuperOsc::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetOscMode)
        return false;
    mode = e.intValue;
    // The restart waits for the next kernel run, and prepare() must have chosen the new waveform's
    // kernels by then.
    resetPending = true;
    return true;
}

void UGSuperOsc::updateIncrement (float pitch) noexcept
{
    // Compared with the last pitch that was used, not the last one seen, so a slow drift adds up
    // until it passes the threshold.
    if (! (std::fabs (pitch - lastPitch) > 0.00004f))
        return; // unchanged, or not a number
    lastPitch = pitch;
    const Tuner* tuner = engine != nullptr ? engine->getTuner() : nullptr;
    if (tuner == nullptr)
        tuner = &fallbackTuner;
    const float x = tuner->pitchToFrequency (pitch) / sampleRate;
    // NaN fails the test and takes the floor as well. At 48000 Hz the floor is 0.48 Hz, and 440 Hz
    // gives about 0.00917. The cap of 0.5 is what lets the waveforms wrap with one subtraction.
    if (! (x > 0.00001f))
        increment = 0.00001f;
    else
        increment = x >= 0.5f ? 0.5f : x;
}

float UGSuperOsc::foldWidth (float x) const noexcept
{
    const float a = increment;
    const float b = 1.0f - increment;
    if (x >= a && x <= b)
        return x;
    const float len = b - a;
    if (! (len > 0.0f) || ! std::isfinite (x))
        return 0.5f; // the range is the single point 0.5, or no width to fold
    // mirrored at both ends: period 2 len
    const float d = x - a;
    // With increment 0.1 the range is 0.1 to 0.9 and len 0.8. For x = 1.0, d is 0.9, q 1 and e
    // 0.1, giving 0.8. For x = 0, e is -0.1 + 0.8 = 0.7, giving 0.2.
    const float q = std::trunc (d / len);
    float e = d - q * len;
    if (x < a)
        e += len;
    const bool odd = std::fmod (q, 2.0f) != 0.0f;
    const float y = (x < a) == odd ? a + e : b - e;
    return std::min (std::max (y, a), b); // rounding of very large widths
}

float UGSuperOsc::syncOffset (float mark) const noexcept
{
    // Takes off the bias and turns the fraction of a sample into phase: mark 0.25 at increment
    // 0.04 gives 0.01. Negative values and NaN count as 0, and the result stays below one
    // increment.
    float d = mark - kMarkBias;
    if (! (d >= 0.0f))
        d = 0.0f;
    else if (d >= 1.0f)
        d = kLastBelowOne; // a mark from a sync output is always below 1
    return d * increment;
}

void UGSuperOsc::advanceRing() noexcept
{
    if (++ringIndex == 256)
    {
        // After 256 samples the 72 floats behind them, which may hold corrections still to come,
        // move to the front and the rest is cleared. A correction written at index 255 may
        // therefore span at most 73 floats, up to index 327.
        std::memcpy (ring, ring + 256, 72 * sizeof (float));
        std::memset (ring + 72, 0, 256 * sizeof (float));
        ringIndex = 0;
    }
}

template <class Wave, bool sync>
inline void UGSuperOsc::oneSample (float*& out0, float*& out1) noexcept
{
    float* r = ring + ringIndex;
    float mark = 0.0f;
    float y;
    // Without sync the input is not read. Below the bias step() runs and overwrites the mark with
    // its own.
    if (sync && (mark = *in[1]) >= kMarkBias)
        y = Wave::stepSync (*this, r, mark);
    else
        y = Wave::step (*this, r, mark);

    if constexpr (Wave::usesRing)
    {
        // Adding the plain value four places ahead lets corrections shape the samples before a
        // jump too. The factor 2 raises the range of -0.5 to 0.5 to that of the sine.
        r[4] += y;
        y = 2.0f * r[0];
        advanceRing();
    }
    *out0++ = y;
    *out1++ = mark;
}

template <class Wave, bool pitchLive, bool sync>
void UGSuperOsc::blockKernel (int n) noexcept
{
    float* out0 = out[0];
    float* out1 = out[1];
    if (resetPending)
    {
        // The increment must be current first, because each reset() but the sine's places its
        // start by it.
        updateIncrement (*in[0]);
        Wave::reset (*this, ring + ringIndex, false);
        resetPending = false;
    }

    for (int done = 0; done < n;)
    {
        int run = n - done;
        if (! pitchLive)
        {
            // A static pitch is read once for the whole call, a live one per sample, any other
            // once per run: n = 64 splits into 24, 24 and 16.
            if (! pitchIsStatic)
                run = std::min (run, kPitchRun);
            updateIncrement (*in[0]);
            in[0] += stride[0] * run;
        }
        for (int s = 0; s < run; ++s)
        {
            if (pitchLive)
            {
                updateIncrement (*in[0]);
                in[0] += stride[0];
            }
            oneSample<Wave, sync> (out0, out1);
            if (sync)
                in[1] += stride[1];
            // The width input moves on at every sample although the pulse reads it at edges only,
            // so that an edge finds the value of its own moment.
            in[2] += stride[2];
        }
        done += run;
    }
    out[0] = out0;
    out[1] = out1;
}

template <class Wave, bool sync>
void UGSuperOsc::steadyKernel() noexcept
{
    updateIncrement (*in[0]);
    oneSample<Wave, sync> (out[0], out[1]);
    in[0] += stride[0];
    in[1] += stride[1];
    in[2] += stride[2];
}

template <class Wave>
void UGSuperOsc::firstRunKernel() noexcept
{
    updateIncrement (*in[0]);
    Wave::reset (*this, ring + ringIndex, true);
    resetPending = false;
    // Replaces itself, so later ticks go straight to the steady kernel without testing for a
    // reset.
    sample = syncConnected ? &UGSuperOsc::steadyKernel<Wave, true> : &UGSuperOsc::steadyKernel<Wave, false>;
    (this->*sample)();
}

#define MOX_OSC_BLOCK(W) { { &UGSuperOsc::blockKernel<W, false, false>, &UGSuperOsc::blockKernel<W, false, true> }, \
                           { &UGSuperOsc::blockKernel<W, true, false>, &UGSuperOsc::blockKernel<W, true, true> } }
// The rows follow the wave index from prepare(), as in the two tables below, so a change of order
// must be made in all three. The inner indices are live pitch, then sync.
const UGSuperOsc::BlockKernel UGSuperOsc::blockKernels[4][2][2] = {
    MOX_OSC_BLOCK (Saw), MOX_OSC_BLOCK (Pulse), MOX_OSC_BLOCK (Triangle), MOX_OSC_BLOCK (Sine)
};
#undef MOX_OSC_BLOCK

const UGSuperOsc::SampleKernel UGSuperOsc::steadyKernels[4][2] = {
    { &UGSuperOsc::steadyKernel<Saw, false>, &UGSuperOsc::steadyKernel<Saw, true> },
    { &UGSuperOsc::steadyKernel<Pulse, false>, &UGSuperOsc::steadyKernel<Pulse, true> },
    { &UGSuperOsc::steadyKernel<Triangle, false>, &UGSuperOsc::steadyKernel<Triangle, true> },
    { &UGSuperOsc::steadyKernel<Sine, false>, &UGSuperOsc::steadyKernel<Sine, true> }
};

const UGSuperOsc::SampleKernel UGSuperOsc::firstRunKernels[4] = {
    &UGSuperOsc::firstRunKernel<Saw>, &UGSuperOsc::firstRunKernel<Pulse>,
    &UGSuperOsc::firstRunKernel<Triangle>, &UGSuperOsc::firstRunKernel<Sine>
};

bool UGSuperOsc::prepare()
{
    outputs[0].markStream();
    outputs[0].markLive();
    outputs[1].markStream();

    pitchIsStatic = inputs[0].isStatic;
    for (int i = 0; i < 3; ++i)
        stride[i] = mox::strideOf (inputs[i]);
    // A sync input that is constant for the sub-block counts as not connected, and its value is
    // not read as a mark.
    syncConnected = ! inputs[1].isStatic;

    // A mode outside 0 to 2, negative ones included, plays the sine.
    const int wave = mode >= 0 && mode <= 2 ? mode : 3;
    block = blockKernels[wave][inputs[0].live ? 1 : 0][syncConnected ? 1 : 0];
    sample = resetPending ? firstRunKernels[wave] : steadyKernels[wave][syncConnected ? 1 : 0];
    return true;
}

void UGSuperOsc::process (int n) noexcept { (this->*block) (n); }

void UGSuperOsc::tick() noexcept { (this->*sample)(); }
