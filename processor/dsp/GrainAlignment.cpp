#include "processor/dsp/GrainAlignment.h"

#include "engine/mox_simd.h"
#include "processor/dsp/AlignSearch.h"
#include "processor/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The lags cover this much line, centred on the distance wanted where the line allows.
constexpr float kSearchMs = 12.0f;
// What the leading grain reads next: the window compared at each lag, at its read speed.
constexpr float kWindowMs = 6.0f;
// Of the peaks of the match scoring at least this share of the best, the one nearest the distance
// wanted is taken.
constexpr float kNear = 0.95f;
// The steps of a search lie this far apart.
constexpr float kStepMs = 1.0f / 3.0f;

/** Where between samples the peak of the parabola through a, b and c (scores at three lags side
    by side, b the best) lies from b's lag, towards c positive; 0 where they bend no peak. */
double peakOffset (double a, double b, double c) noexcept
{
    const double den = a - 2.0 * b + c;
    return den < 0.0 ? std::clamp (0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
}
} // namespace

void GrainAlignment::setSampleRate (float sr) noexcept
{
    sampleRate = sr;
    tapStep = std::max (1, (int) (sr / 22050.0f));
    coarse = std::max (2, (int) (sr / 14700.0f));
    span = std::min ((int) (sr * 0.001f * kSearchMs), kRegion / 2);
    lagsMax = span / coarse + 1;
    stepSamples = std::max (1, (int) (sr * 0.001f * kStepMs));
    stage = kIdle;
}

