#pragma once
// One voice's stereo delay line with feedback and a two-grain pitch shifter.

#include "engine/module/mox_delaylinereader.h"
#include "engine/module/mox_module.h"

#include <cstdint>

/** One-pole filter: y = b0 x + b1 x1 + a1 y1. */
struct OnePoleFilter
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, x1 = 0.0f, y1 = 0.0f;

    float step (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y + 1.0e-8f;
        return y;
    }
    void clear() noexcept { x1 = y1 = 0.0f; }
};

/** One grain: reads the dry line from a start behind the write position under a fade envelope. */
class GrainReader
{
public:
    void bind (int lineLength, float* left, float* right) noexcept;
    void setSampleRate (float sr) noexcept;
    void stop() noexcept
    {
        state = 0;
        pos = 0.0;
    }
    /** p cents, h modulation depth, w write position, d delay ms, L grain ms, F fade ms. */
    void start (float p, float h, int w, float d, float L, float F) noexcept;
    /** Next stereo sample for the modulation value m. */
    void next (float m, float& outL, float& outR) noexcept;

    bool isIdle() const noexcept { return state == 0; }
    int getState() const noexcept { return state; }
    double getStartPos() const noexcept { return startPos; }
    double getPos() const noexcept { return pos; }
    float getDelayMs() const noexcept { return startDelayMs; }
    float getGrainMs() const noexcept { return grainMs; }
    float getBaseRate() const noexcept { return baseRate; }
    float getFadeMs() const noexcept { return fadeMs; }
    /** Grains started since construction. */
    int getStartCount() const noexcept { return startCount; }

private:
    int length = 0;
    float* left = nullptr;
    float* right = nullptr;
    float sampleRate = 44100.0f;
    float msPerSample = 1000.0f / 44100.0f;
    float pitchCents = 0.0f;
    float modDepth = 0.0f;
    float baseRate = 1.0f;
    float rate = 1.0f;
    int modCountdown = 0;
    float grainMs = 30.0f;
    float fadeMs = 6.0f;
    // Positions are doubles: a float far into a long line would round every step of the read
    // speed and detune the grain.
    double startPos = 0.0;
    double pos = 0.0;
    float startDelayMs = 0.0f;
    float elapsedMs = 0.0f;
    int state = 0;
    float oscX = 0.0f, oscY = 1.0f;
    float oscStep = 0.0f;
    int startCount = 0;
};

class ShiftModule : public Module
{
public:
    ShiftModule();
    ~ShiftModule() override;

    bool prepare() override;
    void process (int n) noexcept override;
    void setSampleRate (float rate) override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void configure (const int* args) override;
    void reset() override;

    int getLineLength() const noexcept { return lineLength; }
    float getWritePos() const noexcept { return writePos; }
    int getShiftMode() const noexcept { return shiftMode; }
    bool areLinesClean() const noexcept { return linesClean; }
    const GrainReader& getGrainA() const noexcept { return grainA; }
    const GrainReader& getGrainB() const noexcept { return grainB; }
    const float* getEchoLeft() const noexcept { return echoLeft; }
    const float* getDryLeft() const noexcept { return dryLeft; }

private:
    void freeLines() noexcept;
    void allocateLines (float sr);
    int lineLengthFor (float sr) const noexcept;
    int startGrain (GrainReader& g) noexcept;
    float nextRandom() noexcept;

    float sampleRate = 44100.0f;
    float maxDelayMs = 2000.0f;
    int lineLength = 0;
    float* dryLeft = nullptr;
    float* dryRight = nullptr;
    float* echoLeft = nullptr;
    float* echoRight = nullptr;
    float writePos = 0.0f;
    bool linesClean = true;
    float delayMs = 25.0f;
    float pitchCents = 0.0f;
    bool pitchModOn = false;
    float pitchModDepth = 0.0f;
    int shiftMode = 0;
    float grainSize = 30.0f;
    float grainRange = 10.0f;
    float grainShape = 20.0f;
    GrainReader grainA, grainB;
    int startCountdownA = 0, startCountdownB = 0;
    DelayLineReader echoReader;
    OnePoleFilter lowpassL, lowpassR, highpassL, highpassR;
    int stride[6] { 1, 1, 1, 1, 1, 1 };
    uint32_t randomState = 1;
    bool silent = false;
};
