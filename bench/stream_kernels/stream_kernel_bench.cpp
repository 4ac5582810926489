// Nanoseconds per 256-sample run of the engine's small stream kernels, baseline (SSE2) against
// their AVX forms: products and sums with a static or a stream operand, the bounds clamp, a
// mixer's accumulation, the LFO's sine and the voice's balance (stereo pair with a moving balance);
// then the note ratio in a small engine (tracked notes with a detection per block) per block. The two forms run alternately; each figure is the fastest of several rounds.

#include "engine/module/mox_kernels.h"
#include "engine/module/mox_stream_avx.h"
#include "engine/mox_simd.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/BalanceModule.h"
#include "processor/dsp/BalanceModuleAvx.h"
#include "processor/dsp/ProductModules.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
// The buffers below hold exactly this many samples, and the SSE2 clamp steps through them four at
// a time, so this must stay a multiple of 4.
constexpr int kRun = 256;
constexpr int kRepeats = 20000;
constexpr int kRounds = 15;

float sink = 0.0f; // keeps the results alive

/** Fastest nanoseconds per call of f over kRounds rounds of kRepeats calls. */
double timeIt (const std::function<void()>& f)
{
    // Starts above any real timing, so the first round replaces it. The minimum is kept because
    // interruptions by other work can only lengthen a round.
    double best = 1e30;
    for (int r = 0; r < kRounds; ++r)
    {
        const auto t0 = std::chrono::steady_clock::now();
        // The call through std::function is part of every figure, for both forms alike, which
        // draws the ratio of a very short kernel towards 1.
        for (int i = 0; i < kRepeats; ++i)
            f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min (best, std::chrono::duration<double, std::nano> (t1 - t0).count() / kRepeats);
    }
    return best;
}

struct Buffers
{
    std::vector<float> a = std::vector<float> (kRun), b = std::vector<float> (kRun), dst = std::vector<float> (kRun);
    Buffers()
    {
        for (int i = 0; i < kRun; ++i)
        {
            // a swings over about -1 to 1, so the clamp at -0.5 and 0.5 really cuts part of it; b
            // stays between 0.25 and 0.75 and also serves as the moving pan.
            a[(size_t) i] = std::sin (0.05f * (float) i);
            b[(size_t) i] = 0.5f + 0.25f * std::cos (0.03f * (float) i);
        }
    }
};

/** Plays tracked notes from memory: zeros with one detection per block, a new note every third. */
class NoteSource final : public Module
{
public:
    NoteSource() { setIO (0, 1); }
    bool prepare() override { outputs[0].markStream(); return true; }
    void process (int n) noexcept override
    {
        // pos runs on across calls, so the pattern does not depend on n. Samples 100, 612 and 1124
        // carry 48, sample 1636 carries 49, and after 24 notes (36864 samples) it starts again at
        // 48.
        for (int i = 0; i < n; ++i, ++pos)
            outputs[0].write (pos % 512 == 100 ? 48.0f + (float) (pos / 1536 % 24) : 0.0f);
    }
    long pos = 0;
};

class NoteSink final : public Module
{
public:
    NoteSink() { setIO (1, 0); alwaysActive = true; }
    bool prepare() override { return true; }
    // Takes the run's last sample into the checksum, so n must be at least 1. The read comes
    // before the advance because the index counts from the start of this run.
    void process (int n) noexcept override { sink += in[0][n - 1]; in[0] += n; }
};

// Times the two forms in turn, three times over, so a slow spell of the machine is unlikely to
// fall on one form alone. A ratio above 1 means AVX is faster: 100 ns against 40 ns prints 2.50x.
void report (const char* name, const std::function<void()>& baseline, const std::function<void()>& avx)
{
    double base = 1e30, wide = 1e30;
    for (int k = 0; k < 3; ++k)
    {
        // The engine case passes the same function for both forms, so there this switch alone
        // selects what is measured.
        mox::allowAvx (false);
        base = std::min (base, timeIt (baseline));
        mox::allowAvx (true);
        wide = std::min (wide, timeIt (avx));
    }
    std::printf ("  %-34s baseline %7.1f ns   AVX %7.1f ns   (%.2fx)\n", name, base, wide, base / wide);
}
} // namespace

