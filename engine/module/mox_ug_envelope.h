#pragma once
/*  Gate-driven envelopes for voice graphs: UGADSR (exponential attack, decay, sustain, release),
    UGFadeIn and UGFadeOut (linear fades, 15 ms by default). UGADSR and UGFadeOut can own the end
    of their voice: with end-of-voice set they mark the voice released when they start to fall and
    tell the engine when they reach zero, which frees the voice and switches its chain off.
    A UGFadeOut gated on again before its gain is back at 1 rises at its fade rate instead of
    jumping open.
*/

#include "engine/module/mox_module.h"

/** One exponential segment; the coefficient follows the remaining distance at every update. */
struct EnvelopeRamp
{
    float sampleRate = 44100.0f;
    float current = 0.0f;
    float root = 0.0f; // the attack runs on the square root of the level
    float target = 1.0f;
    float coefficient = 0.0f;
    float time = 0.0f; // ms

    void update() noexcept;
};

class UGADSR final : public Module
{
public:
    enum Stage { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4, NewSustain = 5 };

    UGADSR() { setIO (0, 1); }

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain& chain) override;
    void reset() override;

    int getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }

private:
    void gate (bool on) noexcept;
    int runAttack (float*& o, int n) noexcept;
    /** Decay, release and new sustain: towards the ramp's target over the given length. */
    int runFall (float*& o, int n, int length) noexcept;
    void endFall() noexcept;

    float attack = 0.0f, decay = 0.0f, release = 0.0f, sustain = 0.0f;
    int stage = Idle;
    int stageAtLast = Idle;
    EnvelopeRamp ramp;
    float level = 0.0f;
    int samplesIntoStage = 0;
    int attackLength = 0, decayLength = 0, releaseLength = 0, moveLength = 0;
    bool retrigger = false;
    bool legato = false;
    bool rearmed = true;
};

class UGFadeIn final : public Module
{
public:
    UGFadeIn() { setIO (1, 1); }

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain& chain) override;
    void reset() override { gain = 0.0f; }

    int getState() const noexcept { return state; }

private:
    float time = 15.0f;
    float rate = 1.0f;
    int state = 0; // 0 closed, 1 fading in, 2 open
    float gain = 0.0f;
    int stride = 0;
};

class UGFadeOut final : public Module
{
public:
    UGFadeOut() { setIO (1, 1); }

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain& chain) override;
    void reset() override { gain = 1.0f; }

    int getState() const noexcept { return state; }

private:
    float time = 15.0f;
    float rate = 1.0f;
    int state = 0; // 0 closed, 1 open, 2 fading out
    int stateAtLast = 0;
    float gain = 1.0f;
    int stride = 0;
};
