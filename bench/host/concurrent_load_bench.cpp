// State loads on several host threads at once, as a host restoring or auditioning sessions may
// call: two threads load chunks (effSetChunk, two factory programs in turn), a third reads the
// chunk (effGetChunk) and a fourth sets parameters as fast as it can (setParameter); with
// "audio" a fifth processes 64-sample blocks at 48 kHz paced to the wall clock. Prints the worst
// and mean time of each kind of call and how many ran.
//   tarvo2_concurrent_load_bench [seconds] [audio] [path of the plug-in]

#include <pluginterfaces/vst2.x/aeffectx.h>

#include "tools/hostkit/HostKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace tarvo2::hostkit;
using Clock = std::chrono::steady_clock;

/** Times of one kind of call. */
struct Times
{
    std::atomic<long long> count { 0 }, totalNs { 0 }, worstNs { 0 };

    void add (Clock::duration d)
    {
        const auto ns = (long long) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count();
        ++count;
        totalNs += ns;
        auto worst = worstNs.load();
        while (ns > worst && ! worstNs.compare_exchange_weak (worst, ns)) {}
    }

    void print (const char* what) const
    {
        const long long n = count.load();
        std::printf ("%-14s %9lld calls, worst %10.3f ms, mean %9.4f ms\n", what, n, worstNs.load() * 1.0e-6,
                     n > 0 ? (double) totalNs.load() / (double) n * 1.0e-6 : 0.0);
    }
};

template <class Call>
void timed (Times& times, Call call)
{
    const auto start = Clock::now();
    call();
    times.add (Clock::now() - start);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    const bool audio = argc > 2 && std::strcmp (argv[2], "audio") == 0;
    const char* path = argc > 3 ? argv[3] : TARVO2_VST_PATH;

    // A home of its own: the plug-in's preferences and library stay out of the user's.
    if (makeTemporaryHome ("tarvo2_concurrent_load_bench_").empty())
        return 1;

    const auto bank = readFile (factoryBankPath (TARVO2_SOURCE_DIR));
    std::vector<Chunk> chunks;
    for (const char* name : { "Diatonic Choir", "Dub Delay" })
    {
        const auto program = bankProgram (bank, name);
        if (program.empty())
        {
            std::fprintf (stderr, "no factory program \"%s\"\n", name);
            return 1;
        }
        chunks.push_back (chunkOf (program));
    }

    std::string error;
    AEffect* effect = loadPlugin (path, versionOnlyCallback, 48000.0f, 64, error);
    if (effect == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, error.c_str());
        return 1;
    }

    Times loads, reads, parameters, blocks;
    std::atomic<bool> running { true };
    std::vector<std::thread> threads;
    for (int loader = 0; loader < 2; ++loader)
        threads.emplace_back ([&, loader] {
            for (int k = loader; running.load(); ++k)
            {
                auto& chunk = chunks[(size_t) k % chunks.size()];
                timed (loads, [&] { setChunk (effect, chunk); });
            }
        });
    threads.emplace_back ([&] {
        while (running.load())
            timed (reads, [&] {
                void* data = nullptr;
                effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
            });
    });
    threads.emplace_back ([&] {
        const int n = effect->numParams;
        for (long k = 0; running.load(); ++k)
            timed (parameters, [&] { effect->setParameter (effect, (int) (k % n), (float) (k % 101) / 100.0f); });
    });
    if (audio)
        threads.emplace_back ([&] {
            constexpr int kBlock = 64;
            std::vector<float> inL (kBlock, 0.1f), inR (kBlock, 0.1f), outL (kBlock), outR (kBlock);
            float* ins[] = { inL.data(), inR.data() };
            float* outs[] = { outL.data(), outR.data() };
            const auto period = std::chrono::microseconds (kBlock * 1000000 / 48000);
            auto next = Clock::now();
            while (running.load())
            {
                timed (blocks, [&] { effect->processReplacing (effect, ins, outs, kBlock); });
                next += period;
                std::this_thread::sleep_until (next);
            }
        });

    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    running = false;
    for (auto& t : threads)
        t.join();

    std::printf ("plug-in %s, %.1f s, %s\n", path, seconds, audio ? "with audio" : "without audio");
    loads.print ("effSetChunk");
    reads.print ("effGetChunk");
    parameters.print ("setParameter");
    if (audio)
        blocks.print ("block");
    closePlugin (effect);
    return 0;
}
