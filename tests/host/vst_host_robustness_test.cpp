// The built plug-in in a host under conditions a real session meets: a non-finite or overflowing
// input sample from an upstream plug-in, and program loads from the host's own thread while the
// audio thread runs. The effect must keep a clean state and never fall silent on its own.

#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using tarvo2::hostkit::chunkOf;

/** Every program of the factory bank, as the "Program" element's text, with its name. */
std::vector<tarvo2::hostkit::BankProgram> factoryPrograms()
{
    using namespace tarvo2::hostkit;
    return bankPrograms (readFile (factoryBankPath (TARVO2_SOURCE_DIR)));
}

const std::string* findProgram (const std::vector<tarvo2::hostkit::BankProgram>& all, const std::string& name)
{
    for (const auto& p : all)
        if (p.name == name)
            return &p.xml;
    return nullptr;
}

/** The chunks of "Diatonic Choir" (voices and tracking) and "Dub Delay" (echoes), to load in turn. */
std::vector<tarvo2::hostkit::Chunk> choirAndEchoChunks()
{
    const auto programs = factoryPrograms();
    std::vector<tarvo2::hostkit::Chunk> chunks;
    for (const char* name : { "Diatonic Choir", "Dub Delay" })
        if (const auto* program = findProgram (programs, name))
            chunks.push_back (chunkOf (*program));
    return chunks;
}

struct Plugin
{
    Plugin (float rate, int block)
    {
        std::string error;
        effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, rate, block, error);
        EXPECT_NE (effect, nullptr) << error;
    }
    ~Plugin() { tarvo2::hostkit::closePlugin (effect); }

    void load (const tarvo2::hostkit::Chunk& chunk)
    {
        tarvo2::hostkit::setChunk (effect, chunk);
    }

    void process (float* left, float* right, float* outLeft, float* outRight, int n)
    {
        float* inputs[] = { left, right };
        float* outputs[] = { outLeft, outRight };
        effect->processReplacing (effect, inputs, outputs, n);
    }

    AEffect* effect = nullptr;
};

float tone (int i) { return 0.3f * (float) std::sin (0.0627 * i) + 0.1f * (float) std::sin (0.0119 * i); }
} // namespace

//==============================================================================
// One NaN, infinity or overflowing sample, alone or in a burst, on one or both inputs, played into
// every factory program after its echoes and tracker are running. From the bad sample on, the
// output stays finite (the effect keeps nothing that is not a number), and a second later it
// still carries sound.
TEST (VstHostRobustness, NonFiniteInputNeverPoisonsTheEffect)
{
    constexpr float kRate = 44100.0f;
    constexpr int kBlock = 256;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        float left, right; // the bad samples; a burst alternates their signs
        int length;        // samples
    } cases[] = {
        { "one NaN", nan, 0.1f, 1 },
        { "one +Inf", inf, inf, 1 },
        { "one -Inf", -inf, 0.1f, 1 },
        { "one +3e38 and -3e38", 3.0e38f, -3.0e38f, 1 },
        { "NaN burst", nan, nan, 700 },
        { "infinity burst", inf, -inf, 300 },
        { "3e38 burst", 3.0e38f, 3.0e38f, 300 },
    };

    const auto programs = factoryPrograms();
    ASSERT_GE (programs.size(), 40u);
    Plugin plugin (kRate, kBlock);
    ASSERT_NE (plugin.effect, nullptr);

    std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
    for (const auto& [name, xml] : programs)
    {
        const auto chunk = chunkOf (xml);
        for (const auto& c : cases)
        {
            plugin.load (chunk);
            const int badFrom = (int) (0.5f * kRate) + 37; // echoes, filters and tracker are running
            const int total = badFrom + (int) (1.5f * kRate);
            long firstBadOutput = -1, lastBadOutput = -1;
            double lateEnergy = 0.0;
            for (int start = 0; start < total; start += kBlock)
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    const int t = start + i;
                    const bool bad = t >= badFrom && t < badFrom + c.length;
                    const float sign = (t - badFrom) % 2 == 0 ? 1.0f : -1.0f;
                    inL[(size_t) i] = bad ? sign * c.left : tone (t);
                    inR[(size_t) i] = bad ? sign * c.right : tone (t + 11);
                }
                plugin.process (inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
                for (int i = 0; i < kBlock; ++i)
                {
                    const int t = start + i;
                    if (! std::isfinite (outL[(size_t) i]) || ! std::isfinite (outR[(size_t) i]))
                    {
                        if (firstBadOutput < 0)
                            firstBadOutput = t;
                        lastBadOutput = t;
                    }
                    if (t >= total - (int) (0.25f * kRate))
                        lateEnergy += (double) outL[(size_t) i] * outL[(size_t) i];
                }
            }
            EXPECT_EQ (firstBadOutput, -1) << name << ", " << c.what << ": not finite from sample "
                                           << firstBadOutput - badFrom << " to " << lastBadOutput - badFrom
                                           << " after the bad input (of " << total - badFrom << ")";
            EXPECT_GT (lateEnergy, 1.0e-3) << name << ", " << c.what << ": silent a second later";
        }
    }
}

