#pragma once
// Pitch-period estimator: 256-sample blocks into a 1024-sample frame, cumulative-mean-normalised
// difference function with parabolic refinement, finished at the largest multiple of the period
// that fits the frame. Works at 44100 Hz.

class PitchDetector
{
public:
    static constexpr int kBlockSize = 256;
    static constexpr int kFrameSize = 1024;

    PitchDetector();
    ~PitchDetector();
    PitchDetector (const PitchDetector&) = delete;
    PitchDetector& operator= (const PitchDetector&) = delete;

    /** Adds one block and returns the frequency in Hz, or 0 when there is no pitch. */
    float detect (const float* block) noexcept;
    void setHistoryLength (int n) noexcept { historyLength = n; }
    int getHistoryLength() const noexcept { return historyLength; }
    /** Clears the frame. */
    void reset() noexcept;

    const float* getFrame() const noexcept { return frame; }
    bool isFrameClear() const noexcept { return frameClear; }
    /** The difference function of the last estimate, by lag; lags 1 to getDifferenceLags() are
        this frame's (0 when the last block was silent). */
    const float* getDifferences() const noexcept { return diff; }
    int getDifferenceLags() const noexcept { return differenceLags; }

private:
    float estimatePeriod() noexcept;
    double refineAtMultiple (double period, int computed) const noexcept;
    static float parabolicOffset (float A, float B, float C) noexcept;
    static float refineOffset (float A, float B, float C, double period, float parabolic) noexcept;

    // the frame slides along storage of a few frames' length, moved back only at its end
    static constexpr int kStorageFrames = 3;
    float* storage = nullptr;
    float sampleRate = 44100.0f;
    int frameSize = kFrameSize;
    int hopSize = kFrameSize;
    float silenceThreshold = 0.01f;
    float* frame = nullptr;
    bool frameClear = true;
    int historyLength = 14;
    float diff[kFrameSize / 2] {};
    float norm[kFrameSize / 2] {};
    bool valid[kFrameSize / 2] {};
    // per four lags from 1 on, the difference function's partial sums over the second half of
    // its window in the last frame, which is the first half in this one; lags below carryLags
    // have them
    float carry[kFrameSize / 8][16] {};
    int carryLags = 1;
    int differenceLags = 0;
};
