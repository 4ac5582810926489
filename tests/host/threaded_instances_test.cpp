// Instances made, run and closed on several host threads at once, as hosts that load a session's
// plug-ins on worker threads and plug-in scanners do: every thread makes its own instance (entry
// point, effOpen, rate, block size, resume), processes blocks and closes it, all at the same moment,
// round after round, through the built plug-in.

#include "tools/hostkit/HostKit.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;

namespace
{
int fromEnvironment (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    const int value = text != nullptr ? std::atoi (text) : 0;
    return value > 0 ? value : fallback;
}

/** Lets a group of threads start each round together: the last to arrive releases the others,
    which spin, so that they start within a few microseconds of each other. */
class RoundGate
{
public:
    explicit RoundGate (int parties) : parties (parties) {}

    void arriveAndWait()
    {
        const int myGeneration = generation.load();
        if (arrived.fetch_add (1) + 1 == parties)
        {
            arrived = 0;
            ++generation;
            return;
        }
        while (generation.load() == myGeneration)
            std::this_thread::yield();
    }

private:
    const int parties;
    std::atomic<int> arrived { 0 }, generation { 0 };
};

/** Ends the program with a message when no round has finished for a long time: a hang in
    effClose or in the entry point would otherwise hold the test run until ctest's timeout. */
class RoundWatchdog
{
public:
    explicit RoundWatchdog (int limitSeconds)
    {
        watcher = std::thread ([this, limitSeconds]
                               {
                                   auto last = completed.load();
                                   auto since = std::chrono::steady_clock::now();
                                   while (! done)
                                   {
                                       std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the watch's step
                                       if (completed.load() != last)
                                       {
                                           last = completed.load();
                                           since = std::chrono::steady_clock::now();
                                       }
                                       else if (std::chrono::steady_clock::now() - since > tarvo2::test::scaled (std::chrono::seconds (limitSeconds)))
                                       {
                                           std::fprintf (stderr, "no instance closed for %d s after %d: the plug-in hangs\n",
                                                         limitSeconds * tarvo2::test::timeScale(), last);
                                           std::_Exit (3);
                                       }
                                   }
                               });
    }

    ~RoundWatchdog()
    {
        done = true;
        watcher.join();
    }

    std::atomic<int> completed { 0 };

private:
    std::atomic<bool> done { false };
    std::thread watcher;
};

/** Twenty blocks of a tone through the instance; false when the output is not finite. */
bool processBlocks (AEffect* effect, int blockSize, int blocks)
{
    std::vector<float> inL ((size_t) blockSize), inR ((size_t) blockSize), outL ((size_t) blockSize),
        outR ((size_t) blockSize);
    float* ins[] = { inL.data(), inR.data() };
    float* outs[] = { outL.data(), outR.data() };
    bool finite = true;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            inL[(size_t) i] = inR[(size_t) i] = 0.3f * std::sin ((float) (b * blockSize + i) * 0.0627f);
        effect->processReplacing (effect, ins, outs, blockSize);
        for (int i = 0; i < blockSize; ++i)
            finite = finite && std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]);
    }
    return finite;
}
} // namespace

// Rounds and threads: TARVO2_INSTANCE_ROUNDS and TARVO2_INSTANCE_THREADS change them (a longer
// run, several hundred rounds, takes minutes: making an instance reads the factory bank and builds
// the graph).
TEST (ThreadedInstances, MadeRunAndClosedOnSeveralThreadsAtOnce)
{
    const int rounds = fromEnvironment ("TARVO2_INSTANCE_ROUNDS", 100);
    const int threads = fromEnvironment ("TARVO2_INSTANCE_THREADS", 4);
    constexpr int kBlockSize = 256;
    constexpr int kBlocks = 20;

    RoundGate gate (threads);
    RoundWatchdog watchdog (fromEnvironment ("TARVO2_INSTANCE_ROUND_LIMIT", 120));
    std::atomic<int> failures { 0 };
    std::mutex problemLock;
    std::string firstProblem;
    const auto report = [&] (const std::string& problem)
    {
        const std::lock_guard<std::mutex> lock (problemLock);
        if (failures++ == 0)
            firstProblem = problem;
    };

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t)
        hosts.emplace_back ([&, t]
                            {
                                for (int round = 0; round < rounds; ++round)
                                {
                                    // The first half of the rounds start together; in the second half each
                                    // thread goes on at its own pace, so that closing overlaps making.
                                    if (round <= rounds / 2)
                                        gate.arriveAndWait();
                                    std::string error;
                                    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f,
                                                                  kBlockSize, error);
                                    if (effect == nullptr)
                                        report ("round " + std::to_string (round) + ", thread " + std::to_string (t)
                                                + ": " + error);
                                    else
                                    {
                                        if (! processBlocks (effect, kBlockSize, kBlocks))
                                            report ("round " + std::to_string (round) + ": output not finite");
                                        closePlugin (effect);
                                    }
                                    ++watchdog.completed;
                                }
                            });
    for (auto& h : hosts)
        h.join();
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("%d rounds of %d threads making, running (%d blocks) and closing an instance: %.1f s, %.1f ms a round\n",
                 rounds, threads, kBlocks, seconds, 1000.0 * seconds / rounds);
    EXPECT_EQ (watchdog.completed.load(), rounds * threads);
    EXPECT_EQ (failures.load(), 0) << firstProblem;
}
