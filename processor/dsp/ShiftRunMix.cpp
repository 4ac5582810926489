// The pitch shifter's echo reads and mixing over a run of samples in one mode, no crossfade.

#include "processor/dsp/ShiftModule.h"

#include "engine/mox_simd.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/GrainReadsAvx.h"
#include "processor/dsp/ShiftKernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace shiftkernels;

namespace
{
/** The feedback paths' denormal guard over a run: +-1e-8, alternating, from -1e-8 on. */
struct GuardPattern
{
    // mixRun may start reading at entry 1 instead of 0, so a run of n samples needs n + 1 entries:
    // 1025 covers runs of up to 1024 samples.
    static constexpr int kSize = 1025;
    float v[kSize];

    // Even entries are negative and odd ones positive, so starting at v gives -, +, - and starting
    // at v + 1 gives +, -, +.
    GuardPattern()
    {
        for (int j = 0; j < kSize; ++j)
            v[j] = (j & 1) != 0 ? 1.0e-8f : -1.0e-8f;
    }
};

// Filled once at static initialisation and only read afterwards, so all modules can share it.
const GuardPattern guardPattern;

#if defined(__SSE2__)
/** The left and right OnePoleFilter of a channel pair in lanes 0 and 1: step()'s operations on
    both at once. */
struct OnePolePair
{
    // Lanes 2 and 3 have zero coefficients. Whatever the upper half of an input carries is of no
    // use after step(), and callers must take lanes 0 and 1 only.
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
        // The sum is grouped as in OnePoleFilter::step(), b0 x + b1 x1 first and then a1 y1.
        // Another grouping could round differently, and the filter's output would then depend on
        // whether a sample went through a group or through the scalar loop.
        const __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1)), _mm_mul_ps (a1, y1));
        x1 = x;
        // Xor with -0.0 flips just the sign bit, which is the scalar guard = -guard. The guard
        // goes into the stored y1 and not into the returned y.
        guard = _mm_xor_ps (guard, _mm_set1_ps (-0.0f));
        y1 = _mm_add_ps (y, guard);
        return y;
    }

    // Hands back the running state only; the coefficients are never changed here. Without this
    // call the scalar filters would go on from the state they had before the groups.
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
} // namespace

// Returns the number of samples read, a multiple of four in the SSE loop; the caller passes it to
// readEchoFrom for the rest. The callable may write the lines, but only at the write indices of
// its own four samples, since the checks below assume that sample j writes index writePos + j and
// nothing else. It must not count on being called between reads, because the eight-wide path
// finishes its reads first.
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
    // Write positions of the next four samples, continuing where the eight-wide path stopped. The
    // integer copies in jv advance in step with them and serve the index checks.
    __m128 at = _mm_add_ps (_mm_set1_ps (writePos), _mm_setr_ps (from, from + 1.0f, from + 2.0f, from + 3.0f));
    __m128i jv = _mm_add_epi32 (_mm_set1_epi32 (j), _mm_setr_epi32 (0, 1, 2, 3));
    const __m128i w0 = _mm_set1_epi32 ((int) writePos), length = _mm_set1_epi32 (lineLength);
    const __m128i one = _mm_set1_epi32 (1), three = _mm_set1_epi32 (3), four = _mm_set1_epi32 (4);
    // The four points of a read are i - 1 to i + 2, so i must lie between 1 and lineLength - 3 for
    // all of them to be inside the line without wrapping.
    const __m128i last = _mm_set1_epi32 (lineLength - 3);
    const __m128i staleEnd = _mm_set1_epi32 (staleTop);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 x = _mm_sub_ps (at, _mm_mul_ps (samplesPerMs, _mm_loadu_ps (runPos + j)));
        const __m128 below = _mm_cmplt_ps (x, zero);
        const __m128 p = _mm_or_ps (_mm_and_ps (below, _mm_add_ps (x, vlen)), _mm_andnot_ps (below, x));
        // The test on p also catches rounding: with a length of 1000, x = -0.000001 plus 1000
        // gives 1000.0 in float, which is one past the end. x must be above -length because only
        // one length is added, and a NaN delay fails the comparisons too.
        const __m128 inside = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (p, zero), _mm_cmplt_ps (p, vlen)), _mm_cmpgt_ps (x, minusLen));
        // One unsuitable lane ends the group loop for the whole run; readEchoFrom then takes the
        // samples from j on singly.
        if (_mm_movemask_ps (inside) != 15)
            break;
        const __m128i i = _mm_cvttps_epi32 (p);
        // Distance from the sample's own write index back to the read index, with one length added
        // if the read lies ahead of it. With w0 = 100, j = 4 and i = 97, back is 7 and the read
        // takes 96 to 99, just clear of what the run wrote; i = 98 gives 6, which is below j + 3,
        // and would take index 100.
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
        // The four reads are complete before this call, as it may overwrite line samples at w0 + j
        // and above. The next group is checked against those writes through its larger jv.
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

