/*
 * Produces control signals: glides to a target, one-pole smoothing, transport and voice values,
 * sample and hold, and noise. prepare() marks each output as zero, static or a stream, and
 * process() relies on that mark to write one value or n samples, so the two must run in this
 * order. What has to outlast a block, such as the ramp value, the smoother's y, the held sample or
 * the noise state, lives in members that process() updates.
 */
#include "engine/module/mox_ug_control.h"
#include "engine/module/mox_kernels.h"

#include "engine/mox_chain.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <atomic>
#include <cmath>


//==============================================================================
bool UGInertiaV::prepare()
{
    auto& o = outputs[0];
    // A jumping start is settled here so that the output is static for the same block.
    // resetRequest stays set, because process() still has to complete and clear it.
    if (rampState == Arrived || (resetRequest && (jumpOnRestart || firstStart)))
    {
        value = target;
        if (mox::approxZero (target))
            o.markZero();
        else
            o.markStatic();
        return true;
    }

    o.markStream();
    // distance dates from the last reAim(), so the slope stays the same from block to block. In
    // mode 0, time 10 at 48000 Hz with distance 1 gives a step of 1 / 480; a fall has a negative
    // distance and so a negative step.
    const float time = value >= target ? fallTime : riseTime;
    const float rate = engine->getSampleRate();

    // a time that is zero or negative, or no sample rate yet, arrives in one step instead of
    // running away from the target or dividing by zero
    if (! (time > 1.0e-6f) || ! (rate > 0.0f))
        step = distance;
    else if (rateMode == 0)
        step = distance / (rate * 0.001f * time);
    else
        step = (1.0f / rate) / (time * distance * 0.001f);

    if (! std::isfinite (step) || step == 0.0f)
        step = distance;
    return true;
}

void UGInertiaV::process (int n) noexcept
{
    if (resetRequest)
    {
        if (jumpOnRestart || firstStart)
        {
            rampState = Arrived;
            value = target;
        }
        firstStart = false;
        resetRequest = false;
    }

    if (mox::writeZeroOrStatic (outputs[0], out[0], [this] { return value; }))
        return;

    float* dst = out[0];
    // value is written before it is stepped, and an overshoot is cut to the target: from 0 to 1
    // with step 0.4 the output is 0, 0.4, 0.8, 1. The rest of the block repeats the target, and
    // the next prepare() stops streaming.
    for (int i = 0; i < n; ++i)
    {
        dst[i] = value;
        if (rampState == Arrived)
            continue;
        value += step;
        if ((rampState == Rising && value >= target) || (rampState == Falling && value <= target)
            || ! std::isfinite (value))
        {
            value = target;
            rampState = Arrived;
            step = 0.0f;
        }
    }
    out[0] += n;
}

void UGInertiaV::reAim() noexcept
{
    distance = target - value;
    if (target > value)
        rampState = Rising;
    else if (target < value)
        rampState = Falling;
    else
        rampState = Arrived; // also a NaN target: taken at the next prepare
}

bool UGInertiaV::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case EngineEventType::SetValue: target = e.floatValue; break;
        case EngineEventType::SetRiseTime: riseTime = e.floatValue; break;
        case EngineEventType::SetFallTime: fallTime = e.floatValue; break;
        case EngineEventType::SetRateMode: rateMode = e.intValue; break;
        case EngineEventType::SetJump: jumpOnRestart = e.intValue != 0; return true;
        default: return false;
    }
    // A new time also starts over from the present value: in mode 0, at 0.5 on the way to 1, the
    // remaining 0.5 gets the whole new time.
    reAim();
    return true;
}

//==============================================================================
UGSmoother::UGSmoother()
{
    setIO (1, 1);
    setCoefficient (coefficient);
}

void UGSmoother::setCoefficient (float c) noexcept
{
    coefficient = c;
    grouped = groups.set (c, mox::kDenormalGuard);
}

bool UGSmoother::prepare()
{
    // The test on lastOutput is negated so that NaN counts as settled and the output can go
    // silent.
    const auto& x = inputs[0];
    stride = mox::strideOf (x);
    // a silent input still streams while the output settles
    mox::markStreamOrZero (outputs[0], x.zero && ! (std::fabs (lastOutput) > 4.0e-5f), x.live);
    return true;
}

