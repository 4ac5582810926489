// Renders the complete effect: five voices on, Diatonic tracking, filters, every modulation
// from the four LFOs; prints CPU seconds per second of audio and the worst block time, also
// across program loads (the reset of the delay lines and every parameter written again). The
// input is generated before the timed blocks. The steady figure is the median of five runs, each
// timed as a whole by the thread's CPU clock (a per-block reading of that clock is a system call,
// whose cost would land in the figure), with the output hashed after each run; the worst blocks
// are given in wall time (steady) and in wall and thread CPU time (after loads; on a loaded
// machine the wall time includes preemption).

#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"

#include "bench/support/HeavyProgram.h"
#include "engine/mox_simd.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Effect
{
    explicit Effect (float rate) : sampleRate (rate)
    {
        engine.create();
        engine->setTempo (120.0f);
        process.initialise (&engine, nullptr, nullptr, nullptr, &params, nullptr, nullptr, nullptr, nullptr);
        process.declareParameters (params);
        delivery = std::make_unique<ParameterDelivery> (process, params, &modified);
        params.setChangeNotifier (delivery.get());
        process.buildGraph (rate);
        loadProgram();
        // the rate after the graph, as a host gives it: the shifters' lines take their full length
        engine->setSampleRate (rate);
        process.channelsChanged (2, 2);
        for (int r = 0; r < 2; ++r)
        {
            engine->setInputRouteActive (r, true);
            engine->setOutputRouteActive (r, true);
        }
    }

    /** Defaults, then the heavy program: what a program load does. */
    void loadProgram()
    {
        process.aboutToLoadState();
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < params.getNumExposed(); ++i)
                if (params.isMeta (i) == (pass == 1))
                    params.setNormalised (0, i, params.getDefaultValue (i));

        bench::setHeavyProgram ([this] (int index, float value) { params.setNormalised (0, index, value); });
    }

    AudioStreamHandle engine;
    PluginProcess process;
    ParameterManager params;
    AtomicModifiedFlag modified;
    std::unique_ptr<ParameterDelivery> delivery;
    float sampleRate;
};

