// The grain's envelope, its runs of reads and how far a run may go.

#include "processor/dsp/GrainReader.h"

#include "engine/mox_simd.h"
#include "processor/dsp/GrainReadsAvx.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace shiftkernels;

namespace
{
/** accL[j] += gain[j] x the read of L at idx[j], frac[j] for j < n, accR likewise from R; the
    reads stay inside the lines. */
inline void addReads (const float* L, const float* R, const int* idx, const float* frac, const float* gain, float* accL,
                      float* accR, int n) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
    {
        const __m128 t = _mm_loadu_ps (frac + j), g = _mm_loadu_ps (gain + j);
        const __m128 l = interpolate4 (L, idx + j, t);
        const __m128 r = interpolate4 (R, idx + j, t);
        _mm_storeu_ps (accL + j, _mm_add_ps (_mm_loadu_ps (accL + j), _mm_mul_ps (g, l)));
        _mm_storeu_ps (accR + j, _mm_add_ps (_mm_loadu_ps (accR + j), _mm_mul_ps (g, r)));
    }
#endif
    for (; j < n; ++j)
    {
        const int i0 = idx[j];
        accL[j] += gain[j] * DelayLineReader::interpolate (L[i0 - 1], L[i0], L[i0 + 1], L[i0 + 2], frac[j]);
        accR[j] += gain[j] * DelayLineReader::interpolate (R[i0 - 1], R[i0], R[i0 + 1], R[i0 + 2], frac[j]);
    }
}
} // namespace

//==============================================================================
void GrainReader::bind (int lineLength, float* l, float* r, const StaleRange* staleRange) noexcept
{
    length = lineLength;
    left = l;
    right = r;
    stale = staleRange;
}

void GrainReader::setSampleRate (float sr) noexcept
{
    sampleRate = sr;
    msPerSample = 1000.0f / sr;
    stop();
}

void GrainReader::start (float p, float h, double startPosition, float backSamples, int total, int fadeIn,
                         int fadeOut) noexcept
{
    fadeInSamples = std::max (1, fadeIn);
    fadeOutSamples = std::max (1, fadeOut);
    totalSamples = std::max (total, fadeInSamples + fadeOutSamples);
    startTotal = totalSamples;
    invFadeIn = 1.0f / (float) fadeInSamples;
    invFadeOut = 1.0f / (float) fadeOutSamples;

    startDelayMs = backSamples * msPerSample;
    double p0 = startPosition;
    if (length > 0 && (p0 < 0.0 || p0 >= (double) length))
    {
        p0 = std::fmod (p0, (double) length);
        if (p0 < 0.0)
            p0 += (double) length;
    }
    startPos = pos = p0;

    pitchCents = p;
    modDepth = h;
    baseRate = dsp::clampRate (p);
    rate = baseRate;
    state = 1;
    count = 0;
    gain = 0.0f;
    modCountdown = 0;
    ++startCount;
}

void GrainReader::release (int samples) noexcept
{
    if (state == 0)
        return;
    releaseGain = gain;
    releaseSamples = std::max (1, samples);
    invRelease = 1.0f / (float) releaseSamples;
    count = 0;
    state = 4;
}

template <int State, bool Modulated>
void GrainReader::addSpan (const float* m, int mStride, float* accL, float* accR, int n) noexcept
{
    // next() without its bound tests and state changes: the caller keeps the read inside the
    // line and the span inside one state. Positions and gains come first, in order; the reads
    // of a chunk are independent of each other.
    const float* const L = left;
    const float* const R = right;
    const double len = (double) length;
    const int fadeOutStart = totalSamples - fadeOutSamples;
    double p = pos;
    int c = count;
    int countdown = modCountdown;
    float rt = rate;
    double step = (double) rt;
    float gn = gain;
    constexpr int kChunk = 64;
    int index[kChunk];
    float frac[kChunk], gains[kChunk];
    const bool avx = mox::useAvx();
    for (int done = 0; done < n; done += kChunk)
    {
        const int k = std::min (kChunk, n - done);
        if (avx)
        {
            // The same positions, a stretch between two rate changes at a time, then the gains
            // and reads eight at a time.
            for (int j = 0; j < k;)
            {
                int steps = k - j;
                if (Modulated)
                {
                    if (countdown <= 1)
                    {
                        countdown = 33;
                        rt = dsp::clampRate (modDepth * m[(done + j) * mStride] + pitchCents);
                        step = (double) rt;
                    }
                    steps = std::min (steps, countdown - 1);
                    countdown -= steps;
                }
                p = grainavx::positions (p, Modulated ? step : (double) baseRate, len, steps, index + j, frac + j);
                j += steps;
            }
            grainavx::Fade fade { fadeCurve.table, FadeCurve::kSize, State, c + 1, invFadeIn, 1.0f };
            if (State == 3)
            {
                fade.c0 = c + 1 - fadeOutStart;
                fade.inv = invFadeOut;
            }
            else if (State == 4)
            {
                fade.inv = invRelease;
                fade.scale = releaseGain;
            }
            gn = grainavx::addFadedReads (L, R, index, frac, fade, accL + done, accR + done, k);
            c += k;
            continue;
        }
        // the positions one after another, each giving its index and fraction: the conversions
        // fill the time of the additions, which depend on each other
        for (int j = 0; j < k; ++j)
        {
            const int i0 = (int) p;
            index[j] = i0;
            frac[j] = (float) (p - (double) i0);
            if (Modulated)
            {
                if (--countdown <= 0)
                {
                    countdown = 32;
                    rt = dsp::clampRate (modDepth * m[(done + j) * mStride] + pitchCents);
                    step = (double) rt;
                }
                p += step;
            }
            else
                p += (double) baseRate;
            if (p >= len)
                p -= len;
        }

        if (State == 1)
            fadeCurve.ramp (c + 1, invFadeIn, gains, k);
        else if (State == 2)
            std::fill (gains, gains + k, 1.0f);
        else if (State == 3)
        {
            fadeCurve.ramp (c + 1 - fadeOutStart, invFadeOut, gains, k);
            for (int q = 0; q < k; ++q)
                gains[q] = 1.0f - gains[q];
        }
        else
        {
            fadeCurve.ramp (c + 1, invRelease, gains, k);
            for (int q = 0; q < k; ++q)
                gains[q] = releaseGain * (1.0f - gains[q]);
        }
        c += k;
        gn = gains[k - 1];
        addReads (L, R, index, frac, gains, accL + done, accR + done, k);
    }
    pos = p;
    count = c;
    modCountdown = countdown;
    rate = rt;
    gain = gn;
}

