// The effect's load as a host sees it: loads the built VST plug-in, sets the heavy program
// through setParameter (five voices, Diatonic tracking, filters, every modulation, four LFOs),
// and times processReplacing on 512-sample stereo blocks. Prints the share of one core (the
// calling thread's CPU time per second of audio), the median of several runs, at each rate.

#include "bench/support/HeavyProgram.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 512;

VstIntPtr answerVersion (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

/** One plug-in instance at a rate: the shares of a core of each run. False when it cannot load. */
bool measure (void* library, float rate, double seconds, int runs)
{
    auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry (answerVersion) : nullptr;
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

    for (int b = 0; b < warmBlocks; ++b)
        block();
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

    std::printf ("plug-in in a host %5.1f kHz stereo, 512-sample blocks: %.2f%% of a core (median of %d runs of %.0f s;"
                 " lowest %.2f%%, highest %.2f%%)\n",
                 rate / 1000.0, median (shares), runs, seconds, *std::min_element (shares.begin(), shares.end()),
                 *std::max_element (shares.begin(), shares.end()));
    return true;
}
} // namespace

// Arguments: optionally the plug-in to load (a path ending in .so; the one built beside this
// bench otherwise), then seconds of audio per run (10), runs (7) and the rates in Hz (44100
// 48000 96000). Pin it to one core for steady figures: taskset -c 3 tarvo2_host_cpu_bench
int main (int argc, char** argv)
{
    const char* path = TARVO2_VST_PATH;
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
    void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, dlerror());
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
        if (! measure (library, rate, seconds, runs))
            return 1;
    return 0;
}
