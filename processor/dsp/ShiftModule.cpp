#include "processor/dsp/ShiftModule.h"

#include "engine/mox_simd.h"
#include "engine/mox_utils.h"
#include "processor/dsp/AlignSearch.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/GrainReadsAvx.h"
#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The cubic read needs samples up to two past its index, and the newest written sample is one
// behind the write position: a grain must start at least this many samples back.
constexpr float kReaderReach = 3.0f;
constexpr float kMinFadeMs = 1.0f;
constexpr float kMinGrainMs = 2.0f * kMinFadeMs;
// Crossfade of a shift-mode change and fade-in of the input after a reset.
constexpr float kTransitionMs = 10.0f;
// A transposing grain starts up to this much further back, where the line best matches what the
// grain it takes over from is reading, so the two do not beat against each other.
constexpr float kAlignSearchMs = 12.0f;
constexpr float kAlignWindowMs = 6.0f;
// The earliest peak of the match scoring at least this share of the best is taken.
constexpr float kAlignNear = 0.95f;
// Samples per line cleared after a reset for every sample processed.
constexpr int kClearPerSample = 8;

/** Raised cosine 0.5 - 0.5 cos (pi u) for u in [0, 1], from a table. */
struct FadeCurve
{
    static constexpr int kSize = 1024;
    float table[kSize + 2];

    FadeCurve()
    {
        for (int i = 0; i <= kSize + 1; ++i)
        {
            const double u = std::min (1.0, (double) i / kSize);
            table[i] = (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * u));
        }
    }

    float operator() (float u) const noexcept
    {
        const float x = u * (float) kSize;
        const int i = (int) x;
        const float f = x - (float) i;
        return table[i] + (table[i + 1] - table[i]) * f;
    }

    /** out[j] = curve at (float) (c0 + j) x inv, for j < n. */
    void ramp (int c0, float inv, float* out, int n) const noexcept
    {
        int j = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps (inv), size = _mm_set1_ps ((float) kSize);
        __m128i c = _mm_add_epi32 (_mm_set1_epi32 (c0), _mm_setr_epi32 (0, 1, 2, 3));
        for (; j + 4 <= n; j += 4)
        {
            const __m128 x = _mm_mul_ps (_mm_mul_ps (_mm_cvtepi32_ps (c), scale), size);
            const __m128i i = _mm_cvttps_epi32 (x);
            const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (i));
            alignas (16) int k[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (k), i);
            const __m128 a = _mm_setr_ps (table[k[0]], table[k[1]], table[k[2]], table[k[3]]);
            const __m128 b = _mm_setr_ps (table[k[0] + 1], table[k[1] + 1], table[k[2] + 1], table[k[3] + 1]);
            _mm_storeu_ps (out + j, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), f)));
            c = _mm_add_epi32 (c, _mm_set1_epi32 (4));
        }
#endif
        for (; j < n; ++j)
            out[j] = (*this) ((float) (c0 + j) * inv);
    }
};

const FadeCurve fadeCurve;

/** The feedback paths' denormal guard over a run: +-1e-8, alternating, from -1e-8 on. */
struct GuardPattern
{
    static constexpr int kSize = 1025;
    float v[kSize];

    GuardPattern()
    {
        for (int j = 0; j < kSize; ++j)
            v[j] = (j & 1) != 0 ? 1.0e-8f : -1.0e-8f;
    }
};

const GuardPattern guardPattern;

#if defined(__SSE2__)
/** Four Catmull-Rom reads of b at the indices idx[0..3] (each with its neighbours inside the
    buffer) and fractions t: DelayLineReader::interpolate's operations, one read per lane. */
inline __m128 interpolate4 (const float* b, const int* idx, __m128 t) noexcept
{
    __m128 ym1 = _mm_loadu_ps (b + idx[0] - 1);
    __m128 y0 = _mm_loadu_ps (b + idx[1] - 1);
    __m128 y1 = _mm_loadu_ps (b + idx[2] - 1);
    __m128 y2 = _mm_loadu_ps (b + idx[3] - 1);
    _MM_TRANSPOSE4_PS (ym1, y0, y1, y2);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym1));
    const __m128 c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym1)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
    __m128 v = _mm_add_ps (_mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, y0), c1), c3), _mm_mul_ps (c3, t));
    v = _mm_add_ps (_mm_mul_ps (v, t), c1);
    return _mm_add_ps (_mm_mul_ps (v, t), y0);
}

/** The left and right OnePoleFilter of a channel pair in lanes 0 and 1: step()'s operations on
    both at once. */
struct OnePolePair
{
    __m128 b0, b1, a1, x1, y1, guard;

    OnePolePair (const OnePoleFilter& l, const OnePoleFilter& r) noexcept
        : b0 (_mm_setr_ps (l.b0, r.b0, 0.0f, 0.0f)),
          b1 (_mm_setr_ps (l.b1, r.b1, 0.0f, 0.0f)),
          a1 (_mm_setr_ps (l.a1, r.a1, 0.0f, 0.0f)),
          x1 (_mm_setr_ps (l.x1, r.x1, 0.0f, 0.0f)),
          y1 (_mm_setr_ps (l.y1, r.y1, 0.0f, 0.0f)),
          guard (_mm_setr_ps (l.guard, r.guard, 0.0f, 0.0f))
    {
    }

