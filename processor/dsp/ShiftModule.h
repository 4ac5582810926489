#pragma once
// One voice's stereo delay line with feedback and a two-grain pitch shifter.

#include "engine/module/mox_delaylinereader.h"
#include "engine/module/mox_module.h"
#include "processor/dsp/GrainAlignment.h"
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

/** The shifter's inputs and outputs, by which the graph and the parameter handlers link it. */
namespace ShiftPort
{
enum : int
{
    kInLeft = 0,     ///< audio
    kInRight,
    kDelayMs,        ///< delay time in ms
    kPitchCents,     ///< transposition in cents
    kFeedback,       ///< 0 to 1
    kPitchMod,       ///< pitch-modulation signal, -1 to 1 (an LFO)
    kNumInputs
};
enum : int
{
    kOutLeft = 0,
    kOutRight,
    kNumOutputs
};
} // namespace ShiftPort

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
    /** A grain as the present inputs and settings make it, for the random value u. */
    struct GrainSpec
    {
        int total = 1, fadeIn = 1, fadeOut = 1;
        float back = 0.0f;  // distance behind the write position, samples
        float floor = 0.0f; // the least distance its reads allow, samples
        float rate = 1.0f, depth = 0.0f;
        bool transposing = false;
    };
    GrainSpec grainSpec (float u, int fadeIn) const noexcept;
    /** Starts g after ref (aligned with it when transposing) with a fade-in of fadeIn samples;
        fadeIn 0 makes the fade-in as long as the grain's own fade-out. */
    void startGrain (GrainReader& g, const GrainReader* ref, int fadeIn) noexcept;
    GrainAlignment::Line alignmentLine() const noexcept;
    GrainAlignment::Plan alignmentPlan (const GrainReader& ref, const GrainSpec& spec, int toSplice, int earlier,
                                        int later) const noexcept;
    /** How far the leading grain's start of its fade-out may move: sooner, later (samples). */
    void spliceRoom (const GrainReader& g, int& earlier, int& later) const noexcept;
    /** The search for the leading grain's successor: begins it, or takes its steps, when due. */
    void stepAlignment() noexcept;
    /** At the end of a sample, before the write position moves on: the search's steps that
        are due, the successor's start when the leading grain begins its fade-out. */
    void scheduleGrains() noexcept;
    /** When a step due at samples before the successor's start is taken: no later than the
        leading grain's last sample before its fade-out. */
    static int lastMovableStep (int at) noexcept;
    /** Samples until the search's next step is due, or -1. */
    int alignmentDueIn() const noexcept;
    /** The uniform random value of the next grain start (drawn ahead when a search needs it). */
    float peekRandom() noexcept;
    float takeRandom() noexcept;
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
    // block). Until then the samples from writePos up to staleTop read as zero: reads that meet
    // them go sample by sample and check the range, and a grain whose reads all fall among them
    // moves on in runs without reading.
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
    int stride[ShiftPort::kNumInputs] { 1, 1, 1, 1, 1, 1 };
    // where the leading grain's successor starts, and which grain (its start count) it is for
    GrainAlignment alignment;
    const GrainReader* alignFor = nullptr;
    int alignForStart = -1;
    float nextU = 0.0f;
    bool haveNextU = false;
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