void GrainAlignment::copy (const Line& line, int from, int count, float* dst) const noexcept
{
    // left plus right of count samples from index from (wrapped), into dst
    const int len = line.length;
    from %= len;
    if (from < 0)
        from += len;
    while (count > 0)
    {
        const int run = std::min (count, len - from);
        // the samples of the stale range read as zero: the run in up to three pieces
        const int zeroFrom = std::min (run, std::max (0, line.stale.lo - from));
        const int zeroTo = std::max (zeroFrom, std::min (run, line.stale.hi - from));
        const float* __restrict l = line.left + from;
        const float* __restrict r = line.right + from;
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

int GrainAlignment::nextStepAt() const noexcept
{
    if (! isRunning())
        return -1;
    // the steps after the first, one every stepSamples, the last at the earliest start
    return firstDue - (stage + 1) * stepSamples;
}

void GrainAlignment::begin (const Line& line, const Plan& p) noexcept
{
    stage = kDone;
    found = false;
    resultLag = 0.0;
    resultShift = 0;
    plan = p;
    const int len = line.length;
    if (len <= 0 || line.left == nullptr || coarse > kMaxCoarse)
        return;

    // The leading grain's read position at the nominal start, and its distance then.
    const double s = (double) p.toSplice;
    const double refBack = dsp::distanceBehind (p.newest, p.refPos, len);
    refAtSplice = refBack + s * (1.0 - (double) p.refRate);
    // Moving the start by t samples moves the leading grain's distance then by (1 - rate) t.
    const float drift = 1.0f - p.refRate;
    sweepLo = std::min (-drift * (float) p.earlier, drift * (float) p.later);
    sweepHi = std::max (-drift * (float) p.earlier, drift * (float) p.later);

    window = std::min ((int) (sampleRate * 0.001f * kWindowMs * p.rate), kRegion / 2 - 4);
    taps = window / tapStep;
    if (taps < 8)
        return;
    // Lags are counted from the leading grain's read position: at lag k the successor starts k
    // behind it. The lowest lag is half the span below the distance wanted, or as low as can
    // still reach the least distance by a move in time.
    const double lowest = std::max (p.target - 0.5 * span, p.floor - (double) sweepHi);
    k0 = (int) std::ceil (lowest - refAtSplice);
    lags = span / coarse + 1;

    // The windows are compared where the line is written now: the newest sample they take at
    // the nominal start, moved back by as much as that lies ahead of the newest written now.
    const double refPosAtSplice = p.refPos + s * (double) p.refRate;
    const double base0 = std::floor (refPosAtSplice);
    // the reference window's first sample as a distance back from the newest written now, and
    // the newest sample any window takes
    const double refNow = refBack - s * (double) p.refRate + (refPosAtSplice - base0);
    const int moveBack = moveBackFor (refNow, k0);
    // the oldest sample taken must lie well inside the line
    const double oldest = refNow + moveBack + (double) k0 + span + 4.0;
    if (oldest < 0.0 || oldest >= (double) len - (double) window)
        return;

    regionLength = span + window;
    if (! copyWindows (line, (int) std::fmod (base0, (double) len) - moveBack, k0, k0 + span))
        return;
    // the steps ahead, one every stepSamples, the last at the earliest start (those already
    // due, for a search begun late, at once)
    firstDue = leadFor (p.earlier);
    stage = 0;
}

void GrainAlignment::prepareSums() noexcept
{
    // Tap j of lag c reads the region at span + j step - c coarse: one of its decimated copies
    // (every coarse-th sample from some r on), backwards in c. The sums are kept in reverse lag
    // order, so that lags side by side read side by side.
    int offset[kMaxCoarse];
    int n = 0;
    for (int r = 0; r < coarse; ++r)
    {
        offset[r] = n;
        for (int q = r; q < regionLength; q += coarse)
            decimated[n++] = region[q];
    }
    decimatedCount = n;
    // tap j at span + j step: its remainder and quotient by the lag stride, stepped along
    for (int j = 0, rem = span % coarse, quot = span / coarse; j < taps; ++j)
    {
        row[j] = offset[rem] + quot - (lags - 1);
        for (rem += tapStep; rem >= coarse; rem -= coarse)
            ++quot;
    }
    align::squaresOf (decimated, decimatedCount, squares);
}

void GrainAlignment::sumChunk (int chunk) noexcept
{
    const int c0 = chunk * kChunkLags;
    const int n = std::min (kChunkLags, lags - c0);
    if (n <= 0)
        return;
    align::coarseSumsSquared (ref0, decimated + c0, row, taps, n, squares + c0, xy + c0, yy + c0);
    // from here on xy holds each lag's score
    align::quotients (xy + c0, yy + c0, n, xy + c0);
}

int GrainAlignment::moveBackFor (double refNow, int lo) const noexcept
{
    const double newestTaken = refNow + std::min (lo, 0) - (double) ((taps - 1) * tapStep);
    return newestTaken < 1.0 ? (int) std::ceil (1.0 - newestTaken) : 0;
}

bool GrainAlignment::copyWindows (const Line& line, int base, int lo, int hi) noexcept
{
    // region[q] holds the line at base - hi + q, the window of lag k at q = hi - k; the reference
    // window, from base on, is copied apart and taken every tapStep-th sample into ref0.
    const int length = hi - lo + window;
    if (length > kRegion)
        return false;
    copy (line, base - hi, length, region);
    copy (line, base, window, decimated);
    for (int j = 0; j < taps; ++j)
        ref0[j] = decimated[j * tapStep];
    return true;
}

void GrainAlignment::scoresAt (const float* at, int count, float* scores) const noexcept
{
    if (mox::useAvx())
        align::scoresAvx (at, ref0, taps, tapStep, count, scores);
    else
        for (int i = 0; i < count; ++i)
            scores[i] = windowScore (at + i);
}

float GrainAlignment::windowScore (const float* b) const noexcept
{
    float x = 0.0f, y = 1.0e-12f;
    for (int j = 0; j < taps; ++j)
    {
        const float v = b[j * tapStep];
        x += ref0[j] * v;
        y += v * v;
    }
    return x / std::sqrt (y);
}

void GrainAlignment::choose() noexcept
{
    // The distance at lag k, moved in time by t: refAtSplice + k + (1 - rate) t. Of the peaks
    // that match nearly as well as the best, the one that comes nearest the distance wanted.
    auto lagOf = [this] (int q) { return k0 + (lags - 1 - q) * coarse; };
    float best = -1.0e30f;
    int bestQ = 0;
    for (int q = 0; q < lags; ++q)
        if (xy[q] > best)
        {
            best = xy[q];
            bestQ = q;
        }
    if (! (best > 0.0f))
        return;
    // Starts as far above the distance wanted as the least distance lies below it are taken as
    // they come: over many grains they average out. Nearer the least distance the start moves in
    // time, just into that band (onto the distance wanted where there is no room below it).
    const double band = std::max (0.0, plan.target - plan.floor);
    // how far the reach of lag k lies from the band, or -1 where it cannot start at all
    auto miss = [this, band] (double k) -> double
    {
        const double lo = std::max (refAtSplice + k + sweepLo, plan.floor);
        const double hi = refAtSplice + k + sweepHi;
        if (hi < plan.floor)
            return -1.0;
        return plan.target + band < lo ? lo - plan.target - band : plan.target - band > hi ? plan.target - band - hi : 0.0;
    };
    int centreQ = -1;
    double nearest = 1.0e30, nearestAt = 1.0e30;
    for (int q = 1; q + 1 < lags; ++q)
    {
        const float sc = xy[q];
        if (sc >= kNear * best && sc >= xy[q + 1] && sc >= xy[q - 1])
        {
            const double m = miss (lagOf (q));
            const double off = std::fabs (refAtSplice + lagOf (q) - plan.target);
            if (m >= 0.0 && (m < nearest || (m == nearest && off < nearestAt)))
            {
                nearest = m;
                nearestAt = off;
                centreQ = q;
            }
        }
    }
    if (centreQ < 0)
    {
        // no peak: the best lag, a slope at an end of the span
        if (miss (lagOf (bestQ)) < 0.0)
            return;
        centreQ = bestQ;
    }
    const int centre = lagOf (centreQ);
    float centreScore = xy[centreQ];

    // The fine pass's lags and the parabola's are around the centre: with AVX all of them at
    // once, else each as it is needed.
    const int fineLo = std::max (k0, centre - coarse), fineHi = std::min (k0 + span, centre + coarse);
    float fine[2 * kMaxCoarse + 1];
    const bool allAtOnce = mox::useAvx();
    if (allAtOnce)
        scoresAt (region + (span + k0 - fineHi), fineHi - fineLo + 1, fine);
    auto score = [&] (int k) { return allAtOnce ? fine[fineHi - k] : fineScore (k); };
    int bestK = centre;
    for (int k = std::max (k0, centre - coarse + 1); k <= std::min (k0 + span, centre + coarse - 1); ++k)
    {
        if (k == centre)
            continue;
        const float sc = score (k);
        if (sc > centreScore)
        {
            centreScore = sc;
            bestK = k;
        }
    }
    // between samples: the peak of a parabola through the best lag and its neighbours
    const bool inside = bestK > k0 && bestK < k0 + span;
    const double lag = (double) bestK + (inside ? peakOffset (score (bestK - 1), centreScore, score (bestK + 1)) : 0.0);

    // The move in time that brings the distance nearest the one wanted, and no nearer than the least.
    const double drift = 1.0 - (double) plan.refRate;
    const double at = refAtSplice + lag;
    int shift = 0;
    if (std::fabs (drift) > 1.0e-4 && (plan.earlier > 0 || plan.later > 0))
    {
        auto clampShift = [this] (double t) { return (int) std::clamp (t, (double) -plan.earlier, (double) plan.later); };
        if (at > plan.target + band)
            shift = clampShift (std::round ((plan.target + band - at) / drift));
        else if (at < plan.target - band)
            shift = clampShift (std::round ((plan.target - band - at) / drift));
        if (at + drift * shift < plan.floor)
            shift = clampShift (drift > 0.0 ? std::ceil ((plan.floor - at) / drift) : std::floor ((plan.floor - at) / drift));
    }
    if (at + drift * shift < plan.floor)
        return;
    found = true;
    resultLag = lag;
    resultShift = shift;
}

void GrainAlignment::step() noexcept
{
    if (! isRunning())
        return;
    const int n = chunks();
    if (stage == 0)
        prepareSums();
    else if (stage <= n)
        sumChunk (stage - 1);
    else
    {
        choose();
        stage = kDone;
        return;
    }
    ++stage;
}

double GrainAlignment::refine (const Line& line, int newest, double refPos, double lag) noexcept
{
    const int len = line.length;
    if (len <= 0 || line.left == nullptr || taps < 8)
        return lag;
    // lags lo to hi around the search's, their windows in region[hi - k ...], the reference
    // window in ref0, moved back where the line is not written yet
    const int k = (int) std::lround (lag);
    const int lo = k - coarse, hi = k + coarse;
    const double refBack = dsp::distanceBehind (newest, refPos, len);
    const double base0 = std::floor (refPos);
    const double refNow = refBack + (refPos - base0);
    const int moveBack = moveBackFor (refNow, lo);
    const double oldest = refNow + moveBack + (double) hi + window + 4.0;
    if (oldest < 0.0 || oldest >= (double) len)
        return lag;
    if (! copyWindows (line, (int) base0 - moveBack, lo, hi))
        return lag;
    float fine[2 * kMaxCoarse + 1];
    const int count = hi - lo + 1;
    scoresAt (region, count, fine);
    // fine[i] is lag hi - i; the best inside, so that the parabola has both neighbours
    int bestI = count / 2;
    for (int i = 1; i + 1 < count; ++i)
        if (fine[i] > fine[bestI])
            bestI = i;
    if (! (fine[bestI] > 0.0f))
        return lag;
    // fine[bestI + 1] is the lag below, fine[bestI - 1] the one above
    return (double) (hi - bestI) + peakOffset (fine[bestI + 1], fine[bestI], fine[bestI - 1]);
}
