// Programs loaded through effSetChunk on a host thread while the audio thread plays: the blocks a
// load keeps out of the engine carry what the dry path gives, never the raw input. With the dry
// signal off (a send at 100 % wet) they are silent; with it on they are the input at its level.

#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float kRate = 96000.0f;
constexpr int kBlock = 64;

tarvo2::hostkit::Chunk program (const std::string& name, const std::string& parameters)
{
    return tarvo2::hostkit::chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name
                                      + "\" Author=\"\" Notes=\"\" Tags=\"\"><Parameters " + parameters + "/></Program>");
}

float inputAt (long t, int channel)
{
    return channel == 0 ? 0.3f * (float) std::sin (0.0627 * (double) t) : 0.2f * (float) std::sin (0.0311 * (double) t + 1.0);
}

/** Plays while the chunks load one after another on this thread; hands every block's input and
    output to check (block start, whether a load was under way for all of the block, and the
    samples at most since the last load that has ended began: a load starts the voices afresh). */
template <typename Check>
int playWhileLoading (AEffect* effect, const std::vector<tarvo2::hostkit::Chunk>& chunks, int warmUpBlocks, Check&& check)
{
    std::atomic<int> loadsStarted { 0 }, loadsEnded { 0 };
    std::atomic<bool> loading { false }, done { false };
    int heldOut = 0;

    std::thread audio ([&]
    {
        std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
        // Where each load began at the earliest: after the last block start that saw it not yet
        // begun. Load 0 is the program set before playing.
        std::vector<long> loadBegan (1, 0);
        for (long t = 0, b = 0; ! done.load(); t += kBlock, ++b)
        {
            if (b == warmUpBlocks)
                loading.store (true);
            for (int i = 0; i < kBlock; ++i)
            {
                inL[(size_t) i] = inputAt (t + i, 0);
                inR[(size_t) i] = inputAt (t + i, 1);
            }
            const int startedBefore = loadsStarted.load(), endedBefore = loadsEnded.load();
            while ((int) loadBegan.size() <= startedBefore)
                loadBegan.push_back (std::max (0L, t - kBlock));
            float* inputs[] = { inL.data(), inR.data() };
            float* outputs[] = { outL.data(), outR.data() };
            effect->processReplacing (effect, inputs, outputs, kBlock);
            const bool inside = startedBefore != endedBefore && loadsStarted.load() == startedBefore
                                && loadsEnded.load() == endedBefore;
            heldOut += inside ? 1 : 0;
            check (t, inL, inR, outL, outR, inside, t + kBlock - loadBegan[(size_t) endedBefore]);
        }
    });

    while (! loading.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the step between two looks, inside the wait
    for (int k = 0; k < 300; ++k)
    {
        loadsStarted.fetch_add (1);
        tarvo2::hostkit::setChunk (effect, chunks[(size_t) k % chunks.size()]);
        loadsEnded.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::microseconds (300 + 113 * (k % 17))); // the pace of the loads: by design
    }
    done.store (true);
    audio.join();
    return heldOut;
}
} // namespace

