// Renders a graph of about a hundred modules across the main, voice and output chains in
// 512-sample blocks and prints the CPU time per second of audio.

#include "engine/mox_eventqueue.h"
#include "engine/voice/mox_audiostream.h"
#include "tests/support/probe_modules.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

int buildGraph (AudioStream& e)
{
    probe::registerAll (e);
    e.setSampleRate (kRate);
    e.createVoiceManager();
    e.createVoiceChains();
    for (int c = 6; c <= 9; ++c)
        e.addOrderSource (c, 5);

    int count = 0;
    auto make = [&] (int type, int chain, int id) {
        if (e.createModule (type, chain, id) >= 0)
            count += chain == kChainAllVoices ? 5 : 1;
    };

    // main chain: a source and a cascade of gains and adders
    make (probe::kSourceType, kChainMain, 1);
    int prev = 1;
    for (int i = 0; i < 20; ++i)
    {
        const int id = 2 + i;
        make ((i % 2) ? probe::kAddType : probe::kGainType, kChainMain, id);
        e.connect (kChainMain, prev, 0, kChainMain, id, 0);
        if (i % 2)
            e.connect (kChainMain, 1, 0, kChainMain, id, 1);
        prev = id;
    }

    // voice chains: twelve modules each, the last one private and read by the output chain
    e.addPrivateBuffer (60);
    for (int i = 0; i < 12; ++i)
    {
        const int id = i == 11 ? 60 : 40 + i;
        make ((i % 3 == 1) ? probe::kAddType : probe::kGainType, kChainAllVoices, id);
        const int src = i == 0 ? -1 : (i == 11 ? 50 : 40 + i - 1);
        if (src < 0)
            e.connect (kChainMain, prev, 0, kChainAllVoices, id, 0);
        else
            e.connect (kChainAllVoices, src, 0, kChainAllVoices, id, 0);
        if (i % 3 == 1)
            e.connect (kChainMain, prev, 0, kChainAllVoices, id, 1);
    }

    // output chain: sum the five voices, then a few gains
    make (probe::kAddType, kChainOutput, 1);
    e.connect (5, 60, 0, kChainOutput, 1, 0);
    e.connect (6, 60, 0, kChainOutput, 1, 1);
    make (probe::kAddType, kChainOutput, 2);
    e.connect (7, 60, 0, kChainOutput, 2, 0);
    e.connect (8, 60, 0, kChainOutput, 2, 1);
    make (probe::kAddType, kChainOutput, 3);
    e.connect (kChainOutput, 1, 0, kChainOutput, 3, 0);
    e.connect (kChainOutput, 2, 0, kChainOutput, 3, 1);
    make (probe::kAddType, kChainOutput, 4);
    e.connect (kChainOutput, 3, 0, kChainOutput, 4, 0);
    e.connect (9, 60, 0, kChainOutput, 4, 1);
    prev = 4;
    for (int i = 0; i < 6; ++i)
    {
        make (probe::kGainType, kChainOutput, 10 + i);
        e.connect (kChainOutput, prev, 0, kChainOutput, 10 + i, 0);
        prev = 10 + i;
    }

    e.setupInputRoutes();
    e.setupOutputRoutes();
    e.setOutputRoute (0, prev);
    e.setOutputRoute (1, prev);
    e.setOutputRouteActive (0, true);
    e.setOutputRouteActive (1, true);
    e.setActive (true);

    EventSender s;
    s.open (e);
    for (int c = 5; c <= 9; ++c)
    {
        s.setTarget (c, 0);
        s.sendBool (EngineEventType::SetChainOn, true);
    }
    s.close();
    return count;
}
} // namespace

int main()
{
    AudioStream engine;
    const int modules = buildGraph (engine);

    std::vector<float> left (kBlock), right (kBlock);
    float* outs[2] = { left.data(), right.data() };

    const double seconds = 60.0;
    const int blocks = (int) (seconds * kRate / kBlock);

    EventSender sender; // one automation event per block, as a host would send
    const auto start = std::chrono::steady_clock::now();
    double checksum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        sender.open (engine);
        sender.setTarget (kChainMain, 2);
        sender.setTime (b % kBlock);
        sender.sendFloat (EngineEventType::SetValue, 1.0e-6f * (float) (b % 7));
        sender.close();
        engine.process (nullptr, outs, kBlock, false);
        checksum += left[(size_t) (b % kBlock)];
    }
    const double cpu = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("graph: %d modules (main, 5 voice chains, output), %d-sample blocks at %.0f Hz\n", modules, kBlock, kRate);
    std::printf ("rendered %.1f s of audio in %.3f s: %.5f CPU seconds per second of audio (%.2f%% of one core)\n",
                 seconds, cpu, cpu / seconds, 100.0 * cpu / seconds);
    std::printf ("engine CPU meter: %.3f%%   (checksum %g)\n", engine.getCpuLoad(), checksum);
    return 0;
}
