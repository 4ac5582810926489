// The plug-in's worst blocks as a host meets them: loads the built VST plug-in, plays a program on
// an audio thread paced to the wall clock (each block starts when its time has come, as a sound
// card would ask for it), and, when asked, loads a program every 1.5 s (--load-period S) from
// another thread through effSetChunk, as a host restoring or switching presets does. For each rate,
// block size and program it prints, as fractions of a block's duration, the mean, the 99.9th
// percentile and the worst block, in the audio thread's CPU time and in wall time (processReplacing
// from call to return, which also counts waiting and preemption), and the count of silent blocks
// (both outputs exactly zero) with those far from any load apart. The input is a sawtooth melody
// that never falls silent, and every program passes some of it through, so a silent block is a
// dropout.
//
// Programs: the heavy program (five voices, Diatonic tracking, filters, every modulation) and two
// factory programs, "Diatonic Choir" and "Choir of Five". With loads on, the loads alternate
// between the program and a partner (the heavy program's partner is "Diatonic Choir", the others'
// the heavy program), so every second load changes every parameter.
//
// After each rate and block size a "(machine)" row: fixed arithmetic paced the same way, with the
// heaviest case's mean cost. Its worst block is what this machine adds on its own (a virtual
// machine's stalls and interrupts); a plug-in's worst block near it is the machine's, not the
// plug-in's work.

#include "bench/support/HeavyProgram.h"
#include "tools/hostkit/HostKit.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Seconds between program loads. The shifter's lines hold 4.2 s: with loads further apart than
// that, as in a session, a load finds them full and its grains first read old samples.
double loadPeriod = 1.5;
constexpr double kFarFromLoad = 0.05; // a silent block this far from every load is unexplained

double clockSeconds (clockid_t id)
{
    timespec t {};
    clock_gettime (id, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void sleepUntil (double monotonicSeconds)
{
    timespec t {};
    t.tv_sec = (time_t) monotonicSeconds;
    t.tv_nsec = (long) ((monotonicSeconds - (double) t.tv_sec) * 1e9);
    while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0)
    {
    }
}

using namespace tarvo2::hostkit;

struct Program
{
    std::string name;
    Chunk chunk;
    int partner = 0;
};

struct Case
{
    float rate = 48000.0f;
    int block = 128;
    int program = 0;
    bool loads = false;
};

/** The value at fraction q (0 lowest, 1 highest) of the values, which it sorts. */
double quantile (std::vector<double>& v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[(size_t) (q * (double) (v.size() - 1) + 0.5)];
}

double mean (const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return v.empty() ? 0.0 : s / (double) v.size();
}

void raisePriority()
{
    sched_param p {};
    p.sched_priority = std::max (1, sched_get_priority_max (SCHED_FIFO) - 10);
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) != 0)
    {
        static bool told = false;
        if (! told)
            std::fprintf (stderr, "(no real-time priority for the audio thread: running at normal priority)\n");
        told = true;
    }
}

void pinTo (int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (cpu, &set);
    pthread_setaffinity_np (pthread_self(), sizeof set, &set);
}

/** Each block's share of its duration, in the thread's CPU time and in wall time, and its start. */
struct Timing
{
    std::vector<double> cpu, wall, start;
};

/** Runs warm blocks unpaced, then blocks paced to the wall clock from just after measureStart is
    set, calling before (b) and then, timed, block() for each, and after (b) once it is timed. */
template <typename Before, typename Block, typename After>
Timing pace (double blockSeconds, int warmBlocks, int blocks, int cpu, std::atomic<double>& measureStart,
             Before&& before, Block&& block, After&& after)
{
    Timing t { std::vector<double> ((size_t) blocks), std::vector<double> ((size_t) blocks),
               std::vector<double> ((size_t) blocks) };
    raisePriority();
    pinTo (cpu);
    for (int b = 0; b < warmBlocks; ++b)
        block();

    const double t0 = clockSeconds (CLOCK_MONOTONIC) + 0.01;
    measureStart.store (t0);
    for (int b = 0; b < blocks; ++b)
    {
        sleepUntil (t0 + (double) b * blockSeconds);
        before (b);
        const double w0 = clockSeconds (CLOCK_MONOTONIC);
        const double c0 = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
        block();
        const double c1 = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
        const double w1 = clockSeconds (CLOCK_MONOTONIC);
        t.cpu[(size_t) b] = (c1 - c0) / blockSeconds;
        t.wall[(size_t) b] = (w1 - w0) / blockSeconds;
        t.start[(size_t) b] = w0;
        after (b);
    }
    return t;
}

