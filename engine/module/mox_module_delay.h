#pragma once
/*  Interpolated delay lines.
      UGDelay    (19): in 0 audio, in 1 delay modulation (ms, added to the delay time); out 0 delayed.
                       Writes before it reads, so a delay of 0 returns the current input.
      EchoModule (20): the same line with feedback: in 2 is the feedback gain; out 0 the echo.
                       Reads before it writes.
    The maximum delay comes from configure({0, ms}); the buffer is allocated on the building thread
    (configure when the rate is known, or setSampleRate), never while processing. A line without a
    buffer outputs silence.
*/

#include "engine/module/mox_delaylinereader.h"
#include "engine/module/mox_module.h"

#include <cmath>

class DelayLineBase : public Module
{
public:
    ~DelayLineBase() override;

    /** args[0] == 0: maximum delay = args[1] ms. Allocates when the engine's rate is known.
        Building thread only: may allocate. */
    void configure (const int* args) override;
    /** Reallocates when the length changes. May allocate: never on the audio thread. */
    void setSampleRate (float rate) override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override;

    const float* getBuffer() const noexcept { return buffer; }
    int getLength() const noexcept { return (int) length; }
    float getWritePositionAtStart() const noexcept { return startWritePosition; }
    float getDelayTime() const noexcept { return delayTime; }
    bool hasBuffer() const noexcept { return buffer != nullptr && length >= 1.0f; }

    /** Write position minus delay samples, brought into [0, length); non-finite delays read as 0. */
    float readPosition (float delaySamples) const noexcept;

protected:
    /** wp minus delay samples, brought into [0, length) from below; non-finite delays read as 0. */
    static float positionBehind (float wp, float length, float delaySamples) noexcept
    {
        if (! std::isfinite (delaySamples))
            delaySamples = 0.0f;
        float r = wp - delaySamples;
        if (r < 0.0f)
        {
            if (r > -length)
                r += length;
            else
                r = r - std::trunc (r / length) * length + length;
        }
        return r; // at or beyond the length: left to the reader's modulo
    }

    DelayLineBase (int numIns);
    void allocate (float rate);
    /** Shared part of prepare: the reader, the start position and the input strides. */
    void prepareLine() noexcept;

    DelayLineReader reader;
    float writePosition = 0.0f;
    float startWritePosition = 0.0f;
    float delayTime = 0.0f;
    float maximumDelay = -1.0f;
    bool cleared = false;
    float* buffer = nullptr;
    float length = 0.0f;
    float samplesPerMs = 0.0f;
    int strideAudio = 0, strideMod = 0, strideGain = 0;
};

class UGDelay final : public DelayLineBase
{
public:
    UGDelay() : DelayLineBase (2) {}
    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;

private:
    void run (int n, float guard) noexcept;
};

class EchoModule final : public DelayLineBase
{
public:
    EchoModule() : DelayLineBase (3) {}
    bool prepare() override;
    void process (int n) noexcept override;
};
