// CPU seconds per second of audio for one pitch-shifter voice and for the pitch detector. The
// shifter runs idle (no transposition) and as the effect drives it: delay, pitch, feedback and
// pitch modulation moving, one line per shift mode, rising and falling, with the AVX forms off
// and on. Then the five voices' stereo filters run as a group with their cutoffs and resonances
// moving, in nanoseconds per sample, with the baseline vector instructions and with AVX. Each
// figure is the fastest of a few runs, in thread CPU time. "tarvo2_dsp_bench filters" runs the
// filter group alone. Last, the pitch detector alone on three signals, in microseconds per
// block, with and without AVX ("tarvo2_dsp_bench detector" runs only that). The grain alignment
// search's sums come first, timed alone as a grain start runs them, with AVX off and on
// ("tarvo2_dsp_bench align" runs only those). "tarvo2_dsp_bench blocks [rate] [block size]" times
// one moving shifter voice block by block (192 kHz, 64 samples unless given): mean, 99.9th
// percentile and worst block.

#include "engine/module/mox_module.h"
#include "engine/mox_simd.h"
#include "engine/mox_tuner.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/AlignSearch.h"
#include "processor/dsp/PitchGuess.h"
#include "processor/dsp/ProductModules.h"
#include "processor/dsp/ShiftModule.h"
#include "processor/dsp/StereoSatFilter.h"
#include "rulp/pitch/rulp_PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** offset + depth sin (phase), the phase moving by step per sample; computed beforehand, so
    that the source costs next to nothing beside the module it feeds. */
class SineSource final : public Module
{
public:
    SineSource() { setIO (0, 1); }
    void set (float offset, float depth, float step)
    {
        for (size_t i = 0; i < kLength; ++i)
            wave[i] = offset + depth * std::sin (step * (float) i);
    }
    bool prepare() override { outputs[0].markStream(); return true; }
    void process (int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
        {
            outputs[0].write (wave[pos]);
            pos = pos + 1 < kLength ? pos + 1 : 0;
        }
    }
    static constexpr size_t kLength = 1 << 20;
    std::vector<float> wave = std::vector<float> (kLength);
    size_t pos = 0;
};

class Sink final : public Module
{
public:
    Sink() { setIO (2, 0); alwaysActive = true; }
    bool prepare() override { return true; }
    void process (int n) noexcept override
    {
        if (! inputs[0].isStatic) in[0] += n;
        if (! inputs[1].isStatic) in[1] += n;
    }
};

enum class Setup { Tracker, IdleShifter, MovingShifter };

/** Builds the engine for the setup: sources, the module under test, a sink. */
void buildBench (AudioStream& e, float rate, Setup setup, int mode, float pitch)
{
    e.registerModuleType (62001, [] { return new SineSource(); });
    e.registerModuleType (62002, [] { return new Sink(); });
    registerProductModules (e);
    e.setupInputRoutes();
    e.setupOutputRoutes();
    const bool shifter = setup != Setup::Tracker;
    auto source = [&e] (int id, float offset, float depth, float step)
    {
        e.createModule (62001, kChainMain, id);
        static_cast<SineSource*> (e.getModule (kChainMain, id))->set (offset, depth, step);
    };
    source (1, 0.0f, 0.5f, 0.0627f);
    const int type = shifter ? ProductModuleType::ShiftModule : ProductModuleType::PitchGuess;
    e.createModule (type, kChainMain, 2);
    const int args[2] = { 0, 4210 };
    e.configureModule (kChainMain, 2, args);
    e.setSampleRate (rate);
    e.connect (kChainMain, 1, 0, kChainMain, 2, 0);
    e.createModule (62002, kChainMain, 3);
    e.connect (kChainMain, 2, 0, kChainMain, 3, 0);
    if (shifter)
    {
        e.connect (kChainMain, 1, 0, kChainMain, 2, 1);
        e.connect (kChainMain, 2, 1, kChainMain, 3, 1);
        auto send = [&e] (int type, float f, int i)
        {
            EngineEvent ev;
            ev.chainId = kChainMain;
            ev.moduleId = 2;
            ev.type = type;
            ev.floatValue = f;
            ev.intValue = i;
            e.dispatchEvent (ev);
        };
        send (ProductEventType::SetShiftMode, 0.0f, mode);
        if (setup == Setup::MovingShifter)
        {
            const float perSecond = 6.2831853f / rate;
            source (4, 30.0f, 10.0f, 0.3f * perSecond); // delay, ms
            source (5, pitch, 30.0f, 0.2f * perSecond); // pitch, cents
            source (6, 0.3f, 0.1f, 0.5f * perSecond); // feedback
            source (7, 0.0f, 1.0f, 4.0f * perSecond); // pitch modulation
            for (int k = 0; k < 4; ++k)
                e.connect (kChainMain, 4 + k, 0, kChainMain, 2, 2 + k);
            send (ProductEventType::SetPitchModOn, 0.0f, 1);
            send (ProductEventType::SetPitchModDepth, 20.0f, 0);
        }
    }
    e.setActive (true);
}