// Continues from the count readEchoGroups returned. Entries of runPos below j are left alone,
// while those from j on change from delays in ms to positions in samples, so it must run just once
// per run.
int ShiftModule::readEchoFrom (int j, int n) noexcept
{
    // A read at index i takes i - 1 .. i + 2, and each sample of the run writes its index after
    // its read: the reads can go first as long as none takes an index written before it.
    const int w0 = (int) writePos;
    const float len = (float) lineLength;
    const float samplesPerMs = sampleRate * 0.001f;
    // Stays n unless a read has to be refused. From then on the loop only converts delays, because
    // mixRun passes the remaining positions to readEcho one by one.
    int read = n;
    for (; j < n; ++j)
    {
        const float p = dsp::wrapBelowZero (writePos + (float) j - samplesPerMs * runPos[j], len);
        runPos[j] = p;
        if (read < n)
            continue;
        // Written as a negated test so that NaN is refused as well, before the conversion to int.
        if (! (p >= 0.0f && p < len))
        {
            read = j;
            continue;
        }
        const int i = (int) p;
        int back = w0 + j - i;
        if (back < 0)
            back += lineLength;
        // With a delay of exactly 48 samples, back is 48 throughout and the reads stop at j = 46:
        // that read starts from w0 - 2 and its last point is w0, which sample 0 of the run writes.
        // Sample 0 itself is exempt, as nothing has been written before it.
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

// Needs runL/runR, runXL/runXR, runFb and runPos filled for n samples, and runPitch too in mode 1.
// Writes go to writePos + j without wrapping, so n must not exceed kMaxRun and the run must end
// within the line. writePos is left for the caller to advance.
template <int Mode>
void ShiftModule::mixRun (int n, float* outL, float* outR) noexcept
{
    // mixSample for one mode at weight one, sample by sample in the same operations
    static_assert (kMaxRun < GuardPattern::kSize, "guard pattern too short");
    const int w0 = (int) writePos;
    // The guard changes sign before it is used, so a positive one starts the run with -1e-8. After
    // an odd n the sign is flipped to match the last value used: from plus, three samples use -,
    // +, - and leave minus.
    const float* gd = guard > 0.0f ? guardPattern.v : guardPattern.v + 1;
    if (n & 1)
        guard = -guard;

    if (Mode == 1)
    {
        // The filters' feedback makes this one sample after another: the echo reads of the
        // next four go alongside. The filters run on copies that stay in registers.
        OnePoleFilter lpL = lowpassL, lpR = lowpassR, hpL = highpassL, hpR = highpassR;
        // Takes the filters by reference, so its calls carry on from whatever state lpL to hpR
        // hold at that time. Only the filter chosen by runPitch is stepped; between -1 and 1 the
        // signal goes unfiltered and both keep their state.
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
            // In this mode the feedback runs through the dry line, so the echo line is overwritten
            // with zeros and old content does not come back later.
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
                                    // Sample k's left and right values end up in lanes 0 and 1 of
                                    // s[k]. The upper lanes hold leftovers that the movelh below
                                    // drops.
                                    __m128 s[4] = { lo, _mm_movehl_ps (lo, lo), hi, _mm_movehl_ps (hi, hi) };
                                    // The samples must be filtered in order, since each step uses
                                    // the state the one before left; only the two channels run in
                                    // parallel.
                                    for (int k = 0; k < 4; ++k)
                                    {
                                        const float pitch = runPitch[g + k];
                                        if (pitch >= 1.0f)
                                            s[k] = lp.step (s[k]);
                                        else if (pitch <= -1.0f)
                                            s[k] = hp.step (s[k]);
                                    }
                                    const __m128 a = _mm_movelh_ps (s[0], s[1]), b = _mm_movelh_ps (s[2], s[3]);
                                    // a is L0 R0 L1 R1 and b is L2 R2 L3 R3: the even lanes give
                                    // the four left samples, the odd lanes the four right ones.
                                    _mm_storeu_ps (dryLeft + w0 + g, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
                                    _mm_storeu_ps (dryRight + w0 + g, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
                                    _mm_storeu_ps (echoLeft + w0 + g, _mm_setzero_ps());
                                    _mm_storeu_ps (echoRight + w0 + g, _mm_setzero_ps());
                                });
        // Must come before the scalar loop below, whose mixOne continues with these copies.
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
                // The range that reads as zero starts at the current write index, so it has to
                // move up with each sample before readEcho is called.
                stale.lo = w0 + j;
                readEcho (runPos[j], dL, dR);
            }
            mixOne (j, dL, dR);
        }
        // Puts the state back into the members for the next run.
        lowpassL = lpL;
        lowpassR = lpR;
        highpassL = hpL;
        highpassR = hpR;
        return;
    }

    // The callable does nothing here: without filters in the loop, all reads that can go first are
    // done before any sample is mixed.
    const int read = readEchoFrom (readEchoGroups (n, [] (int) noexcept {}), n);

    // Mode 2 outputs the echo alone and writes the grains into the echo line; mode 0 outputs the
    // sum and feeds that back. With grains 0.2, echo 0.5 and feedback 0.5, mode 2 gives output 0.5
    // and stores 0.45, mode 0 gives 0.7 and stores 0.35.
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
        // The restrict qualifiers require that outL and outR overlap neither each other nor the
        // run arrays or the lines.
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
        // Takes what is left in fours. For read = 30 without AVX, this loop does samples 0 to 27
        // and the scalar one 28 and 29.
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
    // These reads may need samples this very run wrote, so each one comes after the mix of the
    // sample before it. The loop cannot be split into reads first and mixing second.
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

// the three modes, as process() runs them
template void ShiftModule::mixRun<0> (int, float*, float*) noexcept;
// mixRun's body is visible in this source file only, so other files link to these instantiations;
// a further mode needs its own line here.
template void ShiftModule::mixRun<1> (int, float*, float*) noexcept;
template void ShiftModule::mixRun<2> (int, float*, float*) noexcept;
