#pragma once
/*  Filters whose cutoff input is a pitch, converted with the engine's tuner.
      UGGenFilter (34): type 0 one-pole low-pass, 1 one-pole high-pass, 2 two-zero notch.
      UGDLFilter  (24): four poles in two cascaded two-integrator sections, coefficients from
                        11 x 11 tables over normalised cutoff and resonance; type 0 low-pass,
                        1 high-pass, 2 band-pass.
    Inputs: 0 audio, 1 cutoff pitch, 2 resonance; output 0 filtered audio.
    Coefficients update per sample (a live control, with the pitch slew-limited), once per sub-block
    (static controls) or once per control period (other streams). Without a tuner, or before the
    engine has a sample rate, the coefficients are left as they are.
*/

#include "engine/module/mox_module.h"

class Tuner;

/** Slew limit of a cutoff pitch: jumps within the slew, moves by it up to 1 away, then 0.85 %. */
float slewPitch (float target, float smoothed, float slew) noexcept;

class UGGenFilter final : public Module
{
public:
    UGGenFilter() { setIO (3, 1); }

    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override;

    float getC0() const noexcept { return c0; }
    float getC1() const noexcept { return c1; }
    float getC2() const noexcept { return c2; }
    float getSmoothedPitch() const noexcept { return smoothedPitch; }

private:
    enum class Mode { Live, Static, ControlRate };

    void update (float resonance) noexcept;
    float filterSample (float x) noexcept;
    /** filterSample over n audio samples read with their stride, written to the output. */
    void filterSpan (const float* a, int n) noexcept;
    void clearState() noexcept;

    int strideAudio = 0, stridePitch = 0, strideRes = 0;
    int silenceCounter = 0;
    bool silent = false;
    float smoothedPitch = 0.0f;
    float pitchSlew = 0.0085f;
    float smoothedResonance = 0.0f;
    float resonanceSmoothing = 0.0085f;
    const Tuner* tuner = nullptr;
    float sampleRate = 0.0f;
    int type = 0;
    bool notchKernel = false;
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    Mode mode = Mode::Static;
    int controlCountdown = 0;
    int controlPeriod = 0;
    bool firstTick = true;
    float lastAngular = 0.0f;
};

class UGDLFilter final : public Module
{
public:
    static constexpr int kTableSize = 124;
    /** The coefficient tables k0 to k3, each 11 x 11 stored row by row (row = resonance). */
    static const float* table (int coefficient) noexcept;

    UGDLFilter()
    {
        setIO (3, 1);
        wantsBeginBlock = true;
    }

    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    bool beginBlock() override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override;

    float getGain() const noexcept { return gain; }
    float getCoefficient (int k) const noexcept { return k == 0 ? k0 : k == 1 ? k1 : k == 2 ? k2 : k3; }
    /** Sets the coefficients from a frequency in Hz and a resonance (the table lookup). */
    void updateCoefficients (float frequency, float resonance) noexcept;

private:
    enum class Mode { Live, Static, ControlRate };
    enum Tap { TapA, TapW, TapB };

    struct Section
    {
        float previous = 0.0f, a = 0.0f, b = 0.0f, w = 0.0f;
        Tap tap = TapA;
        float out() const noexcept { return tap == TapA ? a : tap == TapW ? w : b; }
    };

    void update (float pitch, float resonance) noexcept;
    float filterSample (float x) noexcept;

    int strideAudio = 0, stridePitch = 0, strideRes = 0;
    float gain = 0.0f;
    float k0 = 0.0f, k1 = 0.0f, k2 = 0.0f, k3 = 0.0f;
    Section first, second;
    float smoothedPitch = 0.0f;
    float pitchSlew = 0.0085f;
    const Tuner* tuner = nullptr;
    float sampleRate = 0.0f;
    float lastCutoff = 0.0f, lastResonance = 0.0f;
    int type = 0;
    bool processedSinceScrub = true;
    Mode mode = Mode::Static;
    int controlCountdown = 0;
    int controlPeriod = 0;
    int silenceCounter = 0;
    bool silent = false;
    bool firstTick = true;
    bool audioStatic = false;
};
