// Renders the complete effect: five voices on, Diatonic tracking, filters, every modulation
// from the four LFOs; prints CPU seconds per second of audio and the worst block time, also
// across program loads (the reset of the delay lines and every parameter written again). The
// input is generated before the timed blocks; the worst blocks are given in wall and thread CPU
// time (on a loaded machine the wall time includes preemption).

#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"

#include "bench/support/HeavyProgram.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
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
    float* outs[2] = { outL.data(), outR.data() };

    // the whole input first: a sawtooth melody the tracker can follow
    std::vector<float> input ((size_t) (warmBlocks + numBlocks + loadBlocks) * block);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = bench::heavyInput (i, rate);
    size_t next = 0;

    // FNV-1a over the output bits: the same figure before and after a change that keeps the sound
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash] (const std::vector<float>& x)
    {
        for (float v : x)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    };

    struct Times { double wall, cpu; };
    auto render = [&]
    {
        if (next + block > input.size())
            next = 0;
        const float* ins[2] = { input.data() + next, input.data() + next };
        next += block;
        const double c0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        fx.engine->process (ins, outs, block, false);
        const auto t1 = std::chrono::steady_clock::now();
        const Times t { std::chrono::duration<double> (t1 - t0).count(), threadCpuSeconds() - c0 };
        mix (outL);
        mix (outR);
        return t;
    };

    for (int b = 0; b < warmBlocks; ++b)
        render();

    Times worst {}, worstLoad {};
    auto keepWorst = [] (Times& w, Times t)
    {
        w.wall = std::max (w.wall, t.wall);
        w.cpu = std::max (w.cpu, t.cpu);
    };
    double cpu = 0.0;
    std::vector<double> steady;
    for (int b = 0; b < numBlocks; ++b)
    {
        const Times t = render();
        cpu += t.cpu;
        keepWorst (worst, t);
        steady.push_back (t.cpu);
    }
    const double audio = (double) numBlocks * block / rate;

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
    auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::sort (loadWorst.begin(), loadWorst.end());

    const double blockSeconds = block / rate;
    std::printf ("effect %5.1f kHz stereo, 512-sample blocks: %.5f CPU s per s of audio (%.2f%% of a core, %.0fx real time)\n",
                 rate / 1000.0, cpu / audio, 100.0 * cpu / audio, audio / cpu);
    std::printf ("  worst block %.3f ms wall, %.3f ms CPU (%.1f%% / %.1f%% of its %.2f ms)\n", worst.wall * 1e3,
                 worst.cpu * 1e3, 100.0 * worst.wall / blockSeconds, 100.0 * worst.cpu / blockSeconds, blockSeconds * 1e3);
    std::printf ("  worst block after a program load %.3f ms wall, %.3f ms CPU (%.1f%% / %.1f%%)\n", worstLoad.wall * 1e3,
                 worstLoad.cpu * 1e3, 100.0 * worstLoad.wall / blockSeconds, 100.0 * worstLoad.cpu / blockSeconds);
    std::printf ("  worst block in the %d blocks after a load, median over %d loads: %.3f ms CPU (%.1f%%)\n",
                 blocksPerLoad, loads, loadWorst[loadWorst.size() / 2] * 1e3,
                 100.0 * loadWorst[loadWorst.size() / 2] / blockSeconds);
    std::printf ("  median CPU of block k after a load, %% of its duration (of any block %.1f):",
                 100.0 * median (steady) / blockSeconds);
    for (int b : { 0, 1, 2, 4, 8, 16, 32, 64, 128, 192, 255 })
        std::printf (" %d: %.1f", b, 100.0 * median (atBlock[(size_t) b]) / blockSeconds);
    std::printf ("\n  output hash %016llx\n", (unsigned long long) hash);
}
} // namespace

// Arguments: seconds of audio per rate (20), then the rates in Hz (44100 96000).
// The load figures of every rate from 44.1 to 192 kHz: 4 44100 48000 88200 96000 176400 192000
int main (int argc, char** argv)
{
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