void UGSmoother::process (int n) noexcept
{
    if (outputs[0].zero)
    {
        groups.restart();
        jumpToInput = false; // the input is zero, and so is y
        ++out[0];
        return;
    }
    float* dst = out[0];
    const float* x = in[0];
    // Takes the first input value without a glide; if it is not finite, y stays and smoothing goes
    // on from there.
    if (jumpToInput)
    {
        jumpToInput = false;
        if (std::isfinite (*x))
            y = *x;
        groups.restart();
    }
    if (stride == 0)
    {
        groups.restart();
        settleStatic (*x, dst, n);
    }
    else
    {
        if (grouped)
            y = groups.run (x, dst, n, y);
        else
        {
            groups.restart();
            streamPlain (x, dst, n);
        }
        in[0] = x + n;
    }
    lastOutput = y;
    out[0] += n;
}

void UGSmoother::settleStatic (float v, float* dst, int n) noexcept
{
    // Once a step leaves y unchanged it stays there, so the rest is a fill.
    const float c = coefficient;
    float s = y;
    int i = 0;
    for (; i < n; ++i)
    {
        // Each step covers the share c of what is left: c = 0.5 from 0 to 1 gives about 0.5, 0.75,
        // 0.875, until rounding stops it. Zero is kept out of the test below because 0 and -0
        // compare equal with different bits.
        const float next = (v - s) * c + s + mox::kDenormalGuard;
        dst[i] = next;
        if (next == s && next != 0.0f) // same bits: every later step gives it again
        {
            ++i;
            break;
        }
        s = next;
    }
    for (; i < n; ++i)
        dst[i] = s;
    y = s;
}

void UGSmoother::streamPlain (const float* x, float* dst, int n) noexcept
{
    // Used when groups.set() turned the coefficient down; the recursion is the one in
    // settleStatic().
    const float c = coefficient;
    float s = y;
    for (int i = 0; i < n; ++i)
    {
        s = (x[i] - s) * c + s + mox::kDenormalGuard;
        dst[i] = s;
    }
    y = s;
}

bool UGSmoother::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetSmoothing)
        return false;
    setCoefficient (e.floatValue);
    groups.restart(); // the next group starts from the last output
    return true;
}

//==============================================================================
void StateRamp::setTarget (float x) noexcept
{
    target = x;
    if (! (rate > 0.0f))
    {
        // a rate that is zero, negative or NaN would never arrive: take the target
        current = x;
        state = Idle;
        step = 0.0f;
    }
    else if (std::fabs (x - current) > 4.0e-5f)
    {
        // The distance is measured from current, so small target changes add up until they pass
        // 4e-5. rate is the change per sample.
        state = x > current ? Rising : Falling;
        step = x > current ? rate : -rate;
    }
    else
    {
        state = Idle;
        step = 0.0f;
    }
}

void StateRamp::setRate (float r) noexcept
{
    rate = r;
    if (state == Idle)
        return;
    if (! (r > 0.0f))
    {
        current = target;
        state = Idle;
        step = 0.0f;
    }
    else
        step = state == Rising ? r : -r;
}

float StateRamp::next() noexcept
{
    // Gives the value before the step: 120 to 121 at rate 0.5 returns 120, 120.5, 121, and then
    // repeats 121 because step is 0.
    const float v = current;
    current += step;
    if ((state == Rising && current >= target) || (state == Falling && current <= target))
    {
        current = target;
        state = Idle;
    }
    if (state == Idle)
        step = 0.0f;
    return v;
}

bool UGState::prepare()
{
    const auto& t = engine->getTransport();
    const float tempo = t.tempo;
    values[0] = tempo;
    values[1] = 1000.0f / (tempo * 0.06666667f);
    values[2] = t.playing ? 1.0f : 0.0f;
    values[3] = t.recording ? 1.0f : 0.0f;
    values[4] = engine->getSampleRate();

    // With both ramps placed on the present values, setTarget() below finds no distance and
    // nothing glides in from an old tempo.
    if (resync)
    {
        for (int r = 0; r < 2; ++r)
        {
            ramps[r].current = values[r];
            ramps[r].state = StateRamp::Idle;
            ramps[r].step = 0.0f;
        }
        resync = false;
    }

    // setTarget() comes before the mark because it decides whether the ramp is idle. An idle
    // ramp's output is static, and process() takes it from values[].
    for (int j = 0; j < 2; ++j)
    {
        if (smoothing)
            ramps[j].setTarget (values[j]);
        if (! smoothing || ramps[j].state == StateRamp::Idle)
            outputs[j].markStatic();
        else
            outputs[j].markStream();
    }
    for (int j = 2; j < 5; ++j)
        outputs[j].markStatic();
    return true;
}