int GrainReader::staleRun() const noexcept
{
    if (stale == nullptr)
        return 0;
    // Over k samples the read index stays within [p0 - 1, p0 + step k + 2].
    const int p0 = (int) pos;
    if (p0 - 1 < stale->lo || p0 - 1 >= stale->hi)
        return 0;
    return std::max (0, (stale->hi - p0 - 3) / maxStep());
}

void GrainReader::addRun (const float* m, int mStride, float* accL, float* accR, int n) noexcept
{
    if (n <= staleRun())
    {
        // Each read gives zero: next() would add nothing but move the grain on.
        for (int j = 0; j < n && state != 0; ++j)
            advance (m[j * mStride]);
        return;
    }
    const bool modulated = std::fabs (modDepth) > 4.0e-5f;
    int j = 0;
    while (j < n && state != 0)
    {
        // samples before the one that changes the state
        int span = 0;
        switch (state)
        {
            case 1: span = fadeInSamples - count - 1; break;
            case 2: span = totalSamples - fadeOutSamples - count - 1; break;
            case 3: span = totalSamples - count - 1; break;
            case 4: span = releaseSamples - count - 1; break;
            default: break;
        }
        span = std::min (span, n - j);
        if (span <= 0)
        {
            float l, r;
            next (m[j * mStride], l, r);
            accL[j] += l;
            accR[j] += r;
            ++j;
            continue;
        }
        const float* mj = m + j * mStride;
        float* aL = accL + j;
        float* aR = accR + j;
        switch (state * 2 + (modulated ? 1 : 0))
        {
            case 2: addSpan<1, false> (mj, mStride, aL, aR, span); break;
            case 3: addSpan<1, true> (mj, mStride, aL, aR, span); break;
            case 4: addSpan<2, false> (mj, mStride, aL, aR, span); break;
            case 5: addSpan<2, true> (mj, mStride, aL, aR, span); break;
            case 6: addSpan<3, false> (mj, mStride, aL, aR, span); break;
            case 7: addSpan<3, true> (mj, mStride, aL, aR, span); break;
            case 8: addSpan<4, false> (mj, mStride, aL, aR, span); break;
            default: addSpan<4, true> (mj, mStride, aL, aR, span); break;
        }
        j += span;
    }
}

int GrainReader::runLimit (int w, int n) const noexcept
{
    if (state == 0)
        return n;
    if (left == nullptr || length <= 0)
        return 0;
    const int p0 = (int) pos;
    if (p0 < 1)
        return 0;
    // Over k samples the read index stays within [p0 - 1, p0 + step k + 2] (one spare for rounding).
    const int step = maxStep();
    int k = std::min (n, (length - 6 - p0) / step);
    if (p0 + 4 < w)
    {
        // behind the write position in the same lap; the writes may wrap to the line's start
        k = std::min (k, (w - p0 - 4) / step);
        k = std::min (k, p0 + length - w - 2);
    }
    else if (w + 2 < p0)
    {
        k = std::min (k, p0 - w - 2); // a lap behind: the writes must stay below the read
        // Old samples that read as zero: a run only while every read stays among them (addRun
        // then moves the grain on without reading); none across their edges.
        if (stale != nullptr && p0 - 1 < stale->hi)
            k = std::min (k, staleRun());
    }
    else
        k = 0;
    return std::max (0, k);
}