double secondsPerSecond (float rate, Setup setup, int mode = 1, float pitch = 0.0f)
{
    AudioStream e;
    buildBench (e, rate, setup, mode, pitch);
    const int seconds = 10;
    const int block = 256;
    const int blocks = (int) (rate * seconds) / block;
    double best = 1.0e30;
    for (int run = 0; run < 5; ++run)
    {
        const double t0 = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
            e.process (nullptr, nullptr, block, false);
        best = std::min (best, threadCpuSeconds() - t0);
    }
    return best / ((double) blocks * block / rate);
}

/** The shifter's cost block by block: one moving voice in small blocks, each block timed alone in
    thread CPU time. Prints the mean, the 99.9th percentile and the worst block in microseconds and
    as a share of the block's duration: what a grain start's work adds to single blocks. The
    first blocks (the lines' first touch) are left out. */
void printShifterBlocks (float rate, int block)
{
    std::printf ("shift module, one moving voice, %.0f Hz in %d-sample blocks (%.0f us each), thread CPU time per block:\n",
                 rate, block, 1.0e6 * block / rate);
    for (int mode = 0; mode < 3; ++mode)
        for (float pitch : { 700.0f, -700.0f })
        {
            // The runs are identical: each block's time is the least of its runs, which leaves out
            // what other processes on the machine add at random moments.
            const int blocks = (int) (rate * 10.0f) / block;
            std::vector<double> us ((size_t) blocks, 1.0e30);
            for (int run = 0; run < 5; ++run)
            {
                AudioStream e;
                buildBench (e, rate, Setup::MovingShifter, mode, pitch);
                for (int b = 0; b < blocks; ++b)
                {
                    const double t0 = threadCpuSeconds();
                    e.process (nullptr, nullptr, block, false);
                    us[(size_t) b] = std::min (us[(size_t) b], 1.0e6 * (threadCpuSeconds() - t0));
                }
            }
            us.erase (us.begin(), us.begin() + (int) (0.5f * rate) / block);
            double sum = 0.0;
            for (double u : us)
                sum += u;
            std::sort (us.begin(), us.end());
            const int counted = (int) us.size();
            const double mean = sum / counted, p999 = us[(size_t) ((double) counted * 0.999)], worst = us.back();
            const double dur = 1.0e6 * block / rate;
            std::printf ("  mode %d, %+5.0f cents: mean %6.2f us, 99.9th %6.2f us, worst %7.2f us (%.3f / %.3f / %.3f of the block)\n",
                         mode, pitch, mean, p999, worst, mean / dur, p999 / dur, worst / dur);
        }
}

/** Microseconds of one grain start's alignment sums at the sample rate for the read rate: the
    coarse pass over every lag and its scores, then the fine pass and the parabola (with AVX in
    one call, else a lag at a time), on the line a sine leaves. */
double alignSearchMicroseconds (float sr, float rate)
{
    const int step = std::max (1, (int) (sr / 22050.0f)), coarse = std::max (2, (int) (sr / 14700.0f));
    const int span = std::min ((int) (sr * 0.012f), 2048), window = std::min ((int) (sr * 0.006f * rate), 2044);
    const int taps = window / step, lags = span / coarse + 1, length = span + window;
    std::vector<float> region ((size_t) length), decimated ((size_t) length), squares ((size_t) length), ref ((size_t) taps);
    std::vector<float> xy ((size_t) lags), yy ((size_t) lags), fine ((size_t) (2 * coarse + 1));
    std::vector<int> row ((size_t) taps), offset ((size_t) coarse);
    for (int i = 0; i < length; ++i)
        region[(size_t) i] = std::sin (0.0627f * (float) i) + 0.3f * std::sin (0.171f * (float) i);
    for (int j = 0; j < taps; ++j)
        ref[(size_t) j] = region[(size_t) (span / 3 + j * step)];
    for (int r = 0, o = 0; r < coarse; ++r)
    {
        offset[(size_t) r] = o;
        for (int q = r; q < length; q += coarse, ++o)
            decimated[(size_t) o] = region[(size_t) q];
    }
    for (int j = 0; j < taps; ++j)
    {
        const int at = span + j * step;
        row[(size_t) j] = offset[(size_t) (at % coarse)] + at / coarse - (lags - 1);
    }
    const int searches = 1000;
    double best = 1.0e30;
    float sink = 0.0f;
    for (int run = 0; run < 25; ++run)
    {
        const double t0 = threadCpuSeconds();
        for (int s = 0; s < searches; ++s)
        {
            align::coarseSums (ref.data(), decimated.data(), length, row.data(), taps, lags, squares.data(), xy.data(), yy.data());
            align::quotients (xy.data(), yy.data(), lags, xy.data());
            const float* at = region.data() + span / 2;
            if (mox::useAvx())
                align::scoresAvx (at, ref.data(), taps, step, 2 * coarse + 1, fine.data());
            else
                for (int k = 0; k < 2 * coarse; ++k)
                {
                    float x = 0.0f, y = 1.0e-12f;
                    for (int j = 0; j < taps; ++j)
                    {
                        const float v = at[k + j * step];
                        x += ref[(size_t) j] * v;
                        y += v * v;
                    }
                    fine[(size_t) k] = x / std::sqrt (y);
                }
            sink += xy[(size_t) (s % lags)] + fine[0];
        }
        best = std::min (best, threadCpuSeconds() - t0);
    }
    if (sink == 1.2345f)
        std::printf (" ");
    return best / searches * 1.0e6;
}