struct Outcome
{
    double cpuMean = 0, cpuP999 = 0, cpuMax = 0, wallMean = 0, wallP999 = 0, wallMax = 0;
    int blocks = 0, silent = 0, silentFar = 0, loads = 0;
    double loadMs = 0; // the longest effSetChunk call
};

void summarise (Timing& t, Outcome& out)
{
    out.cpuMean = mean (t.cpu);
    out.wallMean = mean (t.wall);
    out.cpuP999 = quantile (t.cpu, 0.999);
    out.wallP999 = quantile (t.wall, 0.999);
    out.cpuMax = t.cpu.empty() ? 0.0 : t.cpu.back(); // sorted by quantile()
    out.wallMax = t.wall.empty() ? 0.0 : t.wall.back();
}

/** One case in a fresh instance. With loadsBetweenBlocks, the loads are made on the audio thread
    just before the block due at their time, untimed, so every run loads before the same blocks;
    otherwise a host thread makes them at their time. keep, when given, receives the timings. */
Outcome runCase (const PluginLibrary& library, const std::vector<Program>& programs, const Case& c, double seconds, int cpu,
                 bool loadsBetweenBlocks = false, Timing* keep = nullptr)
{
    Outcome out;
    AEffect* effect = library.createEffect (versionOnlyCallback);
    if (effect == nullptr)
    {
        std::fprintf (stderr, "the plug-in gave no effect\n");
        std::exit (1);
    }
    auto dispatch = [effect] (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0.0f) { return effect->dispatcher (effect, opcode, index, value, ptr, opt); };
    auto load = [&] (const Program& p) { setChunk (effect, p.chunk); };

    dispatch (effOpen);
    dispatch (effSetSampleRate, 0, 0, nullptr, c.rate);
    dispatch (effSetBlockSize, 0, c.block);
    load (programs[(size_t) c.program]);
    dispatch (effMainsChanged, 0, 1);

    const int n = c.block;
    const double blockSeconds = (double) n / c.rate;
    const int warmBlocks = (int) (1.0 * c.rate / n);
    const int blocks = std::max (1, (int) (seconds * c.rate / n));
    const size_t inputLength = (size_t) (8.0 * c.rate);
    std::vector<float> input (inputLength);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = bench::heavyInput (i, c.rate);

    std::vector<char> silent ((size_t) blocks, 0);
    std::vector<std::pair<double, double>> loadTimes;
    std::atomic<bool> running { true };
    std::atomic<double> measureStart { 0.0 };
    Timing timing;

    // Alternates the program and its partner; one thread makes the loads, the audio thread or a host thread.
    int which = c.program;
    auto loadNext = [&]
    {
        which = which == c.program ? programs[(size_t) c.program].partner : c.program;
        const double l0 = clockSeconds (CLOCK_MONOTONIC);
        load (programs[(size_t) which]);
        const double l1 = clockSeconds (CLOCK_MONOTONIC);
        loadTimes.push_back ({ l0, l1 });
        out.loadMs = std::max (out.loadMs, 1000.0 * (l1 - l0));
    };

    std::thread audio ([&]
    {
        std::vector<float> outL ((size_t) n), outR ((size_t) n);
        float* outputs[] = { outL.data(), outR.data() };
        size_t next = 0;
        auto process = [&]
        {
            if (next + (size_t) n > input.size())
                next = 0;
            float* inputs[] = { input.data() + next, input.data() + next };
            next += (size_t) n;
            effect->processReplacing (effect, inputs, outputs, n);
        };
        auto checkSilence = [&] (int b)
        {
            bool quiet = true;
            for (int i = 0; i < n && quiet; ++i)
                quiet = outL[(size_t) i] == 0.0f && outR[(size_t) i] == 0.0f;
            silent[(size_t) b] = quiet ? 1 : 0;
        };
        int nextLoad = 0;
        auto loadBetween = [&] (int b)
        {
            if (! (c.loads && loadsBetweenBlocks))
                return;
            const int due = (int) ((0.75 + loadPeriod * nextLoad) * c.rate / n + 0.5);
            if (b != due || b + (int) (0.1 * c.rate / n) > blocks)
                return;
            ++nextLoad;
            loadNext();
        };
        // warm blocks fill the lines and settle the tracker
        timing = pace (blockSeconds, warmBlocks, blocks, cpu, measureStart, loadBetween, process, checkSilence);
        running.store (false);
    });

    if (c.loads && ! loadsBetweenBlocks)
    {
        while (measureStart.load() == 0.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const double t0 = measureStart.load();
        for (int k = 0;; ++k)
        {
            const double due = t0 + 0.75 + loadPeriod * k;
            if (due + 0.1 > t0 + (double) blocks * blockSeconds)
                break;
            sleepUntil (due);
            if (! running.load())
                break;
            loadNext();
        }
    }
    audio.join();
    dispatch (effMainsChanged, 0, 0);
    dispatch (effClose);

    out.blocks = blocks;
    out.loads = (int) loadTimes.size();
    for (int b = 0; b < blocks; ++b)
    {
        if (silent[(size_t) b] == 0)
            continue;
        ++out.silent;
        const double s = timing.start[(size_t) b];
        bool near = false;
        for (const auto& [l0, l1] : loadTimes)
            near = near || (s + blockSeconds > l0 - kFarFromLoad && s < l1 + kFarFromLoad);
        if (! near)
            ++out.silentFar;
    }
    if (keep != nullptr)
        *keep = timing;
    summarise (timing, out);
    return out;
}

/** The machine's own share of the worst blocks: a fixed amount of arithmetic a block, as much on
    average as the plug-in took (meanShare of the block), paced the same way on the same core.
    Whatever its worst block shows above its mean is the machine's (preemption, interrupts,
    frequency changes), not the plug-in's. */
Outcome runReference (const Case& c, double seconds, int cpu, double meanShare)
{
    const double blockSeconds = (double) c.block / c.rate;
    const int blocks = std::max (1, (int) (seconds * c.rate / c.block));
    volatile double sink = 0.0;
    auto work = [&sink] (long steps)
    {
        double x = sink;
        for (long i = 0; i < steps; ++i)
            x = x * 0.999999 + 1.0e-9;
        sink = x;
    };
    // steps per second of thread time, from a short run
    const double c0 = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
    work (20000000);
    const double stepsPerSecond = 20000000.0 / std::max (1.0e-6, clockSeconds (CLOCK_THREAD_CPUTIME_ID) - c0);
    const long steps = std::max (1L, (long) (meanShare * blockSeconds * stepsPerSecond));

    Outcome out;
    std::atomic<double> measureStart { 0.0 };
    Timing timing;
    std::thread audio ([&]
    {
        timing = pace (blockSeconds, (int) (0.2 * c.rate / c.block), blocks, cpu, measureStart, [] (int) {},
                       [&] { work (steps); }, [] (int) {});
    });
    audio.join();
    out.blocks = blocks;
    summarise (timing, out);
    return out;
}

/** runCase K times; the CPU figures from each block's least CPU time over the runs, the rest
    from the first run. */
Outcome runRepeated (const PluginLibrary& library, const std::vector<Program>& programs, const Case& c, double seconds, int cpu,
                     int repeats)
{
    Timing least;
    Outcome out;
    for (int r = 0; r < repeats; ++r)
    {
        Timing t;
        const auto o = runCase (library, programs, c, seconds, cpu, true, &t);
        if (r == 0)
        {
            out = o;
            least = t;
        }
        else
            for (size_t b = 0; b < least.cpu.size() && b < t.cpu.size(); ++b)
                least.cpu[b] = std::min (least.cpu[b], t.cpu[b]);
    }
    Outcome fromLeast;
    summarise (least, fromLeast);
    out.cpuMean = fromLeast.cpuMean;
    out.cpuP999 = fromLeast.cpuP999;
    out.cpuMax = fromLeast.cpuMax;
    return out;
}

std::vector<double> numbers (const char* list)
{
    std::vector<double> v;
    std::stringstream s (list);
    std::string item;
    while (std::getline (s, item, ','))
        if (! item.empty())
            v.push_back (std::atof (item.c_str()));
    return v;
}
} // namespace

