#pragma once
// One voice's stereo delay line with feedback and a two-grain pitch shifter.

#include "engine/module/mox_delaylinereader.h"
#include "engine/module/mox_module.h"
#include "processor/dsp/GrainReader.h"

#include <cmath>
#include <cstdint>

/** One-pole filter: y = b0 x + b1 x1 + a1 y1. */
struct OnePoleFilter
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    // denormal guard, alternating in sign so it leaves no offset
    float guard = 1.0e-8f;

    float step (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        guard = -guard;
        y1 = y + guard;
        return y;
    }
    void clear() noexcept { x1 = y1 = 0.0f; }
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
    /** True when the lines read as all zeros (parts left from before a reset may still await clearing). */
    bool areLinesClean() const noexcept { return dirtyEnd == 0; }
    /** True while samples from before the last reset are still being cleared. */
    bool isClearing() const noexcept { return staleTop > 0; }
    const GrainReader& getGrainA() const noexcept { return grainA; }
    const GrainReader& getGrainB() const noexcept { return grainB; }
    const float* getEchoLeft() const noexcept { return echoLeft; }
    const float* getDryLeft() const noexcept { return dryLeft; }

private:
    void freeLines() noexcept;
    void allocateLines (float sr);
    int lineLengthFor (float sr) const noexcept;
    /** Starts g after ref (aligned with it when transposing) with a fade-in of fadeIn samples;
        fadeIn 0 makes the fade-in as long as the grain's own fade-out. */
    void startGrain (GrainReader& g, const GrainReader* ref, int fadeIn) noexcept;
    /** Extra distance behind back0 (samples) at which the line near ref's read position repeats best. */
    double alignedBack (const GrainReader& ref, float back0, float rate) noexcept;
    void copyMono (int from, int count, float* dst) const noexcept;
    /** Clears the next part of what a reset left, from the top of the lines down: at most a
        fixed multiple of n samples per line, so that no block carries the whole clearing. */
    void clearSome (int n) noexcept;
    /** The echo line at a position; the stale part reads as zero. */
    void readEcho (float position, float& l, float& r) const noexcept;
    void restartGrains() noexcept;
    void changeMode (int mode) noexcept;
    void seedRandom() noexcept;
    float nextRandom() noexcept;
    void processSample (float xL, float xR, float m, float feedback, float& yL, float& yR, int w) noexcept;
    /** Everything of a sample but the grains, in the present mode and any crossfade: aL/aR is the
        sum of the grains, tL/tR of the fading ones. */
    void mixSample (float xL, float xR, float feedback, float aL, float aR, float tL, float tR, float& yL, float& yR,
                    int w) noexcept;
    /** Reads the echo line for the run's samples four at a time into runDL/runDR, while all four
        reads lie inside the line and off the samples the run writes before them; runPos holds
        the delays. Calls each (j) after the reads of j to j + 3; returns where it stopped. */
    template <typename Each>
    int readEchoGroups (int n, Each&& each) noexcept;
    /** Turns the delays in runPos from sample j on into read positions, and reads the echo line
        there into runDL/runDR up to the first read that would take a sample the run writes
        before it; returns where the reads stopped (n when they did not). */
    int readEchoFrom (int j, int n) noexcept;
    /** The run's n samples in one mode without a crossfade, from the run arrays. */
    template <int Mode>
    void mixRun (int n, float* outL, float* outR) noexcept;

    float sampleRate = 44100.0f;
    float maxDelayMs = 2000.0f;
    int lineLength = 0;
    float* dryLeft = nullptr;
    float* dryRight = nullptr;
    float* echoLeft = nullptr;
    float* echoRight = nullptr;
    float writePos = 0.0f;
    // the lines hold samples written since the last reset only below this index
    int dirtyEnd = 0;
    // A reset leaves the lines' old samples in place below staleTop and clears them a part per
    // block (memory bandwidth: a whole clearing of 4210 ms lines at 192 kHz would take most of a
    // block). Until then the samples from writePos up to staleTop read as zero, and the module
    // runs sample by sample with reads that check the range.
    int staleTop = 0;
    StaleRange stale;
    float delayMs = 25.0f;
    float pitchCents = 0.0f;
    bool pitchModOn = false;
    float pitchModDepth = 0.0f;
    int shiftMode = 0;
    float grainSize = 30.0f;
    float grainRange = 10.0f;
    float grainShape = 20.0f;
    GrainReader grainA, grainB;
    // grains fading out after a shift-mode change
    GrainReader tailA, tailB;
    GrainReader* leader = nullptr;
    bool pendingStart = true;
    // shift-mode crossfade: from fromMode to shiftMode over transitionSamples
    int fromMode = 0;
    float fromDelayMs = 0.0f;
    int pendingMode = -1;
    int transitionPos = 0, transitionSamples = 1;
    float invTransition = 1.0f;
    // input fade-in after a reset
    int inputFadePos = 0;
    DelayLineReader echoReader;
    OnePoleFilter lowpassL, lowpassR, highpassL, highpassR;
    int stride[6] { 1, 1, 1, 1, 1, 1 };
    // scratch (zeroed here, so its pages are in place before the audio thread first uses it)
    // of the grain alignment: the line near the reference grain, left plus right
    static constexpr int kAlignRegion = 4096;
    float alignRegion[kAlignRegion] {};
    // its decimated copies, their squares and the coarse pass's sums, one per lag
    static constexpr int kAlignMaxCoarse = 64;
    float alignDecimated[kAlignRegion] {}, alignSquares[kAlignRegion] {};
    float alignXY[kAlignRegion / 2 + 1] {}, alignYY[kAlignRegion / 2 + 1] {};
    int alignRow[kAlignRegion / 2] {};
    // the grains' sum over a run of samples
    static constexpr int kMaxRun = 256;
    float runL[kMaxRun] {}, runR[kMaxRun] {}, tailL[kMaxRun] {}, tailR[kMaxRun] {};
    // a run's inputs, echo delays (then read positions) and echo reads
    float runXL[kMaxRun] {}, runXR[kMaxRun] {}, runFb[kMaxRun] {}, runPitch[kMaxRun] {}, runPos[kMaxRun] {};
    float runDL[kMaxRun] {}, runDR[kMaxRun] {};
    uint32_t randomState = 1;
    float guard = 1.0e-8f;
    bool silent = false;
};