// Two sends with the dry signal off, whose voices echo 4 s late: the output is silent throughout,
// in the blocks of every load as well; until the echo is due, that is. A load starts the voices
// afresh, and the loads follow one another faster than that on a quiet machine; on a busy one the
// audio thread, which plays as fast as it can, can pass 4 s between two loads, and the echo then
// sounds as it should, also from the old program while a load is still being read: the blocks
// where it may sound are left out.
TEST (VstHostLoadDryPath, WithTheDryOffLoadsStaySilent)
{
    const std::string common = "DryVolume=\"0\" TempoSync=\"1\" On3=\"0\" On4=\"0\" On5=\"0\" Feedback1=\"0.5\" "
                               "SyncTime1=\"1\" SyncTime2=\"1\" ShiftMode1=\"0\" ShiftMode2=\"0\" TimeModSrc1=\"0\" TimeModSrc2=\"0\"";
    const std::vector<tarvo2::hostkit::Chunk> sends { program ("Send A", common + " On1=\"1\" On2=\"0\" Tune1=\"0.75\""),
                                                 program ("Send B", common + " On1=\"1\" On2=\"1\" Tune2=\"0.25\"") };
    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, kRate, kBlock, error);
    ASSERT_NE (effect, nullptr) << error;
    tarvo2::hostkit::setChunk (effect, sends[0]);

    int soundingBlocks = 0, soundingHeldOut = 0;
    float loudest = 0.0f;
    const long echoDue = (long) (3.5f * kRate); // 4 s, less a margin
    const int heldOut = playWhileLoading (effect, sends, 20, [&] (long, const auto&, const auto&, const auto& outL,
                                                                const auto& outR, bool inside, long sinceLoad)
    {
        if (sinceLoad > echoDue)
            return;
        float peak = 0.0f;
        for (int i = 0; i < kBlock; ++i)
            peak = std::max ({ peak, std::abs (outL[(size_t) i]), std::abs (outR[(size_t) i]) });
        loudest = std::max (loudest, peak);
        const bool sounding = peak > 1.0e-4f; // -80 dB: more than the engine's denormal guards
        soundingBlocks += sounding ? 1 : 0;
        soundingHeldOut += sounding && inside ? 1 : 0;
    });
    tarvo2::hostkit::closePlugin (effect);

    EXPECT_GT (heldOut, 0) << "no block fell wholly inside a load";
    EXPECT_EQ (soundingBlocks, 0) << soundingBlocks << " blocks sounded (" << soundingHeldOut << " of the " << heldOut
                                  << " wholly inside a load), peak " << loudest;
}

// With the dry signal at some level and every voice off, every block, those of the loads among
// them, is the input at the level the rendered blocks show: channel for channel.
TEST (VstHostLoadDryPath, WithTheDryOnLoadsPassTheInputAtItsLevel)
{
    const std::string common = "DryVolume=\"0.727272749\" OutputVolume=\"0.761363626\" InputVolume=\"0.772727251\" "
                               "On1=\"0\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\"";
    const std::vector<tarvo2::hostkit::Chunk> dry { program ("Dry A", common + " TrackKey=\"0\""),
                                               program ("Dry B", common + " TrackKey=\"0.5\"") };
    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, kRate, kBlock, error);
    ASSERT_NE (effect, nullptr) << error;
    tarvo2::hostkit::setChunk (effect, dry[0]);

    float gain = -1.0f;
    int wrongBlocks = 0, wrongHeldOut = 0;
    double worst = 0.0;
    // The voices of the start-up program fade out over the first 10 ms; the loads begin later.
    const long settled = 30 * kBlock;
    const int heldOut = playWhileLoading (effect, dry, 40, [&] (long t, const auto& inL, const auto& inR, const auto& outL,
                                                              const auto& outR, bool inside, long)
    {
        if (t == settled) // rendered by the engine, before the loads
            gain = outL[5] / inL[5];
        if (t < settled)
            return;
        double error = 0.0;
        for (int i = 0; i < kBlock; ++i)
        {
            error = std::max (error, (double) std::abs (outL[(size_t) i] - gain * inL[(size_t) i]));
            error = std::max (error, (double) std::abs (outR[(size_t) i] - gain * inR[(size_t) i]));
        }
        worst = std::max (worst, error);
        const bool wrong = error > 1.0e-6;
        wrongBlocks += wrong ? 1 : 0;
        wrongHeldOut += wrong && inside ? 1 : 0;
    });
    tarvo2::hostkit::closePlugin (effect);

    EXPECT_GT (gain, 0.2f);
    EXPECT_LT (gain, 0.8f);
    EXPECT_GT (heldOut, 0) << "no block fell wholly inside a load";
    EXPECT_EQ (wrongBlocks, 0) << wrongBlocks << " blocks were not the input at gain " << gain << " (" << wrongHeldOut
                               << " of the " << heldOut << " wholly inside a load), worst difference " << worst;
}