void printAlignSearch()
{
    for (float sr : { 44100.0f, 96000.0f })
        for (float rate : { 0.5f, 2.0f })
        {
            double us[2] {};
            for (const bool avx : { false, true })
            {
                mox::allowAvx (avx);
                us[avx ? 1 : 0] = alignSearchMicroseconds (sr, rate);
            }
            mox::allowAvx (true);
            std::printf ("alignment search sums, read rate %.1f, %.0f Hz: %.2f us, with AVX%s %.2f us (%.0f %% less)\n", rate, sr,
                         us[0], mox::avxSupported() ? "" : " (not here)", us[1], 100.0 * (1.0 - us[1] / us[0]));
        }
}

/** Nanoseconds per sample of the five voices' filters run as a group in 256-sample blocks, each
    voice's cutoff and resonance moving, with AVX allowed or not. */
double filterGroupNsPerSample (bool avx, float rate)
{
    constexpr int voices = 5, block = 256, period = 1 << 14;
    const Tuner_Standard tuner;
    SaturatingSvf filters[2 * voices];
    for (auto& f : filters)
    {
        f.setSampleRate (rate);
        f.setTuner (&tuner);
        f.setType (0);
    }
    // a period of input, cutoff (as pitch) and resonance per voice, read a block at a time
    std::vector<float> signal ((size_t) (4 * voices * period));
    for (int k = 0; k < voices; ++k)
        for (int i = 0; i < period; ++i)
        {
            float* at = signal.data() + (size_t) (4 * k * period + i);
            const float t = (float) i;
            at[0] = 0.5f * std::sin (0.0627f * t + (float) k) + 0.1f * std::sin (0.31f * t);
            at[period] = 0.5f * std::sin (0.0591f * t - (float) k);
            at[2 * period] = 0.1f * (float) k - 0.2f + 0.4f * std::sin (6.2831853f * 0.7f * t / rate + (float) k);
            at[3 * period] = 0.5f + 0.35f * std::sin (6.2831853f * 0.3f * t / rate + 0.5f * (float) k);
        }
    const int strides[voices][4] { { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
    std::vector<float> out ((size_t) (2 * voices * block));
    SaturatingSvf* group[2 * voices];
    const int* groupStrides[voices];
    float* outs[2 * voices];
    for (int k = 0; k < 2 * voices; ++k)
    {
        group[k] = &filters[k];
        outs[k] = out.data() + (size_t) (k * block);
    }
    for (int k = 0; k < voices; ++k)
        groupStrides[k] = strides[k];

    mox::allowAvx (avx);
    const int blocks = (int) (rate * 4.0f) / block;
    double best = 1.0e30;
    float sink = 0.0f;
    for (int run = 0; run < 5; ++run)
    {
        int pos = 0;
        const double t0 = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            const float* ins[voices][4];
            const float* const* groupIns[voices];
            for (int k = 0; k < voices; ++k)
            {
                for (int c = 0; c < 4; ++c)
                    ins[k][c] = signal.data() + (size_t) ((4 * k + c) * period + pos);
                groupIns[k] = ins[k];
            }
            SaturatingSvf::runGroup (group, groupIns, groupStrides, outs, voices, block);
            sink += out[(size_t) b % out.size()];
            pos = pos + 2 * block <= period ? pos + block : 0;
        }
        best = std::min (best, threadCpuSeconds() - t0);
    }
    mox::allowAvx (true);
    if (std::isnan (sink))
        std::printf ("(not a number in the output)\n");
    return best * 1.0e9 / ((double) blocks * block);
}

void printFilterGroup()
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        const double base = filterGroupNsPerSample (false, rate);
        std::printf ("voice filters, five voices as a group, moving, %.0f Hz: %.1f ns per sample\n", rate, base);
        if (mox::avxSupported())
        {
            const double avx = filterGroupNsPerSample (true, rate);
            std::printf ("voice filters, five voices as a group, moving, %.0f Hz, AVX: %.1f ns per sample (%.0f%% less)\n",
                         rate, avx, 100.0 * (1.0 - avx / base));
        }
        else
            std::printf ("voice filters, AVX: not supported here\n");
    }
}

