#pragma once
// Where the successor of a transposing grain starts, so that the two read alike through their
// crossfade: the lag at which the line best repeats what the leading grain reads, taken as near
// as it can be to the distance the successor is meant to start at, on either side of it.
//
// The search runs a step at a time over the samples before the successor is due, so that no
// block carries all of it: the line is copied first (compared where it is written by then, moved
// back as far as that needs), the lags' sums follow a share at a time, and the choice comes last.
// The choice may also move the successor's start a little in time (the leading grain's length
// stays within the grain size and range): while the two read at a rate other than one, that moves
// the repeats of the line against the distance wanted, so the successor can start nearer it.

#include "processor/dsp/StaleRange.h"

class GrainAlignment
{
public:
    /** The dry line, read as the left plus the right channel; the stale part reads as zero. */
    struct Line
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int length = 0;
        StaleRange stale;
    };

    /** What a search is for. Samples throughout; a distance counts back from the newest sample
        written at the moment it applies to. */
    struct Plan
    {
        int newest = 0;           // index of the newest sample written now
        double refPos = 0.0;      // the leading grain's read position now
        float refRate = 1.0f;     // and its read speed
        int toSplice = 0;         // samples until the successor is due
        double target = 0.0;      // the distance the successor is meant to start at
        double floor = 0.0;       // the least distance it may start at
        float rate = 1.0f;        // its read speed
        int earlier = 0, later = 0; // how far its start may move in time
    };

    void setSampleRate (float sr) noexcept;
    /** Drops a search and its result. */
    void cancel() noexcept { stage = kIdle; }
    /** Samples before the successor is due at which a search whose start may come `earlier`
        samples sooner begins, so that its last step comes before the earliest start. */
    int leadFor (int earlier) const noexcept { return earlier + (stepsPerSearch() - 1) * stepSamples; }
    /** The time its steps take beyond the earliest start. */
    int stepsSpan() const noexcept { return (stepsPerSearch() - 1) * stepSamples; }

    /** Starts a search (its first step: the copies); without room for one there is no result. */
    void begin (const Line& line, const Plan& plan) noexcept;
    bool isRunning() const noexcept { return stage != kIdle && stage != kDone; }
    /** True once begun (running or done), until cancelled. */
    bool wasBegun() const noexcept { return stage != kIdle; }
    /** Samples before the successor's nominal start at which the next step is due, -1 when none. */
    int nextStepAt() const noexcept;
    /** The next step. */
    void step() noexcept;
    /** Every step left. */
    void finish() noexcept
    {
        while (isRunning())
            step();
    }
    bool hasResult() const noexcept { return stage == kDone && found; }
    /** The successor starts this far (samples, with a fraction) behind the leading grain's read position. */
    double getLag() const noexcept { return resultLag; }
    /** Samples by which the successor's start moves from its nominal time (negative: sooner). */
    int getShift() const noexcept { return resultShift; }
    /** The lag refined around lag where the leading grain reads at the successor's start (the
        search compared the line where it expected it); lag itself where that cannot be done. */
    double refine (const Line& line, int newest, double refPos, double lag) noexcept;

private:
    static constexpr int kIdle = -1;
    static constexpr int kDone = -2;
    static constexpr int kChunkLags = 32;
    int chunks() const noexcept { return (lagsMax + kChunkLags - 1) / kChunkLags; }
    // the copies, the sums' tables, the chunks of lags, the choice
    int stepsPerSearch() const noexcept { return 2 + chunks() + 1; }
    void copy (const Line& line, int from, int count, float* dst) const noexcept;
    void prepareSums() noexcept;
    void sumChunk (int chunk) noexcept;
    void choose() noexcept;
    /** How far the windows of the lags from lo on move back so that the newest sample they take
        is written, the reference window's first sample refNow behind the newest written. */
    int moveBackFor (double refNow, int lo) const noexcept;
    /** Copies the windows of the lags lo to hi (region) and the reference window from base on
        (ref0); false where they do not fit the scratch. */
    bool copyWindows (const Line& line, int base, int lo, int hi) noexcept;
    /** scores[i] = windowScore (at + i) for i < count, with AVX where it runs. */
    void scoresAt (const float* at, int count, float* scores) const noexcept;
    float fineScore (int k) const noexcept { return windowScore (region + (span + k0 - k)); }
    /** The match of the reference window with the window from b on. */
    float windowScore (const float* b) const noexcept;

    float sampleRate = 44100.0f;
    int stepSamples = 16;
    int tapStep = 1, coarse = 3, span = 512, lagsMax = 171;

    // the search under way
    int stage = kIdle;
    int firstDue = 0;
    Plan plan;
    double refAtSplice = 0.0; // the leading grain's distance at the nominal start
    float sweepLo = 0.0f, sweepHi = 0.0f; // what moving the start in time adds to the distance
    int k0 = 0, window = 0, taps = 0, lags = 0, regionLength = 0, decimatedCount = 0;
    bool found = false;
    double resultLag = 0.0;
    int resultShift = 0;

    // scratch (zeroed here, so its pages are in place before the audio thread first uses it):
    // the line around the lags' windows, left plus right, and the reference window
    static constexpr int kRegion = 4096;
    static constexpr int kMaxCoarse = 64;
    float region[kRegion] {};
    float ref0[kRegion / 2] {};
    // the region's decimated copies, their squares and the coarse pass's sums, one per lag
    float decimated[kRegion] {}, squares[kRegion] {};
    float xy[kRegion / 2 + 1] {}, yy[kRegion / 2 + 1] {};
    int row[kRegion / 2] {};
};