//==============================================================================
// Programs loaded one after another through effSetChunk on a host thread while the audio thread
// processes as fast as it can. Both programs pass the dry signal, so no block may be silent: not
// while a load is under way (the dry signal passes while the program changes), and never away
// from every load.
TEST (VstHostRobustness, LoadsFromAnotherThreadNeverLeaveTheOutputSilent)
{
    constexpr float kRate = 176400.0f;
    constexpr int kBlock = 64;
    const auto chunks = choirAndEchoChunks();
    ASSERT_EQ (chunks.size(), 2u);

    Plugin plugin (kRate, kBlock);
    ASSERT_NE (plugin.effect, nullptr);
    plugin.load (chunks[0]);

    std::atomic<int> loadsStarted { 0 }, loadsEnded { 0 };
    std::atomic<bool> done { false };
    int silentBlocks = 0, unexplained = 0, blocks = 0;

    std::thread audio ([&]
    {
        std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
        for (long t = 0; ! done.load(); t += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
                inL[(size_t) i] = inR[(size_t) i] = tone ((int) ((t + i) % 1000000));
            const int startedBefore = loadsStarted.load();
            const int endedBefore = loadsEnded.load();
            plugin.process (inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
            const int startedAfter = loadsStarted.load();
            const int endedAfter = loadsEnded.load();
            bool silent = true;
            for (int i = 0; i < kBlock && silent; ++i)
                silent = outL[(size_t) i] == 0.0f && outR[(size_t) i] == 0.0f;
            ++blocks;
            if (! silent)
                continue;
            ++silentBlocks;
            // a load under way at the block's start or end, or one that began during it
            const bool duringLoad = startedBefore != endedBefore || startedAfter != endedAfter
                                    || startedAfter != startedBefore;
            if (! duringLoad)
                ++unexplained;
        }
    });

    constexpr int kLoads = 400;
    for (int k = 0; k < kLoads; ++k)
    {
        loadsStarted.fetch_add (1);
        plugin.load (chunks[k % 2]);
        loadsEnded.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::microseconds (500 + 137 * (k % 23))); // the pace of the loads: by design
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // audio a while past the last load: by design
    done.store (true);
    audio.join();

    EXPECT_GT (blocks, kLoads);
    EXPECT_EQ (unexplained, 0) << unexplained << " silent blocks away from every load";
    EXPECT_EQ (silentBlocks, 0) << silentBlocks << " silent blocks in " << blocks << " (" << silentBlocks - unexplained
                                << " of them during a load)";
}

//==============================================================================
// A host restoring a session on its own thread while the audio side stops, changes the rate and
// starts again. The plug-in's delay lines are sized for the rate when it starts, and a load takes
// its program in while the audio thread is kept out: the two must never meet. Afterwards the
// effect still plays, cleanly.
TEST (VstHostRobustness, LoadsWhileTheHostRestartsAtOtherRates)
{
    constexpr int kBlock = 64;
    const auto chunks = choirAndEchoChunks();
    ASSERT_EQ (chunks.size(), 2u);

    Plugin plugin (44100.0f, kBlock);
    ASSERT_NE (plugin.effect, nullptr);
    AEffect* e = plugin.effect;

    std::atomic<bool> done { false };
    std::thread loader ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            plugin.load (chunks[k % 2]);
            std::this_thread::sleep_for (std::chrono::microseconds (200 + 97 * (k % 11))); // the pace of the loads: by design
        }
    });

    std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
    const float rates[] = { 44100.0f, 48000.0f };
    bool finite = true;
    long t = 0;
    for (int restart = 0; restart < 120; ++restart)
    {
        e->dispatcher (e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher (e, effSetSampleRate, 0, 0, nullptr, rates[restart % 2]);
        e->dispatcher (e, effMainsChanged, 0, 1, nullptr, 0.0f);
        for (int b = 0; b < 20; ++b, t += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
                inL[(size_t) i] = inR[(size_t) i] = tone ((int) (t + i));
            plugin.process (inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
            for (int i = 0; i < kBlock; ++i)
                finite = finite && std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]);
        }
    }
    done.store (true);
    loader.join();
    EXPECT_TRUE (finite);

    double energy = 0.0;
    for (int b = 0; b < 2000; ++b, t += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            inL[(size_t) i] = inR[(size_t) i] = tone ((int) (t + i));
        plugin.process (inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
        for (int i = 0; i < kBlock; ++i)
        {
            ASSERT_TRUE (std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]));
            energy += (double) outL[(size_t) i] * outL[(size_t) i];
        }
    }
    EXPECT_GT (energy / (2000.0 * kBlock), 1.0e-4);
}
