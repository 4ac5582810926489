// Where a new grain starts: its envelope and its distance behind the write position, aligned.

#include "processor/dsp/ShiftModule.h"

#include "engine/mox_simd.h"
#include "processor/dsp/AlignSearch.h"
#include "processor/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The cubic read needs samples up to two past its index, and the newest written sample is one
// behind the write position: a grain must start at least this many samples back.
constexpr float kReaderReach = 3.0f;
constexpr float kMinFadeMs = 1.0f;
constexpr float kMinGrainMs = 2.0f * kMinFadeMs;
// A transposing grain starts up to this much further back, where the line best matches what the
// grain it takes over from is reading, so the two do not beat against each other.
constexpr float kAlignSearchMs = 12.0f;
constexpr float kAlignWindowMs = 6.0f;
// The earliest peak of the match scoring at least this share of the best is taken.
constexpr float kAlignNear = 0.95f;
} // namespace

void ShiftModule::copyMono (int from, int count, float* dst) const noexcept
{
    // left plus right of count samples from index from (wrapped), into dst
    from %= lineLength;
    if (from < 0)
        from += lineLength;
    while (count > 0)
    {
        const int run = std::min (count, lineLength - from);
        // the samples of the stale range read as zero: the run in up to three pieces
        const int zeroFrom = std::min (run, std::max (0, stale.lo - from));
        const int zeroTo = std::max (zeroFrom, std::min (run, stale.hi - from));
        const float* __restrict l = dryLeft + from;
        const float* __restrict r = dryRight + from;
        float* __restrict d = dst;
        for (int k = 0; k < zeroFrom; ++k)
            d[k] = l[k] + r[k];
        for (int k = zeroFrom; k < zeroTo; ++k)
            d[k] = 0.0f;
        for (int k = zeroTo; k < run; ++k)
            d[k] = l[k] + r[k];
        dst += run;
        count -= run;
        from = 0;
    }
}

double ShiftModule::alignedBack (const GrainReader& ref, float back0, float rate) noexcept
{
    const float sr = sampleRate;
    const int len = lineLength;
    const double w = (double) (int) writePos;
    // how far behind the write position the reference reads now
    double refBack = w - ref.getPos();
    if (refBack < 0.0)
        refBack += len;
    const int step = std::max (1, (int) (sr / 22050.0f)); // window stride
    const int coarse = std::max (2, (int) (sr / 14700.0f)); // lag stride of the coarse pass
    int span = std::min ((int) (sr * 0.001f * kAlignSearchMs), kAlignRegion / 2);
    // The window covers what the reference reads during a crossfade, but only what is written.
    int window = std::min ((int) (sr * 0.001f * kAlignWindowMs * rate), kAlignRegion / 2 - 4);
    window = std::min (window, (int) refBack - 3);
    const int taps = window / step;
    // Lags are counted from the reference's read position: the new grain starts refBack + k
    // behind the write position. The lowest lag starts it at back0, or where its whole window
    // has been written. A falling transposition reads further and further behind, so the
    // reference is then well behind back0 and the lags are negative.
    const int k0 = std::max ((int) std::ceil ((double) back0 - refBack), (int) std::ceil (window + 3 - refBack));
    if (taps < 8 || refBack + k0 + span + window + 4 >= (double) len)
        return back0;

    // region[q] holds the line at base - k0 - span + q, the window of lag k at q = span + k0 - k;
    // the reference's own window, from base on, is copied apart.
    const int base = (int) ref.getPos();
    const int regionStart = base - k0 - span;
    const int regionLength = span + window;
    if (regionLength > kAlignRegion)
        return back0;
    copyMono (regionStart, regionLength, alignRegion);
    float ref0[kAlignRegion / 2];
    copyMono (base, window, alignDecimated);
    for (int j = 0; j < taps; ++j)
        ref0[j] = alignDecimated[j * step];

    // Coarse pass over the lags k0 + c coarse, several lags at once. Tap j of lag c reads the
    // region at span + j step - c coarse: one of its decimated copies (every coarse-th sample
    // from some r on), backwards in c. The sums are kept in reverse lag order, so that lags
    // side by side read side by side, and each adds its lag's products in score()'s order.
    if (coarse > kAlignMaxCoarse)
        return back0;
    const int lags = span / coarse + 1;
    int offset[kAlignMaxCoarse];
    int decimated = 0;
    for (int r = 0; r < coarse; ++r)
    {
        offset[r] = decimated;
        for (int q = r; q < regionLength; q += coarse)
            alignDecimated[decimated++] = alignRegion[q];
    }
    // tap j at span + j step: its remainder and quotient by the lag stride, stepped along
    for (int j = 0, rem = span % coarse, quot = span / coarse; j < taps; ++j)
    {
        alignRow[j] = offset[rem] + quot - (lags - 1);
        for (rem += step; rem >= coarse; rem -= coarse)
            ++quot;
    }
    align::coarseSums (ref0, alignDecimated, decimated, alignRow, taps, lags, alignSquares, alignXY, alignYY);
    // from here on alignXY holds each lag's score
    align::quotients (alignXY, alignYY, lags, alignXY);

    // The earliest peak that matches nearly as well as the best: of the repeats of a periodic
    // signal, the one with the least latency. A slope at the lowest lag is no peak.
    auto coarseScore = [this] (int q) { return alignXY[q]; };
    int bestK = k0;
    float best = -1.0e30f;
    for (int q = lags - 1; q >= 0; --q)
    {
        const float sc = coarseScore (q);
        if (sc > best)
        {
            best = sc;
            bestK = k0 + (lags - 1 - q) * coarse;
        }
    }
    if (best > 0.0f)
        for (int q = lags - 2; q >= 1; --q)
        {
            const float sc = coarseScore (q);
            if (sc >= kAlignNear * best && sc >= coarseScore (q + 1) && sc >= coarseScore (q - 1))
            {
                best = sc;
                bestK = k0 + (lags - 1 - q) * coarse;
                break;
            }
        }
    const int centre = bestK;
    // The fine pass's lags and the parabola's are around the centre: with AVX all of them at
    // once, else each as it is needed.
    const int fineLo = std::max (k0, centre - coarse), fineHi = std::min (k0 + span, centre + coarse);
    float fine[2 * kAlignMaxCoarse + 1];
    const bool allAtOnce = mox::useAvx();
    if (allAtOnce)
        align::scoresAvx (alignRegion + (span + k0 - fineHi), ref0, taps, step, fineHi - fineLo + 1, fine);
    auto score = [&] (int k)
    {
        float s = 0.0f;
        if (allAtOnce)
            s = fine[fineHi - k];
        else
        {
            const float* b = alignRegion + (span + k0 - k);
            float xy = 0.0f, yy = 1.0e-12f;
            for (int j = 0; j < taps; ++j)
            {
                const float v = b[j * step];
                xy += ref0[j] * v;
                yy += v * v;
            }
            s = xy / std::sqrt (yy);
        }
        return s;
    };
    for (int k = std::max (k0, centre - coarse + 1); k <= std::min (k0 + span, centre + coarse - 1); ++k)
    {
        if (k == centre)
            continue;
        const float sc = score (k);
        if (sc > best)
        {
            best = sc;
            bestK = k;
        }
    }
    if (! (best > 0.0f))
        return back0;
    // between samples: the peak of a parabola through the best lag and its neighbours
    double frac = 0.0;
    if (bestK > k0 && bestK < k0 + span)
    {
        const double a = score (bestK - 1), b = best, c = score (bestK + 1);
        const double den = a - 2.0 * b + c;
        if (den < 0.0)
            frac = std::clamp (0.5 * (a - c) / den, -0.5, 0.5);
    }
    // the same fraction as the reference, moved by that much
    return refBack + (double) bestK + frac;
}

