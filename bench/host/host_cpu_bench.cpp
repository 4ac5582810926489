// The effect's load as a host sees it: loads the built VST plug-in, sets the heavy program
// through setParameter (five voices, Diatonic tracking, filters, every modulation, four LFOs),
// and times processReplacing on 512-sample stereo blocks. Prints the share of one core (the
// calling thread's CPU time per second of audio) at each rate: the median of several runs, and
// for a busy machine, where other work only ever adds time, the low quartile and the lowest run.
// Only the processReplacing calls are timed; the input is made and the output hashed (FNV-1a
// over the bits of the warm-up blocks, to show that a build change keeps the sound) outside.

#include "bench/support/HeavyProgram.h"
#include "tools/hostkit/HostKit.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 512;

/** Pins the calling thread to one core for its lifetime in scope, then gives it back every core it
    had. Threads the plug-in starts before the pin keep every core: a host's audio thread is
    pinned, not the plug-in's message thread or loader. */
struct ScopedPin
{
    explicit ScopedPin (int cpu)
    {
        if (cpu < 0 || pthread_getaffinity_np (pthread_self(), sizeof before, &before) != 0)
            return;
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (cpu, &set);
        pinned = pthread_setaffinity_np (pthread_self(), sizeof set, &set) == 0;
        if (! pinned)
            std::fprintf (stderr, "cannot pin to core %d; running unpinned\n", cpu);
    }
    ~ScopedPin()
    {
        if (pinned)
            pthread_setaffinity_np (pthread_self(), sizeof before, &before);
    }
    cpu_set_t before {};
    bool pinned = false;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** The value at fraction q (0 lowest, 0.5 median) of the sorted values. */
double quantile (std::vector<double> v, double q)
{
    std::sort (v.begin(), v.end());
    return v[(size_t) (q * (double) (v.size() - 1) + 0.5)];
}

/** One plug-in instance at a rate: the shares of a core of each run. False when it cannot load. */
bool measure (const tarvo2::hostkit::PluginLibrary& library, float rate, double seconds, int runs, int cpu)
{
    AEffect* effect = library.createEffect (tarvo2::hostkit::versionOnlyCallback);
    if (effect == nullptr)
    {
        std::fprintf (stderr, "the plug-in gave no effect\n");
        return false;
    }
    auto dispatch = [effect] (VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    { return effect->dispatcher (effect, opcode, 0, value, ptr, opt); };

    dispatch (effOpen);
    dispatch (effSetSampleRate, 0, nullptr, rate);
    dispatch (effSetBlockSize, kBlock);
    bench::setHeavyProgram ([effect] (int index, float value) { effect->setParameter (effect, index, value); });
    dispatch (effMainsChanged, 1);
    const ScopedPin pin (cpu);

    const int blocksPerRun = std::max (1, (int) (seconds * rate / kBlock));
    const int warmBlocks = (int) (2.0 * rate / kBlock); // tracker and lines settled, LFOs running
    std::vector<float> input ((size_t) (warmBlocks + blocksPerRun) * kBlock);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = bench::heavyInput (i, rate);
    std::vector<float> outL (kBlock), outR (kBlock);
    float* outputs[] = { outL.data(), outR.data() };
    size_t next = 0;
    auto block = [&]
    {
        if (next + kBlock > input.size())
            next = 0;
        float* inputs[] = { input.data() + next, input.data() + next };
        next += kBlock;
        effect->processReplacing (effect, inputs, outputs, kBlock);
    };

    std::uint64_t hash = 1469598103934665603ull;
    for (int b = 0; b < warmBlocks; ++b)
    {
        block();
        for (const float* channel : outputs)
            for (int i = 0; i < kBlock; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, channel + i, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    std::vector<double> shares;
    for (int r = 0; r < runs; ++r)
    {
        const double c0 = threadCpuSeconds();
        for (int b = 0; b < blocksPerRun; ++b)
            block();
        const double cpu = threadCpuSeconds() - c0;
        shares.push_back (100.0 * cpu / ((double) blocksPerRun * kBlock / rate));
    }
    dispatch (effMainsChanged, 0);
    dispatch (effClose);

    std::printf ("plug-in in a host %5.1f kHz stereo, 512-sample blocks: %.3f%% of a core (median of %d runs of %g s;"
                 " low quartile %.3f%%, lowest %.3f%%, highest %.3f%%)\n",
                 rate / 1000.0, quantile (shares, 0.5), runs, seconds, quantile (shares, 0.25), quantile (shares, 0.0),
                 quantile (shares, 1.0));
    std::printf ("  output hash of the warm-up blocks %016llx\n", (unsigned long long) hash);
    return true;
}
} // namespace

// Arguments: optionally --cpu N, then optionally the plug-in to load (a path ending in .so; the
// one built beside this bench otherwise), then seconds of audio per run (10), runs (7) and the
// rates in Hz (44100 48000 96000). For steady figures pin the timed thread to a quiet core with
// --cpu 3: only this thread is pinned, as a host's audio thread would be, while the plug-in's
// message thread (JUCE wakes it every millisecond) stays free to run elsewhere. Pinning the whole
// process instead (taskset -c 3) puts that thread on the same core and its wake-ups in the figures.
int main (int argc, char** argv)
{
    const char* path = TARVO2_VST_PATH;
    int cpu = -1;
    if (argc > 2 && std::string (argv[1]) == "--cpu")
    {
        cpu = std::atoi (argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc > 1)
    {
        const std::string first (argv[1]);
        if (first.size() > 3 && first.compare (first.size() - 3, 3, ".so") == 0)
        {
            path = argv[1];
            --argc;
            ++argv;
        }
    }
    // Never dlclose: JUCE's message thread may outlive effClose.
    const tarvo2::hostkit::PluginLibrary library (path);
    if (! library.isLoaded())
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, library.error().c_str());
        return 1;
    }
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    const int runs = argc > 2 ? std::max (1, std::atoi (argv[2])) : 7;
    std::vector<float> rates;
    for (int i = 3; i < argc; ++i)
        rates.push_back ((float) std::atof (argv[i]));
    if (rates.empty())
        rates = { 44100.0f, 48000.0f, 96000.0f };
    for (float rate : rates)
        if (! measure (library, rate, seconds, runs, cpu))
            return 1;
    return 0;
}