    __m128 step (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1)), _mm_mul_ps (a1, y1));
        x1 = x;
        guard = _mm_xor_ps (guard, _mm_set1_ps (-0.0f));
        y1 = _mm_add_ps (y, guard);
        return y;
    }

    void storeTo (OnePoleFilter& l, OnePoleFilter& r) const noexcept
    {
        alignas (16) float v[3][4];
        _mm_store_ps (v[0], x1);
        _mm_store_ps (v[1], y1);
        _mm_store_ps (v[2], guard);
        l.x1 = v[0][0];
        r.x1 = v[0][1];
        l.y1 = v[1][0];
        r.y1 = v[1][1];
        l.guard = v[2][0];
        r.guard = v[2][1];
    }
};
#endif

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
/** Catmull-Rom read of L and R at a position (wrapped into the line), where the samples in the
    stale range count as zero. */
template <typename Position>
inline void readMasked (const float* L, const float* R, int length, Position position, const StaleRange& s, float& l,
                        float& r) noexcept
{
    if (! (position >= (Position) 0 && position < (Position) length))
    {
        position = std::isfinite (position) ? std::fmod (position, (Position) length) : (Position) 0;
        if (position < (Position) 0)
            position += (Position) length;
    }
    int i = (int) position;
    const float t = (float) (position - (Position) i);
    if (i >= length)
        i -= length;
    const int im1 = i > 0 ? i - 1 : length - 1;
    const int i1 = i + 1 < length ? i + 1 : i + 1 - length;
    const int i2 = i + 2 < length ? i + 2 : i + 2 - length;
    auto at = [&s] (const float* b, int k) { return s.contains (k) ? 0.0f : b[k]; };
    l = DelayLineReader::interpolate (at (L, im1), at (L, i), at (L, i1), at (L, i2), t);
    r = DelayLineReader::interpolate (at (R, im1), at (R, i), at (R, i1), at (R, i2), t);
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

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void GrainReader::next (float m, float& outL, float& outR) noexcept
{
    float l = 0.0f, r = 0.0f;
    const int i0 = (int) pos;
    if (stale != nullptr && stale->any() && length > 0 && left != nullptr)
        readMasked (left, right, length, pos, *stale, l, r);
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
            gain = fadeCurve ((float) c * invFadeIn);
            if (c >= fadeInSamples)
                state = c >= totalSamples - fadeOutSamples ? 3 : 2;
            break;
        case 2:
            gain = 1.0f;
            if (c >= totalSamples - fadeOutSamples)
                state = 3;
            break;
        case 3:
            gain = 1.0f - fadeCurve ((float) (c - (totalSamples - fadeOutSamples)) * invFadeOut);
            if (c >= totalSamples)
            {
                gain = 0.0f;
                state = 0;
            }
            break;
        case 4:
            gain = releaseGain * (1.0f - fadeCurve ((float) c * invRelease));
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

    outL = gain * l;
    outR = gain * r;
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

void GrainReader::addRun (const float* m, int mStride, float* accL, float* accR, int n) noexcept
{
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
    const int step = (std::fabs (modDepth) > 4.0e-5f || baseRate > 1.0f) ? 2 : 1;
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
        if (stale != nullptr && p0 - 1 < stale->hi)
            k = 0; // old samples that read as zero
    }
    else
        k = 0;
    return std::max (0, k);
}

//==============================================================================
ShiftModule::ShiftModule()
{
    setIO (6, 2);
    wantsBeginBlock = true;
    wantsSampleRate = true;
    seedRandom();
}

ShiftModule::~ShiftModule() { freeLines(); }

void ShiftModule::seedRandom() noexcept
{
    // One generator per module, seeded from its place in the graph: the same grain sequence on
    // every run, a different one in every voice.
    uint32_t x = 0x9e3779b9u ^ ((uint32_t) getChainId() * 0x85ebca6bu) ^ ((uint32_t) getModuleId() * 0xc2b2ae35u);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    randomState = x != 0 ? x : 0x9e3779b9u;
}

float ShiftModule::nextRandom() noexcept
{
    // xorshift32; the top 24 bits give a uniform value in [0, 1).
    uint32_t x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

void ShiftModule::freeLines() noexcept
{
    mox::alignedFree (dryLeft);
    mox::alignedFree (dryRight);
    mox::alignedFree (echoLeft);
    mox::alignedFree (echoRight);
    dryLeft = dryRight = echoLeft = echoRight = nullptr;
}

int ShiftModule::lineLengthFor (float sr) const noexcept
{
    // Lines beyond 2^28 samples are refused like a failed allocation.
    const double len = (double) sr * (double) maxDelayMs * 0.001;
    return len > 0.0 && len < 268435456.0 ? (int) len : 0;
}

void ShiftModule::allocateLines (float sr)
{
    freeLines();
    lineLength = 0;
    const int len = lineLengthFor (sr);
    if (len > 0)
    {
        const size_t bytes = sizeof (float) * (size_t) len;
        dryLeft = static_cast<float*> (mox::alignedAlloc (bytes));
        dryRight = static_cast<float*> (mox::alignedAlloc (bytes));
        echoLeft = static_cast<float*> (mox::alignedAlloc (bytes));
        echoRight = static_cast<float*> (mox::alignedAlloc (bytes));
        if (dryLeft != nullptr && dryRight != nullptr && echoLeft != nullptr && echoRight != nullptr)
        {
            std::memset (dryLeft, 0, bytes);
            std::memset (dryRight, 0, bytes);
            std::memset (echoLeft, 0, bytes);
            std::memset (echoRight, 0, bytes);
            lineLength = len;
        }
        else
            freeLines();
    }
    dirtyEnd = 0;
    staleTop = 0;
    stale = {};
    writePos = 0.0f;
    for (auto* g : { &grainA, &grainB, &tailA, &tailB })
        g->bind (lineLength, dryLeft, dryRight, &stale);
}

void ShiftModule::configure (const int* args)
{
    if (args != nullptr && args[0] == 0)
        maxDelayMs = (float) args[1];
}

void ShiftModule::restartGrains() noexcept
{
    for (auto* g : { &grainA, &grainB, &tailA, &tailB })
        g->stop();
    leader = nullptr;
    // The first grain starts at the next sample, from the delay and pitch read there.
    pendingStart = true;
    fromMode = shiftMode;
    pendingMode = -1;
    transitionPos = transitionSamples;
    inputFadePos = 0;
}

void ShiftModule::setSampleRate (float sr)
{
    if (! (sr > 0.0f))
        return;
    sampleRate = sr;

    const float fc = std::fmin (sr / 2.1f, 21000.0f);
    const float w = dsp::kTwoPi * fc;
    const float twoPiSr = dsp::kTwoPi * sr;
    for (auto* f : { &lowpassL, &lowpassR })
    {
        f->b0 = f->b1 = w / (w + twoPiSr);
        f->a1 = (twoPiSr - w) / (w + twoPiSr);
        f->clear();
    }
    const float fourtyHz = 251.32742f; // 2 pi x 40
    for (auto* f : { &highpassL, &highpassR })
    {
        f->b0 = twoPiSr / (twoPiSr + fourtyHz);
        f->b1 = -f->b0;
        f->a1 = (twoPiSr - fourtyHz) / (twoPiSr + fourtyHz);
        f->clear();
    }

    if (maxDelayMs > 0.0f && lineLength != lineLengthFor (sr))
        allocateLines (sr);

    for (auto* g : { &grainA, &grainB, &tailA, &tailB })
        g->setSampleRate (sr);
    transitionSamples = std::max (1, (int) (sr * 0.001f * kTransitionMs));
    invTransition = 1.0f / (float) transitionSamples;
    seedRandom();
    restartGrains();
}

void ShiftModule::reset()
{
    lowpassL.clear();
    lowpassR.clear();
    highpassL.clear();
    highpassR.clear();
    // What was written since the last clearing, and what is left of an unfinished one, reads as
    // zero from now on; process() clears it a part per block.
    if (lineLength > 0)
        staleTop = std::max (staleTop, std::min (dirtyEnd, lineLength));
    dirtyEnd = 0;
    writePos = 0.0f;
    stale = { 0, staleTop };
    seedRandom();
    restartGrains();
}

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

void ShiftModule::clearSome (int n) noexcept
{
    const int w = (int) writePos;
    if (staleTop > w)
    {
        const int lo = std::max (w, staleTop - kClearPerSample * std::max (n, 1));
        const size_t bytes = sizeof (float) * (size_t) (staleTop - lo);
        for (float* line : { dryLeft, dryRight, echoLeft, echoRight })
            std::memset (line + lo, 0, bytes);
        staleTop = lo;
    }
    if (staleTop <= w)
        staleTop = 0;
    stale = { w, staleTop };
}

void ShiftModule::readEcho (float position, float& l, float& r) const noexcept
{
    if (stale.any())
        readMasked (echoLeft, echoRight, lineLength, position, stale, l, r);
    else
        echoReader.readStereoWrapped (position, &l, &r);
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

void ShiftModule::changeMode (int mode) noexcept
{
    // The playing grains fade out in the old mode while the new one fades in.
    const GrainReader* ref = leader;
    tailA = grainA;
    tailB = grainB;
    tailA.release (transitionSamples);
    tailB.release (transitionSamples);
    grainA.stop();
    grainB.stop();
    fromMode = shiftMode;
    shiftMode = mode;
    transitionPos = 0;
    fromDelayMs = delayMs;
    if ((fromMode == 2) != (shiftMode == 2) && lineLength > 0)
    {
        // The input switches between the direct and the latency-delayed signal: fade the dry
        // line out before the seam and the input in after it, so no grain reads a step.
        // Only samples no grain has reached yet are faded.
        int n = std::min (transitionSamples, lineLength);
        for (const auto* g : { &tailA, &tailB })
            if (! g->isIdle())
            {
                double back = (double) (int) writePos - g->getPos();
                if (back < 0.0)
                    back += lineLength;
                n = std::min (n, (int) back - 4);
            }
        // the fade spans the samples it has, so it ends at full gain where the untouched line begins
        int i = (int) writePos;
        const float invSpan = n > 0 ? 1.0f / (float) n : 0.0f;
        for (int k = 1; k <= n; ++k)
        {
            if (--i < 0)
                i += lineLength;
            const float g = fadeCurve ((float) (k - 1) * invSpan);
            dryLeft[i] *= g;
            dryRight[i] *= g;
        }
        inputFadePos = 0;
    }
    if (shiftMode == 1)
    {
        lowpassL.clear();
        lowpassR.clear();
        highpassL.clear();
        highpassR.clear();
    }
    pendingStart = false;
    startGrain (grainA, ref == &grainA ? &tailA : ref == &grainB ? &tailB : nullptr, transitionSamples);
}

namespace
{
struct ModeOut
{
    float outL, outR, dryL, dryR, echoL, echoR;
};
} // namespace

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void ShiftModule::mixSample (float xL, float xR, float feedback, float aL, float aR, float tL, float tR, float& yL,
                                    float& yR, int w) noexcept
{
    const float pos = dsp::wrapBelowZero (writePos - sampleRate * 0.001f * delayMs, (float) lineLength);
    float dL, dR;
    readEcho (pos, dL, dR);
    // Denormal guard of the feedback paths; alternating, so it builds up no offset.
    guard = -guard;
    dL += guard;
    dR += guard;

    // One mode's share: weight wt on the input and the echo read (dL, dR), gL/gR its grains.
    auto part = [&] (int mode, float wt, float gL, float gR, float dL, float dR) noexcept
    {
        ModeOut o;
        switch (mode)
        {
            case 1:
            {
                o.outL = gL + wt * dL;
                o.outR = gR + wt * dR;
                float sL = o.outL * feedback + wt * xL;
                float sR = o.outR * feedback + wt * xR;
                if (pitchCents >= 1.0f)
                {
                    sL = lowpassL.step (sL);
                    sR = lowpassR.step (sR);
                }
                else if (pitchCents <= -1.0f)
                {
                    sL = highpassL.step (sL);
                    sR = highpassR.step (sR);
                }
                o.dryL = sL;
                o.dryR = sR;
                o.echoL = o.echoR = 0.0f;
                break;
            }
            case 2:
                o.outL = wt * dL;
                o.outR = wt * dR;
                o.dryL = wt * xL;
                o.dryR = wt * xR;
                o.echoL = o.outL * feedback + gL;
                o.echoR = o.outR * feedback + gR;
                break;
            default:
                o.outL = gL + wt * dL;
                o.outR = gR + wt * dR;
                o.dryL = wt * xL;
                o.dryR = wt * xR;
                o.echoL = o.outL * feedback;
                o.echoR = o.outR * feedback;
                break;
        }
        return o;
    };

    ModeOut o;
    if (transitionPos >= transitionSamples)
        o = part (shiftMode, 1.0f, aL, aR, dL, dR);
    else
    {
        // Shift-mode crossfade: the old mode with the fading grains (tL, tR), the new one with the new grain.
        const float g = fadeCurve ((float) ++transitionPos * invTransition);
        // the old mode reads the echo line at the delay it had
        float oL = dL, oR = dR;
        if (fromDelayMs != delayMs)
        {
            readEcho (dsp::wrapBelowZero (writePos - sampleRate * 0.001f * fromDelayMs, (float) lineLength), oL, oR);
            oL += guard;
            oR += guard;
        }
        const ModeOut a = part (fromMode, 1.0f - g, tL, tR, oL, oR);
        const ModeOut b = part (shiftMode, g, aL, aR, dL, dR);
        o = { a.outL + b.outL, a.outR + b.outR, a.dryL + b.dryL, a.dryR + b.dryR, a.echoL + b.echoL, a.echoR + b.echoR };
        if (transitionPos >= transitionSamples && pendingMode >= 0)
        {
            const int next = pendingMode;
            pendingMode = -1;
            if (next != shiftMode)
                changeMode (next);
        }
    }

    dryLeft[w] = o.dryL;
    dryRight[w] = o.dryR;
    echoLeft[w] = o.echoL;
    echoRight[w] = o.echoR;
    if (stale.any())
        stale.lo = w + 1; // written now
    yL = o.outL;
    yR = o.outR;
}

template <typename Each>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline int ShiftModule::readEchoGroups (int n, Each&& each) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    if (mox::useAvx())
    {
        // eight at a time first: the reads go before the groups' mixing, as none takes a sample
        // the run writes before it
        const grainavx::EchoReads reads { echoLeft, echoRight, runPos, runDL, runDR, writePos, sampleRate * 0.001f, lineLength, staleTop };
        j = grainavx::readEcho (reads, n);
        for (int g = 0; g < j; g += 4)
            each (g);
    }
    // readEchoFrom four samples at a time, while all four can be read directly
    const float len = (float) lineLength;
    const __m128 zero = _mm_setzero_ps(), vlen = _mm_set1_ps (len), minusLen = _mm_set1_ps (-len);
    const __m128 samplesPerMs = _mm_set1_ps (sampleRate * 0.001f);
    const float from = (float) j;
    __m128 at = _mm_add_ps (_mm_set1_ps (writePos), _mm_setr_ps (from, from + 1.0f, from + 2.0f, from + 3.0f));
    __m128i jv = _mm_add_epi32 (_mm_set1_epi32 (j), _mm_setr_epi32 (0, 1, 2, 3));
    const __m128i w0 = _mm_set1_epi32 ((int) writePos), length = _mm_set1_epi32 (lineLength);
    const __m128i one = _mm_set1_epi32 (1), three = _mm_set1_epi32 (3), four = _mm_set1_epi32 (4);
    const __m128i last = _mm_set1_epi32 (lineLength - 3);
    const __m128i staleEnd = _mm_set1_epi32 (staleTop);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 x = _mm_sub_ps (at, _mm_mul_ps (samplesPerMs, _mm_loadu_ps (runPos + j)));
        const __m128 below = _mm_cmplt_ps (x, zero);
        const __m128 p = _mm_or_ps (_mm_and_ps (below, _mm_add_ps (x, vlen)), _mm_andnot_ps (below, x));
        const __m128 inside = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (p, zero), _mm_cmplt_ps (p, vlen)), _mm_cmpgt_ps (x, minusLen));
        if (_mm_movemask_ps (inside) != 15)
            break;
        const __m128i i = _mm_cvttps_epi32 (p);
        __m128i back = _mm_sub_epi32 (_mm_add_epi32 (w0, jv), i);
        back = _mm_add_epi32 (back, _mm_and_si128 (_mm_cmplt_epi32 (back, _mm_setzero_si128()), length));
        // taken before it is written: j > 0 and back < j + 3; or too near the line's ends
        const __m128i written = _mm_and_si128 (_mm_cmpgt_epi32 (jv, _mm_setzero_si128()), _mm_cmplt_epi32 (back, _mm_add_epi32 (jv, three)));
        const __m128i nearEnd = _mm_or_si128 (_mm_cmplt_epi32 (i, one), _mm_cmpgt_epi32 (i, last));
        // old samples that read as zero after a reset: i + 2 >= w0 + j and i - 1 < staleTop
        const __m128i old = _mm_and_si128 (_mm_cmpgt_epi32 (_mm_add_epi32 (i, three), _mm_add_epi32 (w0, jv)),
                                           _mm_cmplt_epi32 (_mm_sub_epi32 (i, one), staleEnd));
        if (_mm_movemask_epi8 (_mm_or_si128 (_mm_or_si128 (written, nearEnd), old)) != 0)
            break;
        alignas (16) int idx[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx), i);
        const __m128 t = _mm_sub_ps (p, _mm_cvtepi32_ps (i));
        _mm_storeu_ps (runDL + j, interpolate4 (echoLeft, idx, t));
        _mm_storeu_ps (runDR + j, interpolate4 (echoRight, idx, t));
        each (j);
        at = _mm_add_ps (at, _mm_set1_ps (4.0f));
        jv = _mm_add_epi32 (jv, four);
    }