void ShiftModule::startGrain (GrainReader& g, const GrainReader* ref, int fadeIn) noexcept
{
    float d = shiftMode == 2 ? 0.0f : delayMs;
    if (! std::isfinite (d))
        d = 0.0f;
    if (pitchCents - std::fabs (pitchModDepth) >= 0.0f)
        d = std::fmax (d, 5.0f);
    else
        d = std::fmax (d, 0.0f);

    const float u = nextRandom();
    float grainMs = grainSize + u * grainRange;
    if (! (grainMs >= kMinGrainMs))
        grainMs = kMinGrainMs;
    float shape = grainShape;
    if (! (shape > 0.0f)) shape = 0.0f;
    if (shape > 50.0f) shape = 50.0f;
    float fadeMs = grainMs * shape * 0.01f;
    if (fadeMs < kMinFadeMs)
        fadeMs = kMinFadeMs;

    const float samplesPerMs = sampleRate * 0.001f;
    const int fadeOut = std::max (1, (int) std::ceil (samplesPerMs * fadeMs));
    if (fadeIn <= 0)
        fadeIn = fadeOut;
    const int total = std::max ((int) (samplesPerMs * grainMs), fadeIn + fadeOut);
    const float L = (float) total / samplesPerMs;

    // A faster read gains (r - 1) x L ms on the write position during the grain: start at least
    // that far behind, plus 1 ms.
    const float h = pitchModOn ? pitchModDepth : 0.0f;
    const float r = dsp::clampRate (pitchCents);
    const float depth = std::fabs (h);
    if (depth > 4.0e-5f)
    {
        const float rLo = dsp::clampRate (pitchCents - depth);
        const float rHi = dsp::clampRate (pitchCents + depth);
        d = std::fmax (d, std::fmax ((rHi - 1.0f) * L + 1.0f, rLo * L));
    }
    else if (r >= 1.0f)
        d = std::fmax (d, (r - 1.0f) * L + 1.0f);

    float back = samplesPerMs * d;
    if (! (back >= kReaderReach))
        back = kReaderReach;

    double startPos = (double) (int) writePos - (double) back;
    if (ref != nullptr && ! ref->isIdle() && lineLength > 0 && (std::fabs (r - 1.0f) > 1.0e-4f || depth > 4.0e-5f))
    {
        const double aligned = alignedBack (*ref, back, r);
        if (aligned > (double) back)
        {
            back = (float) aligned;
            startPos = (double) (int) writePos - aligned;
        }
    }

    g.mode = shiftMode;
    g.start (pitchCents, h, startPos, back, total, fadeIn, fadeOut);
    leader = &g;
}
