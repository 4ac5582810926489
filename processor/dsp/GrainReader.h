#pragma once
// One grain of the pitch shifter: a read of the dry line under a fade envelope.

#include "engine/module/mox_delaylinereader.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/ShiftKernels.h"
#include "processor/dsp/StaleRange.h"

#include <cmath>

/** One grain: reads the dry line from a start behind the write position under a fade envelope.
    The envelope counts samples: a raised-cosine fade-in, a hold and a raised-cosine fade-out. A
    successor started when this grain begins its fade-out, with a fade-in as long as that fade-out,
    gets the complementary gains, so the two always add up to one. */
class GrainReader
{
public:
    void bind (int lineLength, float* left, float* right, const StaleRange* staleRange = nullptr) noexcept;
    void setSampleRate (float sr) noexcept;
    void stop() noexcept
    {
        state = 0;
        pos = 0.0;
    }
    /** p cents, h modulation depth, start position, distance behind the write position and the
        envelope in samples (total >= fadeIn + fadeOut, both at least 1). */
    void start (float p, float h, double startPosition, float backSamples, int total, int fadeIn, int fadeOut) noexcept;
    /** Fades out from the present gain over the given number of samples. */
    void release (int samples) noexcept;
    /** Next stereo sample for the modulation value m. */
    void next (float m, float& outL, float& outR) noexcept;
    /** Adds the next n samples to accL/accR, as n calls of next() would give them, with the
        modulation values at m (step mStride). The read must stay within the line's ends and off
        the samples written meanwhile: n at most runLimit(). A run that reads only samples from
        before a reset, which read as zero, moves the grain on without reading. */
    void addRun (const float* m, int mStride, float* accL, float* accR, int n) noexcept;
    /** How many of the next n samples can be read in one run while the line is written from
        index w on: the read stays clear of the line's ends and of the samples written meanwhile. */
    int runLimit (int w, int n) const noexcept;
    /** Samples until reachedFadeOut() can next be true, or -1 when it cannot. */
    int samplesToFadeOut() const noexcept
    {
        return state == 1 || state == 2 ? totalSamples - fadeOutSamples - count : -1;
    }

    /** Moves the start of the fade-out by n samples (negative: sooner), while it lies ahead and
        after the fade-in; false (nothing moved) otherwise. */
    bool moveFadeOut (int n) noexcept
    {
        const int t = totalSamples + n;
        if ((state != 1 && state != 2) || t - fadeOutSamples - count < 0 || t - fadeOutSamples < fadeInSamples)
            return false;
        totalSamples = t;
        return true;
    }
    int getTotalSamples() const noexcept { return totalSamples; }
    /** Samples until the grain ends. */
    int samplesLeft() const noexcept { return state == 0 ? 0 : (state == 4 ? releaseSamples : totalSamples) - count; }
    /** The fastest read speed the grain can take. */
    float getFastestRate() const noexcept
    {
        return std::fabs (modDepth) > 4.0e-5f ? dsp::clampRate (pitchCents + std::fabs (modDepth)) : baseRate;
    }
    int getFadeInSamples() const noexcept { return fadeInSamples; }
    /** The grain's length in ms as it started. */
    float getStartGrainMs() const noexcept { return (float) startTotal * msPerSample; }

    bool isIdle() const noexcept { return state == 0; }
    int getState() const noexcept { return state; }
    double getStartPos() const noexcept { return startPos; }
    double getPos() const noexcept { return pos; }
    float getDelayMs() const noexcept { return startDelayMs; }
    float getGrainMs() const noexcept { return (float) totalSamples * msPerSample; }
    float getBaseRate() const noexcept { return baseRate; }
    float getRate() const noexcept { return std::fabs (modDepth) > 4.0e-5f ? rate : baseRate; }
    float getFadeMs() const noexcept { return (float) fadeOutSamples * msPerSample; }
    int getFadeOutSamples() const noexcept { return fadeOutSamples; }
    /** True on the sample after which the fade-out starts: the moment a successor starts. */
    bool reachedFadeOut() const noexcept { return state != 0 && state != 4 && count == totalSamples - fadeOutSamples; }
    /** Grains started since construction. */
    int getStartCount() const noexcept { return startCount; }
    /** The shift mode the grain was started in. */
    int mode = 0;

private:
    /** next() after its read: the position, the modulated rate and the envelope move on. */
    void advance (float m) noexcept;
    /** The most the read index can move in one sample. */
    int maxStep() const noexcept { return (std::fabs (modDepth) > 4.0e-5f || baseRate > 1.0f) ? 2 : 1; }
    /** How many samples a run can take with every read among the old samples, which read as
        zero; 0 when the reads do not start among them. */
    int staleRun() const noexcept;