#else
    (void) n;
    (void) each;
#endif
    return j;
}

int ShiftModule::readEchoFrom (int j, int n) noexcept
{
    // A read at index i takes i - 1 .. i + 2, and each sample of the run writes its index after
    // its read: the reads can go first as long as none takes an index written before it.
    const int w0 = (int) writePos;
    const float len = (float) lineLength;
    const float samplesPerMs = sampleRate * 0.001f;
    int read = n;
    for (; j < n; ++j)
    {
        const float p = dsp::wrapBelowZero (writePos + (float) j - samplesPerMs * runPos[j], len);
        runPos[j] = p;
        if (read < n)
            continue;
        if (! (p >= 0.0f && p < len))
        {
            read = j;
            continue;
        }
        const int i = (int) p;
        int back = w0 + j - i;
        if (back < 0)
            back += lineLength;
        if ((j > 0 && back < j + 3) || (i + 2 >= w0 + j && i - 1 < staleTop))
        {
            // taken before it is written, or old samples that read as zero
            read = j;
            continue;
        }
        echoReader.readStereoWrapped (p, runDL + j, runDR + j);
    }
    return read;
}

template <int Mode>
void ShiftModule::mixRun (int n, float* outL, float* outR) noexcept
{
    // mixSample for one mode at weight one, sample by sample in the same operations
    static_assert (kMaxRun < GuardPattern::kSize, "guard pattern too short");
    const int w0 = (int) writePos;
    const float* gd = guard > 0.0f ? guardPattern.v : guardPattern.v + 1;
    if (n & 1)
        guard = -guard;

    if (Mode == 1)
    {
        // The filters' feedback makes this one sample after another: the echo reads of the
        // next four go alongside. The filters run on copies that stay in registers.
        OnePoleFilter lpL = lowpassL, lpR = lowpassR, hpL = highpassL, hpR = highpassR;
        auto mixOne = [this, gd, w0, outL, outR, &lpL, &lpR, &hpL, &hpR] (int j, float dL, float dR) noexcept
        {
            dL += gd[j];
            dR += gd[j];
            const float oL = runL[j] + dL;
            const float oR = runR[j] + dR;
            float sL = oL * runFb[j] + runXL[j];
            float sR = oR * runFb[j] + runXR[j];
            if (runPitch[j] >= 1.0f)
            {
                sL = lpL.step (sL);
                sR = lpR.step (sR);
            }
            else if (runPitch[j] <= -1.0f)
            {
                sL = hpL.step (sL);
                sR = hpR.step (sR);
            }
            dryLeft[w0 + j] = sL;
            dryRight[w0 + j] = sR;
            echoLeft[w0 + j] = 0.0f;
            echoRight[w0 + j] = 0.0f;
            outL[j] = oL;
            outR[j] = oR;
        };
#if defined(__SSE2__)
        // mixOne's operations for four samples at a time, the two channels' filters side by side
        OnePolePair lp (lpL, lpR), hp (hpL, hpR);
        int j = readEchoGroups (n, [this, gd, w0, outL, outR, &lp, &hp] (int g) noexcept
                                {
                                    const __m128 gj = _mm_loadu_ps (gd + g), fb = _mm_loadu_ps (runFb + g);
                                    const __m128 oL = _mm_add_ps (_mm_loadu_ps (runL + g), _mm_add_ps (_mm_loadu_ps (runDL + g), gj));
                                    const __m128 oR = _mm_add_ps (_mm_loadu_ps (runR + g), _mm_add_ps (_mm_loadu_ps (runDR + g), gj));
                                    _mm_storeu_ps (outL + g, oL);
                                    _mm_storeu_ps (outR + g, oR);
                                    const __m128 sL = _mm_add_ps (_mm_mul_ps (oL, fb), _mm_loadu_ps (runXL + g));
                                    const __m128 sR = _mm_add_ps (_mm_mul_ps (oR, fb), _mm_loadu_ps (runXR + g));
                                    // (l, r) of each sample in lanes 0 and 1
                                    const __m128 lo = _mm_unpacklo_ps (sL, sR), hi = _mm_unpackhi_ps (sL, sR);
                                    __m128 s[4] = { lo, _mm_movehl_ps (lo, lo), hi, _mm_movehl_ps (hi, hi) };
                                    for (int k = 0; k < 4; ++k)
                                    {
                                        const float pitch = runPitch[g + k];
                                        if (pitch >= 1.0f)
                                            s[k] = lp.step (s[k]);
                                        else if (pitch <= -1.0f)
                                            s[k] = hp.step (s[k]);
                                    }
                                    const __m128 a = _mm_movelh_ps (s[0], s[1]), b = _mm_movelh_ps (s[2], s[3]);
                                    _mm_storeu_ps (dryLeft + w0 + g, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
                                    _mm_storeu_ps (dryRight + w0 + g, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
                                    _mm_storeu_ps (echoLeft + w0 + g, _mm_setzero_ps());
                                    _mm_storeu_ps (echoRight + w0 + g, _mm_setzero_ps());
                                });
        lp.storeTo (lpL, lpR);
        hp.storeTo (hpL, hpR);
#else
        int j = readEchoGroups (n, [&mixOne, this] (int g) noexcept
                                {
                                    for (int k = g; k < g + 4; ++k)
                                        mixOne (k, runDL[k], runDR[k]);
                                });
#endif
        const int read = readEchoFrom (j, n);
        for (; j < n; ++j)
        {
            float dL, dR;
            if (j < read)
            {
                dL = runDL[j];
                dR = runDR[j];
            }
            else
            {
                stale.lo = w0 + j;
                readEcho (runPos[j], dL, dR);
            }
            mixOne (j, dL, dR);
        }
        lowpassL = lpL;
        lowpassR = lpR;
        highpassL = hpL;
        highpassR = hpR;
        return;
    }

    const int read = readEchoFrom (readEchoGroups (n, [] (int) noexcept {}), n);

    auto mix = [] (float aL, float aR, float dL, float dR, float xL, float xR, float fb, float* yL, float* yR,
                   float* dryL, float* dryR, float* echoL, float* echoR) noexcept
    {
        if (Mode == 2)
        {
            *yL = dL;
            *yR = dR;
            *echoL = dL * fb + aL;
            *echoR = dR * fb + aR;
        }
        else
        {
            const float oL = aL + dL, oR = aR + dR;
            *yL = oL;
            *yR = oR;
            *echoL = oL * fb;
            *echoR = oR * fb;
        }
        *dryL = xL;
        *dryR = xR;
    };
    {
        // the reads taken beforehand: nothing here reads the lines
        float* __restrict yL = outL;
        float* __restrict yR = outR;
        float* __restrict dryL = dryLeft + w0;
        float* __restrict dryR = dryRight + w0;
        float* __restrict echoL = echoLeft + w0;
        float* __restrict echoR = echoRight + w0;
        const float* __restrict aL = runL;
        const float* __restrict aR = runR;
        const float* __restrict dL = runDL;
        const float* __restrict dR = runDR;
        const float* __restrict xL = runXL;
        const float* __restrict xR = runXR;
        const float* __restrict fb = runFb;
        const float* __restrict g = gd;
        // mix()'s operations, eight or four samples at a time
        int j = 0;
#if defined(__SSE2__)
        if (mox::useAvx())
            j = grainavx::mixEcho (Mode == 2, { yL, yR, echoL, echoR, aL, aR, dL, dR, fb, g }, read);
        for (; j + 4 <= read; j += 4)
        {
            const __m128 gj = _mm_loadu_ps (g + j), fj = _mm_loadu_ps (fb + j);
            const __m128 l = _mm_add_ps (_mm_loadu_ps (dL + j), gj);
            const __m128 r = _mm_add_ps (_mm_loadu_ps (dR + j), gj);
            if (Mode == 2)
            {
                _mm_storeu_ps (yL + j, l);
                _mm_storeu_ps (yR + j, r);
                _mm_storeu_ps (echoL + j, _mm_add_ps (_mm_mul_ps (l, fj), _mm_loadu_ps (aL + j)));
                _mm_storeu_ps (echoR + j, _mm_add_ps (_mm_mul_ps (r, fj), _mm_loadu_ps (aR + j)));
            }
            else
            {
                const __m128 oL = _mm_add_ps (_mm_loadu_ps (aL + j), l);
                const __m128 oR = _mm_add_ps (_mm_loadu_ps (aR + j), r);
                _mm_storeu_ps (yL + j, oL);
                _mm_storeu_ps (yR + j, oR);
                _mm_storeu_ps (echoL + j, _mm_mul_ps (oL, fj));
                _mm_storeu_ps (echoR + j, _mm_mul_ps (oR, fj));
            }
        }
#endif
        for (; j < read; ++j)
        {
            const float l = dL[j] + g[j];
            const float r = dR[j] + g[j];
            if (Mode == 2)
            {
                yL[j] = l;
                yR[j] = r;
                echoL[j] = l * fb[j] + aL[j];
                echoR[j] = r * fb[j] + aR[j];
            }
            else
            {
                const float oL = aL[j] + l, oR = aR[j] + r;
                yL[j] = oL;
                yR[j] = oR;
                echoL[j] = oL * fb[j];
                echoR[j] = oR * fb[j];
            }
        }
        std::copy (xL, xL + read, dryL);
        std::copy (xR, xR + read, dryR);
    }
    for (int j = read; j < n; ++j)
    {
        float dL, dR;
        stale.lo = w0 + j;
        readEcho (runPos[j], dL, dR);
        const int w = w0 + j;
        mix (runL[j], runR[j], dL + gd[j], dR + gd[j], runXL[j], runXR[j], runFb[j], outL + j, outR + j, dryLeft + w,
             dryRight + w, echoLeft + w, echoRight + w);
    }
}

void ShiftModule::processSample (float xL, float xR, float m, float feedback, float& yL, float& yR, int w) noexcept
{
    float aL = 0.0f, aR = 0.0f;
    if (! grainA.isIdle())
    {
        float l, r;
        grainA.next (m, l, r);
        aL += l;
        aR += r;
    }
    if (! grainB.isIdle())
    {
        float l, r;
        grainB.next (m, l, r);
        aL += l;
        aR += r;
    }
    float tL = 0.0f, tR = 0.0f;
    if (transitionPos < transitionSamples)
        for (auto* g : { &tailA, &tailB })
            if (! g->isIdle())
            {
                float l, r;
                g->next (m, l, r);
                tL += l;
                tR += r;
            }
    mixSample (xL, xR, feedback, aL, aR, tL, tR, yL, yR, w);
}

bool ShiftModule::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case ProductEventType::SetShiftMode:
            if (e.intValue >= 0 && e.intValue <= 2)
            {
                if (transitionPos < transitionSamples)
                {
                    // a change during a crossfade waits for its end
                    pendingMode = e.intValue != shiftMode ? e.intValue : -1;
                    return true;
                }
                if (e.intValue != shiftMode)
                    changeMode (e.intValue);
            }
            return true;
        case ProductEventType::SetGrainSize: grainSize = e.floatValue; return true;
        case ProductEventType::SetGrainRange: grainRange = e.floatValue; return true;
        case ProductEventType::SetGrainShape: grainShape = e.floatValue; return true;
        case ProductEventType::SetPitchModOn: pitchModOn = e.intValue > 0; return true;
        case ProductEventType::SetPitchModDepth: pitchModDepth = e.floatValue; return true;
        default: return false;
    }
}

