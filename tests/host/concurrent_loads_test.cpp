// State loads on several host threads at once, through the built plug-in: two threads load
// chunks (effSetChunk), a third reads the chunk (effGetChunk) and a fourth sets parameters as
// fast as it can (setParameter), with no audio running, as a host restoring a session while its
// automation plays does. A load must never wait behind the stream of other calls. The plug-in's
// times under that load are measured by bench/host/concurrent_load_bench.cpp; here only a
// generous bound is checked.

#include "tools/hostkit/HostKit.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

namespace
{
using Clock = std::chrono::steady_clock;

/** The chunk of a factory program, by name; empty when the bank has none of that name. */
tarvo2::hostkit::Chunk factoryProgramChunk (const std::string& name)
{
    using namespace tarvo2::hostkit;
    const auto program = bankProgram (readFile (factoryBankPath (TARVO2_SOURCE_DIR)), name);
    return program.empty() ? Chunk() : chunkOf (program);
}

/** The longest of the calls timed into it, from any thread. */
struct Worst
{
    std::atomic<long long> ms { 0 };
    std::atomic<int> calls { 0 };

    template <class Call>
    void time (Call call)
    {
        const auto start = Clock::now();
        call();
        const auto took = (long long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
        ++calls;
        auto worst = ms.load();
        while (took > worst && ! ms.compare_exchange_weak (worst, took)) {}
    }
};
} // namespace

// Twenty seconds of it; under an emulator (the 32-bit build where the kernel cannot start it),
// 20 to 40 times slower, the bound is as many times longer as tarvo2::test::emulatorFactor says.
TEST (ConcurrentLoads, NoLoadWaitsBehindAStreamOfParameterChangesAndChunkReads)
{
    const long long boundMs = tarvo2::test::scaledMs (2000 * tarvo2::test::emulatorFactor());

    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f,
                                                   64, error);
    ASSERT_NE (effect, nullptr) << error;
    std::vector<tarvo2::hostkit::Chunk> chunks { factoryProgramChunk ("Diatonic Choir"), factoryProgramChunk ("Dub Delay") };
    ASSERT_FALSE (chunks[0].empty() || chunks[1].empty()) << "the factory programs are missing";

    Worst loads, reads, changes;
    std::atomic<bool> running { true };
    std::vector<std::thread> threads;
    for (int loader = 0; loader < 2; ++loader)
        threads.emplace_back ([&, loader] {
            for (int k = loader; running.load(); ++k)
            {
                auto& chunk = chunks[(size_t) k % 2];
                loads.time ([&] { tarvo2::hostkit::setChunk (effect, chunk); });
            }
        });
    threads.emplace_back ([&] {
        while (running.load())
            reads.time ([&] {
                void* data = nullptr;
                effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
            });
    });
    threads.emplace_back ([&] {
        for (long k = 0; running.load(); ++k)
            changes.time ([&] { effect->setParameter (effect, (int) (k % effect->numParams), (float) (k % 101) / 100.0f); });
    });

    std::this_thread::sleep_for (std::chrono::seconds (20)); // how long the threads run together: by design
    running = false;
    for (auto& t : threads)
        t.join();

    EXPECT_GT (loads.calls.load(), 2);
    EXPECT_LT (loads.ms.load(), boundMs) << "the longest effSetChunk, of " << loads.calls.load();
    EXPECT_LT (reads.ms.load(), boundMs) << "the longest effGetChunk, of " << reads.calls.load();
    EXPECT_LT (changes.ms.load(), boundMs) << "the longest setParameter, of " << changes.calls.load();

    // Afterwards the effect still loads a program at once.
    const auto start = Clock::now();
    tarvo2::hostkit::setChunk (effect, chunks[0]);
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count(), boundMs);
    tarvo2::hostkit::closePlugin (effect);
}