/** Microseconds per 256-sample block for the pitch detector alone on ten seconds of a signal
    (the fastest of a few runs), with its AVX forms on or off. */
double detectorMicrosecondsPerBlock (const std::vector<float>& signal, bool avx)
{
    mox::allowAvx (avx);
    const int blocks = (int) signal.size() / PitchDetector::kBlockSize;
    double best = 1.0e30;
    float check = 0.0f;
    for (int run = 0; run < 5; ++run)
    {
        PitchDetector d;
        const double t0 = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
            check += d.detect (signal.data() + (size_t) b * PitchDetector::kBlockSize);
        best = std::min (best, threadCpuSeconds() - t0);
    }
    mox::allowAvx (true);
    if (! (check >= 0.0f))
        std::printf ("(unexpected detections)\n");
    return 1.0e6 * best / blocks;
}

void benchDetectorAlone()
{
    const size_t n = 441000;
    struct Signal { const char* name; std::vector<float> x; };
    std::vector<Signal> signals;
    std::vector<float> sine (n), saw (n), noise (n);
    unsigned seed = 12345u;
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sine[i] = 0.5f * std::sin (0.0627f * (float) i);
        phase += 110.0 / 44100.0 * (1.0 + 0.01 * std::sin (6.2831853 * 5.0 * (double) i / 44100.0));
        saw[i] = (float) (phase - std::floor (phase)) - 0.5f;
        seed = seed * 1664525u + 1013904223u;
        noise[i] = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
    signals.push_back ({ "440 Hz sine", sine });
    signals.push_back ({ "110 Hz saw with vibrato", saw });
    signals.push_back ({ "noise", noise });
    for (const auto& s : signals)
    {
        std::printf ("pitch detector alone, %s: %.3f us per block", s.name, detectorMicrosecondsPerBlock (s.x, false));
        if (mox::avxSupported())
            std::printf (", with AVX %.3f us", detectorMicrosecondsPerBlock (s.x, true));
        std::printf ("\n");
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "filters") == 0)
    {
        printFilterGroup();
        return 0;
    }
    if (argc > 1 && std::strcmp (argv[1], "align") == 0)
    {
        printAlignSearch();
        return 0;
    }
    if (argc > 1 && std::strcmp (argv[1], "blocks") == 0)
    {
        const float rate = argc > 2 ? (float) std::atof (argv[2]) : 192000.0f;
        const int block = argc > 3 ? std::atoi (argv[3]) : 64;
        printShifterBlocks (rate, block);
        return 0;
    }
    if (argc > 1 && std::strcmp (argv[1], "detector") == 0)
    {
        benchDetectorAlone();
        return 0;
    }
    printAlignSearch();
    for (float rate : { 44100.0f, 96000.0f })
    {
        std::printf ("shift module, one voice, %.0f Hz: %.5f CPU s per s\n", rate,
                     secondsPerSecond (rate, Setup::IdleShifter));
        for (int mode = 0; mode < 3; ++mode)
            for (float pitch : { 500.0f, -500.0f })
            {
                double s[2] {};
                for (const bool avx : { false, true })
                {
                    mox::allowAvx (avx);
                    s[avx ? 1 : 0] = secondsPerSecond (rate, Setup::MovingShifter, mode, pitch);
                }
                mox::allowAvx (true);
                std::printf ("shift module, one moving voice, mode %d, %+.0f cents, %.0f Hz: %.5f CPU s per s, with AVX %.5f\n",
                             mode, pitch, rate, s[0], s[1]);
            }
        std::printf ("pitch guess (detector%s), %.0f Hz: %.5f CPU s per s\n",
                     rate == 44100.0f ? "" : " with resampler", rate, secondsPerSecond (rate, Setup::Tracker));
    }
    printFilterGroup();
    benchDetectorAlone();
    return 0;
}
