#pragma once
/*  Control-value units.
      UGInertiaV (1)       a value that moves in a straight line to its target in a rise or fall time
      UGSmoother (8)       one-pole smoother, coefficient per sample, starting from its input
      UGState (29)         tempo, sixteenth-note length (ms), playing, recording, sample rate
      UGChainState (30)    voice number and voice sub-index of the chain it runs in
      UGSampleAndHold (25) takes the value on each upward crossing of the threshold by the trigger
      UGNoise (9)          white noise in [-1, 1), a different sequence per instance
*/

#include "engine/module/mox_module.h"
#include "engine/module/mox_onepole.h"

#include <cstdint>

class UGInertiaV final : public Module
{
public:
    enum RampState { Arrived = 1, Rising = 2, Falling = 3 };

    UGInertiaV() { setIO (0, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override { resetRequest = true; }

    float getValue() const noexcept { return value; }
    int getRampState() const noexcept { return rampState; }
    /** The value the next sample takes: the target once it has arrived or when a reset takes it
        at once, else the value of the ramp under way. */
    float getNextValue() const noexcept
    {
        return rampState == Arrived || (resetRequest && (jumpOnRestart || firstStart)) ? target : value;
    }

private:
    void reAim() noexcept;

    float target = 0.0f;
    float riseTime = 1.0f;
    float fallTime = 1.0f;
    int rateMode = 0;
    float distance = 0.0f;
    float step = 0.0f;
    int rampState = Arrived;
    float value = 0.0f;
    bool resetRequest = true;
    bool jumpOnRestart = true;
    bool firstStart = true;
};

class UGSmoother final : public Module
{
public:
    UGSmoother();
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    /** The next sample starts from the input instead of gliding to it: after a reset the
        values a program sets hold from its first sample; later changes of the input glide. */
    void reset() override
    {
        y = lastOutput = 0.0f;
        jumpToInput = true;
        groups.restart();
    }

private:
    void setCoefficient (float c) noexcept;
    void settleStatic (float v, float* dst, int n) noexcept;
    void streamPlain (const float* x, float* dst, int n) noexcept;

    float coefficient = 0.075f;
    float y = 0.0f;
    float lastOutput = 0.0f;
    bool jumpToInput = true; // a fresh or reset smoother takes its first input as it is
    int stride = 0;

    bool grouped = false; // a stream runs in groups (OnePoleGroups); else the plain recurrence
    OnePoleGroups groups;
};

/** A linear glide at a fixed rate per sample; a rate that is not positive jumps. */
struct StateRamp
{
    enum { Idle = 0, Rising = 1, Falling = 2 };

    void setTarget (float x) noexcept;
    void setRate (float r) noexcept;
    float next() noexcept;

    int state = Idle;
    float current = 0.0f;
    float rate = 1.0f;
    float target = 0.0f;
    float step = 0.0f;
};

class UGState final : public Module
{
public:
    UGState() { setIO (0, 5); }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override { resync = true; }

private:
    float values[5] {};
    bool smoothing = false;
    bool resync = true;
    StateRamp ramps[2];
};

class UGChainState final : public Module
{
public:
    UGChainState() { setIO (0, 2); }
    void bindBuffers() override;
    bool prepare() override;
    void process (int n) noexcept override;

private:
    float voiceNumber = 0.0f;
    float subIndex = 0.0f;
};

class UGSampleAndHold final : public Module
{
public:
    UGSampleAndHold() { setIO (2, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void postReset() override { held = previousTrigger = 0.0f; }

private:
    float threshold = 0.0f;
    float held = 0.0f;
    float previousTrigger = 0.0f;
    int strideValue = 0, strideTrigger = 0;
};

class UGNoise final : public Module
{
public:
    UGNoise();
    bool prepare() override;
    void process (int n) noexcept override;

    std::uint32_t getState() const noexcept { return state; }

private:
    std::uint32_t state;
};