int main()
{
    // Must come before any measurement, since the AVX lambdas call those kernels directly.
    if (! mox::avxSupported())
    {
        std::printf ("this processor has no AVX: nothing to compare\n");
        return 0;
    }
    std::printf ("stream kernels, ns per %d-sample run (fastest of %d rounds of %d):\n", kRun, kRounds, kRepeats);
    Buffers m;
    float* dst = m.dst.data();
    const float* a = m.a.data();
    const float* b = m.b.data();

    const float d = 0.7f;
    // The lambda's own copies of the pointers make every repeat start at the head of the buffers.
    // On the AVX side the stride 0 rereads the single value d for each sample.
    report ("stream * static",
            [&] { const float* x = a; float* o = dst; mox::mapStrided (o, x, 1, kRun, [d] (float v) { return v * d; }); sink += dst[3]; },
            [&] { mox::avx::multiply (dst, a, 1, &d, 0, kRun); sink += dst[3]; });
    report ("stream * stream",
            [&] { const float* x = a; const float* z = b; float* o = dst; mox::mapStrided (o, x, 1, z, 1, kRun, [] (float p, float q) { return p * q; }); sink += dst[3]; },
            [&] { mox::avx::multiply (dst, a, 1, b, 1, kRun); sink += dst[3]; });
    report ("static + stream",
            [&] { const float* x = &d; const float* z = b; float* o = dst; mox::mapStrided (o, x, 0, z, 1, kRun, [] (float p, float q) { return p + q; }); sink += dst[3]; },
            [&] { mox::avx::add (dst, &d, 0, b, 1, kRun); sink += dst[3]; });
#if defined(__SSE2__)
    report ("bounds",
            [&] {
                const __m128 vlo = _mm_set1_ps (-0.5f), vhi = _mm_set1_ps (0.5f);
                for (int i = 0; i < kRun; i += 4)
                    _mm_storeu_ps (dst + i, _mm_min_ps (_mm_max_ps (_mm_loadu_ps (a + i), vlo), vhi));
                sink += dst[3];
            },
            [&] { mox::avx::bounds (dst, a, -0.5f, 0.5f, kRun); sink += dst[3]; });
#endif
    // dst is not cleared between calls, so it keeps growing; b's small values keep the sums finite
    // over all the repeats.
    report ("mixer term (dst += x)",
            [&] { for (int i = 0; i < kRun; ++i) dst[i] += b[i]; sink += dst[3]; },
            [&] { mox::avx::accumulate (dst, b, kRun); sink += dst[3]; });
    std::vector<float> phases ((size_t) kRun);
    for (int i = 0; i < kRun; ++i)
        phases[(size_t) i] = (float) i / (float) kRun;
    const float* ph = phases.data();
    report ("LFO sine from a phase stream",
            [&] {
                for (int i = 0; i < kRun; ++i)
                {
                    // A parabola in place of the sine, with the phase 0 to 1 mapped to -pi to pi.
                    // Phase 0.25 gives t = -1.571, the terms 1 and -2, and after the negation 1;
                    // phase 0 gives 0.
                    const float t = (ph[i] - 0.5f) * 6.2831855f;
                    dst[i] = -(t * -0.4052847f * std::fabs (t) + t * 1.2732395f);
                }
                sink += dst[3];
            },
            [&] { mox::avx::lfoValues (1, ph, dst, kRun); sink += dst[3]; });
    std::vector<float> right ((size_t) kRun);
    float* o1 = right.data();
    // Both channels take a as input. The baseline makes one pass per channel, the AVX form fills
    // both outputs in one call.
    report ("balance, stream pan",
            [&] {
                for (int i = 0; i < kRun; ++i)
                    dst[i] = BalanceModule::leftGain (b[i]) * a[i];
                for (int i = 0; i < kRun; ++i)
                    o1[i] = BalanceModule::rightGain (b[i]) * a[i];
                sink += dst[3] + o1[5];
            },
            [&] { dsp::balanceRunAvx (a, 1, a, 1, b, 1, dst, o1, kRun); sink += dst[3] + o1[5]; });
    {
        AudioStream e;
        e.registerModuleType (62101, [] { return new NoteSource(); });
        e.registerModuleType (62102, [] { return new NoteSink(); });
        registerProductModules (e);
        e.setSampleRate (44100.0f);
        e.createModule (62101, kChainMain, 1);
        e.createModule (ProductModuleType::NoteRatio, kChainMain, 2);
        e.createModule (62102, kChainMain, 3);
        e.connect (kChainMain, 1, 0, kChainMain, 2, 0);
        e.connect (kChainMain, 2, 0, kChainMain, 3, 0);
        e.setActive (true);
        auto block = [&e] { e.process (nullptr, nullptr, kRun, false); };
        // The figure covers the whole chain of source, ratio and sink with the engine's own work,
        // so the ratio understates the gain of the note ratio alone.
        report ("note ratio in an engine (+ source)", block, block);
    }
    // Printing the sum makes the kernels' results observable, so the compiler cannot drop the work
    // that leads to it.
    std::printf ("(checksum %g)\n", (double) sink);
    return 0;
}