void UGState::process (int n) noexcept
{
    for (int j = 0; j < 2; ++j)
    {
        if (outputs[j].isStatic)
            *out[(size_t) j]++ = values[j];
        else
        {
            float* dst = out[(size_t) j];
            for (int i = 0; i < n; ++i)
                dst[i] = ramps[j].next();
            out[(size_t) j] += n;
        }
    }
    for (int j = 2; j < 5; ++j)
        *out[(size_t) j]++ = values[j];
}

bool UGState::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetSmoothing)
        return false;
    smoothing = true;
    ramps[0].setRate (e.floatValue);
    ramps[1].setRate (e.floatValue);
    return true;
}

//==============================================================================
void UGChainState::bindBuffers()
{
    Module::bindBuffers();
    // Set once per binding, while subIndex is read again in each prepare(); the first voice chain
    // gives 0.
    voiceNumber = (float) (chainId - kChainFirstVoice);
}

bool UGChainState::prepare()
{
    outputs[0].markStatic();
    outputs[1].markStatic();
    subIndex = ownChain != nullptr ? (float) ownChain->voiceSubIndex : 0.0f;
    return true;
}

void UGChainState::process (int) noexcept
{
    *out[0]++ = voiceNumber;
    *out[1]++ = subIndex;
}

//==============================================================================
bool UGSampleAndHold::prepare()
{
    const auto& value = inputs[0];
    const auto& trigger = inputs[1];
    strideValue = mox::strideOf (value);
    strideTrigger = mox::strideOf (trigger);

    // a static trigger holds; a stream holds zero only while the value is zero too
    const bool heldZero = mox::approxZero (held);
    mox::markOutput (outputs[0], heldZero && (trigger.isStatic || value.zero), trigger.isStatic,
                     trigger.live && ! value.isStatic);
    return true;
}

void UGSampleAndHold::process (int n) noexcept
{
    if (mox::writeZeroOrStatic (outputs[0], out[0], [this] { return held; }))
        return;
    float* dst = out[0];
    const float* v = in[0];
    const float* t = in[1];
    const float thr = threshold;
    // A capture needs a rise from at or below thr to above it: with thr = 0.5, triggers 0.2, 0.7,
    // 0.9, 0.5, 0.6 capture at 0.7 and 0.6. previousTrigger carries the test across the block
    // edge.
    float h = held, prev = previousTrigger;
    for (int i = 0; i < n; ++i, v += strideValue, t += strideTrigger)
    {
        const float trig = *t;
        if (prev <= thr && thr < trig)
            h = *v;
        dst[i] = h;
        prev = trig;
    }
    held = h;
    previousTrigger = prev;
    in[0] = v;
    in[1] = t;
    out[0] += n;
}

bool UGSampleAndHold::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    threshold = e.floatValue;
    return true;
}

//==============================================================================
namespace
{
// Each new unit takes the next number as its start state, so units built together start
// differently; the atomic keeps that true across threads.
std::atomic<std::uint32_t> noiseSeed { 1647348u };
}

UGNoise::UGNoise() : state (noiseSeed.fetch_add (1u))
{
    setIO (0, 1);
}

bool UGNoise::prepare()
{
    outputs[0].markStream();
    outputs[0].markLive();
    return true;
}

void UGNoise::process (int n) noexcept
{
    constexpr float scale = 4.656612873077393e-10f; // 2^-31
    float* dst = out[0];
    std::uint32_t s = state;
    for (int i = 0; i < n; ++i)
    {
        // Wraps modulo 2^32. Read as signed and scaled, 1073741824 gives 0.5 and 2147483648 gives
        // -1, so the output stays within -1 to 1.
        s = s * 69069u + 1u;
        if (s == 4294967295u)
            s = 0u;
        dst[i] = (float) (std::int32_t) s * scale;
    }
    state = s;
    out[0] += n;
}
