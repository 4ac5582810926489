#pragma once
/*  Phase generators and the LFO waveshaper. A phasor writes a phase in [0, 1) on output 0 and the
    increment it adds per sample on output 1 (never above 0.5).
      UGPhasorHz     (16): frequency in Hz on input 0.
      UGPhasorTuned  (17): pitch on input 0 through the engine's tuner, hard sync on input 1.
      UGPhasorTempo  (18): a note length (numerator / denominator of a whole note) in step with the
                           host's tempo and song position.
      UGLFO          (27): turns a phase into a smoothed ramp, sine, triangle or smoothed square.
*/

#include "engine/module/mox_module.h"
#include "engine/module/mox_onepole.h"

class Tuner;

class UGPhasorHz final : public Module
{
public:
    UGPhasorHz();

    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    void setSampleRate (float rate) override;

    float getPhase() const noexcept { return phase; }

private:
    void updateIncrement (float frequency) noexcept;
    void produceSample() noexcept;

    float phase = 0.0f;
    float increment = 0.0f;
    float lastFrequency = -100.0f;
    float inverseSampleRate = 0.0f;
    bool frequencyStream = false;
    bool firstTick = true;
};

class UGPhasorTuned final : public Module
{
public:
    UGPhasorTuned();

    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    bool beginBlock() override;
    void reset() override { phase = 0.5f; }
    void setSampleRate (float rate) override;

private:
    void updateIncrement (float pitch) noexcept;

    float phase = 0.5f;
    float increment = 0.0f;
    float lastPitch = -100.0f;
    float previousSync = 0.0f;
    float inverseSampleRate = 0.0f;
    const Tuner* tuner = nullptr;
    bool pitchStream = false;
    bool syncStream = false;
    bool firstTick = true;
};

class UGPhasorTempo final : public Module
{
public:
    UGPhasorTempo();

    bool prepare() override;
    void process (int n) noexcept override;
    bool beginBlock() override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override { resyncRequest = true; }
    void setSampleRate (float) override { resyncRequest = true; }

    double getPhase() const noexcept { return phase; }
    double getIncrement() const noexcept { return increment; }

    /** Quarter notes per cycle, in floating point so that 1/64 and triplets stay exact. */
    static float quarterNotesPerCycle (int numerator, int denominator) noexcept;

private:
    int numerator = 1;
    int denominator = 4;
    double increment = 0.0;
    double phase = 0.0;
    bool wasPlaying = false;
    bool resyncRequest = false;
    int syncMode = 0;
    int blockOffset = 0;
};

class UGLFO final : public Module
{
public:
    enum Shape { SmoothedRamp = 0, Sine = 1, Triangle = 2, SmoothedSquare = 3 };

    UGLFO();

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    int getShape() const noexcept { return shape; }
    /** The shape's value for phase x after output y (the smoothed shapes depend on y). */
    static float shapeValue (int shape, float x, float y) noexcept;

private:
    int shape = Triangle;
    float y = 0.0f;
    bool phaseStream = false;
    OnePoleGroups glide;
};