    template <int State, bool Modulated>
    void addSpan (const float* m, int mStride, float* accL, float* accR, int n) noexcept;

    int length = 0;
    float* left = nullptr;
    float* right = nullptr;
    const StaleRange* stale = nullptr;
    float sampleRate = 44100.0f;
    float msPerSample = 1000.0f / 44100.0f;
    float pitchCents = 0.0f;
    float modDepth = 0.0f;
    float baseRate = 1.0f;
    float rate = 1.0f;
    int modCountdown = 0;
    // Positions are doubles: a float far into a long line would round every step of the read
    // speed and detune the grain.
    double startPos = 0.0;
    double pos = 0.0;
    float startDelayMs = 0.0f;
    // 0 idle, 1 fade-in, 2 hold, 3 fade-out, 4 released
    int state = 0;
    int count = 0;
    int totalSamples = 1, fadeInSamples = 1, fadeOutSamples = 1, startTotal = 1;
    float invFadeIn = 1.0f, invFadeOut = 1.0f;
    float gain = 0.0f;
    float releaseGain = 0.0f;
    int releaseSamples = 1;
    float invRelease = 1.0f;
    int startCount = 0;
};

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void GrainReader::next (float m, float& outL, float& outR) noexcept
{
    float l = 0.0f, r = 0.0f;
    const int i0 = (int) pos;
    if (stale != nullptr && stale->any() && length > 0 && left != nullptr)
        shiftkernels::readMasked (left, right, length, pos, *stale, l, r);
    else if (i0 >= 1 && i0 < length - 2 && left != nullptr)
    {
        // Catmull-Rom read at an index and a fraction taken from the double position.
        const float t = (float) (pos - (double) i0);
        l = DelayLineReader::interpolate (left[i0 - 1], left[i0], left[i0 + 1], left[i0 + 2], t);
        r = DelayLineReader::interpolate (right[i0 - 1], right[i0], right[i0 + 1], right[i0 + 2], t);
    }
    else if (length > 0 && left != nullptr)
    {
        // near the ends of the line: wrapped indices
        int i = (int) pos;
        const float t = (float) (pos - (double) i);
        if (i >= length) i -= length;
        const int im1 = i > 0 ? i - 1 : length - 1;
        int i1 = i + 1, i2 = i + 2;
        if (i1 >= length) i1 -= length;
        if (i2 >= length) i2 -= length;
        l = DelayLineReader::interpolate (left[im1], left[i], left[i1], left[i2], t);
        r = DelayLineReader::interpolate (right[im1], right[i], right[i1], right[i2], t);
    }

    advance (m);
    outL = gain * l;
    outR = gain * r;
}

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void GrainReader::advance (float m) noexcept
{
    if (std::fabs (modDepth) > 4.0e-5f)
    {
        if (--modCountdown <= 0)
        {
            modCountdown = 32;
            rate = dsp::clampRate (modDepth * m + pitchCents);
        }
        pos += (double) rate;
    }
    else
        pos += (double) baseRate;

    if (pos >= (double) length)
        pos -= (double) length;

    const int c = ++count;
    switch (state)
    {
        case 1:
            gain = shiftkernels::fadeCurve ((float) c * invFadeIn);
            if (c >= fadeInSamples)
                state = c >= totalSamples - fadeOutSamples ? 3 : 2;
            break;
        case 2:
            gain = 1.0f;
            if (c >= totalSamples - fadeOutSamples)
                state = 3;
            break;
        case 3:
            gain = 1.0f - shiftkernels::fadeCurve ((float) (c - (totalSamples - fadeOutSamples)) * invFadeOut);
            if (c >= totalSamples)
            {
                gain = 0.0f;
                state = 0;
            }
            break;
        case 4:
            gain = releaseGain * (1.0f - shiftkernels::fadeCurve ((float) c * invRelease));
            if (c >= releaseSamples)
            {
                gain = 0.0f;
                state = 0;
            }
            break;
        default:
            gain = 0.0f;
            break;
    }
}