void run (float rate, double seconds)
{
    Effect fx (rate);
    const int block = 512;
    const int numBlocks = std::max (1, (int) (seconds * rate / (double) block));
    // Before each program load the delay lines are written all over (4.3 s); after it, blocks
    // enough for their clearing to end (4210 ms lines at 192 kHz take about 200 blocks).
    const int loads = 10, blocksPerLoad = 256;
    const int fillBlocks = (int) (4.3 * rate / block) + 1;
    const int warmBlocks = 64, loadBlocks = loads * blocksPerLoad;
    std::vector<float> outL (block), outR (block);

    // the whole input first: a sawtooth melody the tracker can follow
    std::vector<float> input ((size_t) (warmBlocks + numBlocks + loadBlocks) * block);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = bench::heavyInput (i, rate);
    size_t next = 0;

    // FNV-1a over the output bits: the same figure before and after a change that keeps the sound
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash] (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + i, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    };

    // One block into the given outputs; its wall time.
    auto renderInto = [&] (float* left, float* right)
    {
        if (next + block > input.size())
            next = 0;
        const float* ins[2] = { input.data() + next, input.data() + next };
        float* outs[2] = { left, right };
        next += block;
        const auto t0 = std::chrono::steady_clock::now();
        fx.engine->process (ins, outs, block, false);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    };

    struct Times { double wall, cpu; };
    // One block timed by both clocks, then hashed.
    auto render = [&]
    {
        const double c0 = threadCpuSeconds();
        const double wall = renderInto (outL.data(), outR.data());
        const Times t { wall, threadCpuSeconds() - c0 };
        mix (outL.data(), block);
        mix (outR.data(), block);
        return t;
    };

    for (int b = 0; b < warmBlocks; ++b)
        render();

    Times worstLoad {};
    auto keepWorst = [] (Times& w, Times t)
    {
        w.wall = std::max (w.wall, t.wall);
        w.cpu = std::max (w.cpu, t.cpu);
    };
    auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };

    // The steady blocks in runs, each timed as a whole; the outputs kept and hashed after the run.
    const int runs = 5;
    std::vector<float> kept ((size_t) ((numBlocks + runs - 1) / runs) * 2 * block);
    std::vector<double> shares, steadyWall;
    double cpu = 0.0, worstWall = 0.0;
    for (int r = 0, first = 0; r < runs && first < numBlocks; ++r)
    {
        const int count = std::min ((numBlocks + runs - 1) / runs, numBlocks - first);
        const double c0 = threadCpuSeconds();
        for (int b = 0; b < count; ++b)
        {
            float* at = kept.data() + (size_t) b * 2 * block;
            const double wall = renderInto (at, at + block);
            steadyWall.push_back (wall);
            worstWall = std::max (worstWall, wall);
        }
        const double c = threadCpuSeconds() - c0;
        cpu += c;
        shares.push_back (c / ((double) count * block / rate));
        for (int b = 0; b < count; ++b)
            mix (kept.data() + (size_t) b * 2 * block, 2 * block);
        first += count;
    }
    const double audio = (double) numBlocks * block / rate;
    const double share = median (shares);

    std::vector<double> loadWorst;
    std::vector<std::vector<double>> atBlock ((size_t) blocksPerLoad);
    for (int k = 0; k < loads; ++k)
    {
        for (int b = 0; b < fillBlocks; ++b)
            render();
        fx.loadProgram();
        Times w {};
        for (int b = 0; b < blocksPerLoad; ++b)
        {
            const Times t = render();
            keepWorst (w, t);
            atBlock[(size_t) b].push_back (t.cpu);
        }
        keepWorst (worstLoad, w);
        loadWorst.push_back (w.cpu);
    }
    std::sort (loadWorst.begin(), loadWorst.end());

    const double blockSeconds = block / rate;
    std::printf ("effect %5.1f kHz stereo, 512-sample blocks: %.5f CPU s per s of audio (%.2f%% of a core, %.0fx real time;"
                 " median of %d runs, lowest %.2f%%, all %.2f%%)\n",
                 rate / 1000.0, share, 100.0 * share, 1.0 / share, (int) shares.size(),
                 100.0 * *std::min_element (shares.begin(), shares.end()), 100.0 * cpu / audio);
    std::printf ("  worst block %.3f ms wall (%.1f%% of its %.2f ms)\n", worstWall * 1e3, 100.0 * worstWall / blockSeconds,
                 blockSeconds * 1e3);
    std::printf ("  worst block after a program load %.3f ms wall, %.3f ms CPU (%.1f%% / %.1f%%)\n", worstLoad.wall * 1e3,
                 worstLoad.cpu * 1e3, 100.0 * worstLoad.wall / blockSeconds, 100.0 * worstLoad.cpu / blockSeconds);
    std::printf ("  worst block in the %d blocks after a load, median over %d loads: %.3f ms CPU (%.1f%%)\n",
                 blocksPerLoad, loads, loadWorst[loadWorst.size() / 2] * 1e3,
                 100.0 * loadWorst[loadWorst.size() / 2] / blockSeconds);
    std::printf ("  median CPU of block k after a load, %% of its duration (wall of any block %.1f):",
                 100.0 * median (steadyWall) / blockSeconds);
    for (int b : { 0, 1, 2, 4, 8, 16, 32, 64, 128, 192, 255 })
        std::printf (" %d: %.1f", b, 100.0 * median (atBlock[(size_t) b]) / blockSeconds);
    std::printf ("\n  output hash %016llx\n", (unsigned long long) hash);
}
} // namespace

// Arguments: optionally --no-avx (the kernels' baseline forms), then seconds of audio per rate
// (20), then the rates in Hz (44100 96000).
// The load figures of every rate from 44.1 to 192 kHz: 4 44100 48000 88200 96000 176400 192000
int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == "--no-avx")
    {
        mox::allowAvx (false);
        --argc;
        ++argv;
    }
    std::printf ("kernels: %s\n", mox::useAvx() ? "AVX" : "baseline");
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    if (argc > 2)
        for (int i = 2; i < argc; ++i)
            run ((float) std::atof (argv[i]), seconds);
    else
    {
        run (44100.0f, seconds);
        run (96000.0f, seconds);
    }
    return 0;
}