// Options:
//   --quick            every rate, 64- and 128-sample blocks, the heavy program, 3 s a case
//   --seconds S        audio per case (default 6; 3 in quick mode)
//   --rates A,B,...    rates in Hz (default 44100,48000,96000,192000)
//   --blocks A,B,...   block sizes (default 32,64,128,512)
//   --programs A,B     0 heavy, 1 "Diatonic Choir", 2 "Choir of Five" (default all)
//   --loads off|on|both (default both)
//   --cpu N            pins the audio thread to core N
//   --repeat K         runs each case K times, each in a fresh instance with its loads made on the
//                      audio thread between the same blocks, and gives the CPU columns from each
//                      block's least time over the runs: a stall of the machine seldom hits the
//                      same block twice, the plug-in's own work does every time
//   --no-reference     leaves out the "(machine)" row that follows each rate and block size: a
//                      fixed amount of arithmetic a block, as much as the heaviest case's mean,
//                      paced the same way, so the machine's own stalls can be told apart
//   a path ending in .so: the plug-in to load (the one built beside this bench otherwise)
int main (int argc, char** argv)
{
    const char* path = TARVO2_VST_PATH;
    double seconds = 6.0;
    bool secondsGiven = false;
    std::vector<double> rates { 44100, 48000, 96000, 192000 };
    std::vector<double> blockSizes { 32, 64, 128, 512 };
    std::vector<double> programList { 0, 1, 2 };
    std::vector<bool> loadModes { false, true };
    int cpu = -1;
    bool reference = true;
    int repeats = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--quick")
        {
            blockSizes = { 64, 128 };
            programList = { 0 };
            if (! secondsGiven)
                seconds = 3.0;
        }
        else if (a == "--seconds" && hasValue)
        {
            seconds = std::atof (argv[++i]);
            secondsGiven = true;
        }
        else if (a == "--rates" && hasValue)
            rates = numbers (argv[++i]);
        else if (a == "--blocks" && hasValue)
            blockSizes = numbers (argv[++i]);
        else if (a == "--programs" && hasValue)
            programList = numbers (argv[++i]);
        else if (a == "--repeat" && hasValue)
            repeats = std::max (1, std::atoi (argv[++i]));
        else if (a == "--load-period" && hasValue)
            loadPeriod = std::max (0.2, std::atof (argv[++i]));
        else if (a == "--no-reference")
            reference = false;
        else if (a == "--cpu" && hasValue)
            cpu = std::atoi (argv[++i]);
        else if (a == "--loads" && hasValue)
        {
            const std::string m (argv[++i]);
            loadModes = m == "on" ? std::vector<bool> { true } : m == "off" ? std::vector<bool> { false }
                                                                             : std::vector<bool> { false, true };
        }
        else if (a.size() > 3 && a.compare (a.size() - 3, 3, ".so") == 0)
            path = argv[i];
        else
        {
            std::fprintf (stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    // Never dlclose: JUCE's message thread may outlive effClose.
    const PluginLibrary library (path);
    if (! library.isLoaded())
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, library.error().c_str());
        return 1;
    }

    std::vector<Program> programs (3);
    {
        // The heavy program's chunk, as the plug-in writes it.
        AEffect* effect = library.createEffect (versionOnlyCallback);
        if (effect == nullptr)
            return 1;
        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
        bench::setHeavyProgram ([effect] (int index, float value) { effect->setParameter (effect, index, value); });
        programs[0] = { "heavy", getChunk (effect), 1 };
        effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    }
    const auto bank = readFile (TARVO2_FACTORY_BANK);
    const char* names[] = { "Diatonic Choir", "Choir of Five" };
    for (int i = 0; i < 2; ++i)
    {
        const auto xml = bankProgram (bank, names[i]);
        if (xml.empty())
        {
            std::fprintf (stderr, "no factory program \"%s\" in %s\n", names[i], TARVO2_FACTORY_BANK);
            return 1;
        }
        programs[(size_t) (i + 1)] = { names[i], chunkOf (xml), 0 };
    }

    std::printf ("Paced blocks in a host, %g s a case, loads every %g s; fractions of the block's duration "
                 "(thread CPU time | wall time); silent blocks (far from loads)\n", seconds, loadPeriod);
    if (repeats > 1)
        std::printf ("CPU columns: each block's least over %d runs, loads between blocks; wall and silence: the first run\n",
                     repeats);
    std::printf ("%-8s %5s %-15s %-5s | %7s %7s %7s | %7s %7s %7s | %6s %4s | %5s %7s\n", "rate", "block", "program",
                 "loads", "cpu avg", "p99.9", "worst", "wal avg", "p99.9", "worst", "silent", "far", "loads",
                 "load ms");
    auto print = [] (const Case& c, const char* name, const char* loads, const Outcome& o)
    {
        std::printf ("%-8.1f %5d %-15s %-5s | %7.3f %7.3f %7.3f | %7.3f %7.3f %7.3f | %6d %4d | %5d %7.2f\n",
                     c.rate / 1000.0, c.block, name, loads, o.cpuMean, o.cpuP999, o.cpuMax, o.wallMean, o.wallP999,
                     o.wallMax, o.silent, o.silentFar, o.loads, o.loadMs);
        std::fflush (stdout);
    };
    for (double rate : rates)
        for (double block : blockSizes)
        {
            double heaviestMean = 0.0;
            for (double p : programList)
                for (bool loads : loadModes)
                {
                    const Case c { (float) rate, (int) block, (int) p, loads };
                    const auto o = repeats > 1 ? runRepeated (library, programs, c, seconds, cpu, repeats)
                                               : runCase (library, programs, c, seconds, cpu);
                    heaviestMean = std::max (heaviestMean, o.cpuMean);
                    print (c, programs[(size_t) c.program].name.c_str(), loads ? "on" : "off", o);
                }
            if (reference)
            {
                const Case c { (float) rate, (int) block, 0, false };
                print (c, "(machine)", "-", runReference (c, seconds, cpu, heaviestMean));
            }
        }
    return 0;
}
