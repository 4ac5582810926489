// Renders the complete effect: five voices on, Diatonic tracking, filters, every modulation
// from the four LFOs; prints CPU seconds per second of audio and the worst block time, also
// across program loads (the reset of the delay lines and every parameter written again).

#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using VP = VoiceParameter::Offset;
namespace PI = ParameterIndex;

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
        engine->setSampleRate (rate);
        engine->setTempo (120.0f);
        process.initialise (&engine, nullptr, nullptr, nullptr, &params, nullptr, nullptr, nullptr, nullptr);
        process.declareParameters (params);
        delivery = std::make_unique<ParameterDelivery> (process, params, &modified);
        params.setChangeNotifier (delivery.get());
        process.buildGraph (rate);
        loadProgram();
        process.channelsChanged (2, 2);
        for (int r = 0; r < 2; ++r)
        {
            engine->setInputRouteActive (r, true);
            engine->setOutputRouteActive (r, true);
        }
    }

    void item (int index, int i, int count) { params.setNormalised (0, index, ((float) i + 0.5f) / (float) count); }

    /** Defaults, then the heavy program: what a program load does. */
    void loadProgram()
    {
        process.aboutToLoadState();
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < params.getNumExposed(); ++i)
                if (params.isMeta (i) == (pass == 1))
                    params.setNormalised (0, i, params.getDefaultValue (i));

        item (PI::TrackChannel, 1, 3);
        for (int n = 1; n <= kNumLfos; ++n)
        {
            item (lfoParameterIndex (n, 0), n - 1, 5);
            item (lfoParameterIndex (n, 1), n % 2, 2);
            params.setNormalised (0, lfoParameterIndex (n, 3), 0.3f + 0.1f * (float) n);
        }
        for (int v = 1; v <= kNumVoices; ++v)
        {
            auto p = [v] (VP o) { return voiceParameterIndex (v, o); };
            item (p (VP::On), 1, 2);
            item (p (VP::ShiftMode), v <= 3 ? 2 : 1, 3);
            params.setNormalised (0, p (VP::DiatonicTune), 0.3f + 0.1f * (float) v);
            params.setNormalised (0, p (VP::Tune), 0.4f + 0.04f * (float) v);
            params.setNormalised (0, p (VP::SyncTime), 0.05f * (float) v);
            params.setNormalised (0, p (VP::Feedback), 0.5f);
            item (p (VP::FilterType), 1 + v % 3, 4);
            params.setNormalised (0, p (VP::FltrCutoff), 0.6f);
            params.setNormalised (0, p (VP::FltrRes), 0.4f);
            for (VP src : { VP::TimeModSrc, VP::FeedbackModSrc, VP::TuneModSrc, VP::CutoffModSrc, VP::ResModSrc,
                            VP::PanModSrc, VP::VolModSrc })
                item (p (src), 1 + (v + (int) src) % 4, 5);
            for (VP depth : { VP::TimeMod, VP::FeedbackMod, VP::TuneMod, VP::CutoffMod, VP::ResMod, VP::PanMod,
                              VP::VolumeMod })
                params.setNormalised (0, p (depth), 0.6f);
        }
        params.setNormalised (0, PI::DryVolume, 0.7f);
    }

    AudioStreamHandle engine;
    PluginProcess process;
    ParameterManager params;
    AtomicModifiedFlag modified;
    std::unique_ptr<ParameterDelivery> delivery;
    float sampleRate;
};

void run (float rate)
{
    Effect fx (rate);
    const int block = 512;
    const int numBlocks = (int) (20.0f * rate / (float) block);
    std::vector<float> inL (block), inR (block), outL (block), outR (block);
    const float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    double phase = 0.0;

    auto render = [&]
    {
        for (int i = 0; i < block; ++i)
        {
            // a sawtooth melody the tracker can follow
            const double f = 220.0 * std::pow (2.0, (double) ((int) (phase / rate / 0.5) % 5) * 2.0 / 12.0);
            const double x = std::fmod (phase * f / rate, 1.0);
            inL[(size_t) i] = (float) (0.3 * (2.0 * x - 1.0));
            inR[(size_t) i] = inL[(size_t) i];
            phase += 1.0;
        }
        const auto t0 = std::chrono::steady_clock::now();
        fx.engine->process (ins, outs, block, false);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    };

    for (int b = 0; b < 64; ++b)
        render();

    double worst = 0.0, worstLoad = 0.0;
    const double cpu0 = threadCpuSeconds();
    for (int b = 0; b < numBlocks; ++b)
        worst = std::max (worst, render());
    const double cpu = threadCpuSeconds() - cpu0;
    const double audio = (double) numBlocks * block / rate;

    for (int k = 0; k < 20; ++k)
    {
        fx.loadProgram();
        for (int b = 0; b < 4; ++b)
            worstLoad = std::max (worstLoad, render());
    }

    const double blockSeconds = block / rate;
    std::printf ("effect %5.1f kHz stereo, 512-sample blocks: %.5f CPU s per s of audio (%.2f%% of a core, %.0fx real time)\n",
                 rate / 1000.0, cpu / audio, 100.0 * cpu / audio, audio / cpu);
    std::printf ("  worst block %.3f ms (%.1f%% of its %.2f ms); worst block after a program load %.3f ms (%.1f%%)\n",
                 worst * 1e3, 100.0 * worst / blockSeconds, blockSeconds * 1e3, worstLoad * 1e3,
                 100.0 * worstLoad / blockSeconds);
}
} // namespace

int main()
{
    run (44100.0f);
    run (96000.0f);
    return 0;
}