bool ShiftModule::prepare()
{
    for (int i = 0; i < 6; ++i)
        stride[i] = dsp::strideOf (inputs[i]);
    echoReader.init (lineLength, echoLeft, echoRight);

    silent = lineLength <= 0;
    for (int j = 0; j < 2; ++j)
    {
        if (silent)
            outputs[j].markZero();
        else
        {
            outputs[j].markStream();
            if (dsp::anyLive (inputs))
                outputs[j].markLive();
        }
    }
    return true;
}

void ShiftModule::process (int n) noexcept
{
    if (silent)
    {
        // No lines: nothing to read or write.
        out[0] += 1;
        out[1] += 1;
        return;
    }

    const float* inL = in[0];
    const float* inR = in[1];
    const float* delay = in[2];
    const float* pitch = in[3];
    const float* fb = in[4];
    const float* mod = in[5];
    float* outL = out[0];
    float* outR = out[1];
    const float len = (float) lineLength;
    const float startPos = writePos;
    if (staleTop > 0)
        clearSome (n);

    // One sample of the inputs; the cursors move on. After a reset the input fades in, so the
    // line starts from silence without a step.
    auto nextInputs = [&] (float& xL, float& xR, float& feedback) noexcept
    {
        feedback = *fb;
        delayMs = *delay;
        pitchCents = *pitch;
        xL = *inL;
        xR = *inR;
        inL += stride[0];
        inR += stride[1];
        delay += stride[2];
        pitch += stride[3];
        fb += stride[4];
        mod += stride[5];
        if (inputFadePos < transitionSamples)
        {
            const float g = fadeCurve ((float) ++inputFadePos * invTransition);
            xL *= g;
            xR *= g;
        }
    };

    // A run's inputs into the run arrays (the delays into runPos); the cursors move on.
    auto takeRunInputs = [&] (int count) noexcept
    {
        auto take = [count] (const float*& p, int s, float* dst) noexcept
        {
            if (s == 0)
                std::fill (dst, dst + count, *p);
            else
            {
                std::copy (p, p + count, dst);
                p += count;
            }
        };
        take (inL, stride[0], runXL);
        take (inR, stride[1], runXR);
        take (delay, stride[2], runPos);
        take (pitch, stride[3], runPitch);
        take (fb, stride[4], runFb);
        mod += stride[5] * count;
        delayMs = runPos[count - 1];
        pitchCents = runPitch[count - 1];
        if (inputFadePos < transitionSamples)
        {
            const int fade = std::min (count, transitionSamples - inputFadePos);
            for (int j = 0; j < fade; ++j)
            {
                const float g = fadeCurve ((float) ++inputFadePos * invTransition);
                runXL[j] *= g;
                runXR[j] *= g;
            }
        }
    };

    int i = 0;
    while (i < n)
    {
        // A run: the grains read a stretch of samples in one go, then the rest follows sample by
        // sample. It ends where the leading grain starts its successor or a crossfade ends (which
        // may start the next one); the reads stay clear of what the run writes.
        int run = 0;
        const bool fading = transitionPos < transitionSamples;
        if (! pendingStart)
        {
            const int w0 = (int) writePos;
            // the run writes the lines from w0 on without wrapping
            run = std::min (std::min (n - i, kMaxRun), lineLength - w0);
            run = grainA.runLimit (w0, run);
            run = grainB.runLimit (w0, run);
            if (fading)
            {
                run = std::min (run, transitionSamples - transitionPos);
                run = tailA.runLimit (w0, run);
                run = tailB.runLimit (w0, run);
            }
            if (leader != nullptr)
            {
                const int toFade = leader->samplesToFadeOut();
                if (toFade >= 0)
                    run = std::min (run, toFade);
            }
        }
        if (run >= 2)
        {
            std::fill (runL, runL + run, 0.0f);
            std::fill (runR, runR + run, 0.0f);
            if (! grainA.isIdle())
                grainA.addRun (mod, stride[5], runL, runR, run);
            if (! grainB.isIdle())
                grainB.addRun (mod, stride[5], runL, runR, run);
            if (fading)
            {
                std::fill (tailL, tailL + run, 0.0f);
                std::fill (tailR, tailR + run, 0.0f);
                if (! tailA.isIdle())
                    tailA.addRun (mod, stride[5], tailL, tailR, run);
                if (! tailB.isIdle())
                    tailB.addRun (mod, stride[5], tailL, tailR, run);
            }
            if (fading)
            {
                // sample by sample: the crossfade of two modes
                for (int j = 0; j < run; ++j)
                {
                    const int w = (int) writePos;
                    float xL, xR, feedback;
                    nextInputs (xL, xR, feedback);
                    mixSample (xL, xR, feedback, runL[j], runR[j], tailL[j], tailR[j], outL[i + j], outR[i + j], w);
                    if (j + 1 < run)
                        writePos += 1.0f;
                }
            }
            else
            {
                takeRunInputs (run);
                if (shiftMode == 1)
                    mixRun<1> (run, outL + i, outR + i);
                else if (shiftMode == 2)
                    mixRun<2> (run, outL + i, outR + i);
                else
                    mixRun<0> (run, outL + i, outR + i);
                writePos += (float) (run - 1);
            }
            if (stale.any())
                stale.lo = (int) writePos + 1; // the run's samples are written
            i += run;
            // the run's last sample: a successor starts before the write position moves on
            if (leader != nullptr && leader->reachedFadeOut())
            {
                GrainReader& other = leader == &grainA ? grainB : grainA;
                if (other.isIdle())
                    startGrain (other, leader, leader->getFadeOutSamples());
            }
            writePos += 1.0f;
            if (writePos >= len)
                writePos -= len;
            continue;
        }

        const int w = (int) writePos;
        const float m = *mod;
        float xL, xR, feedback;
        nextInputs (xL, xR, feedback);

        float yL, yR;
        processSample (xL, xR, m, feedback, yL, yR, w);

        // Scheduling: a grain starts when the one before begins its fade-out, with a fade-in as
        // long as that fade-out.
        if (pendingStart)
        {
            pendingStart = false;
            startGrain (grainA, nullptr, 0);
        }
        else if (leader != nullptr && leader->reachedFadeOut())
        {
            GrainReader& other = leader == &grainA ? grainB : grainA;
            if (other.isIdle())
                startGrain (other, leader, leader->getFadeOutSamples());
        }

        outL[i] = yL;
        outR[i] = yR;

        writePos += 1.0f;
        if (writePos >= len)
            writePos -= len;
        ++i;
    }

    in[0] = inL;
    in[1] = inR;
    in[2] = delay;
    in[3] = pitch;
    in[4] = fb;
    in[5] = mod;
    out[0] = outL + n;
    out[1] = outR + n;

    // what is left of the old samples lies above the write position
    if (staleTop > 0 && (int) writePos >= staleTop)
    {
        staleTop = 0;
        stale = {};
    }

    // samples are written from index 0 after a clear; once the write position wraps, everywhere
    if (writePos < startPos + (float) n)
        dirtyEnd = lineLength;
    else
        dirtyEnd = std::max (dirtyEnd, (int) writePos);
}
