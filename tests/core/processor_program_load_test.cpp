// A program load hands its work to the engine on the loading thread, while the audio thread is
// kept out (AudioStream::settle). What follows must sound exactly as when the first block after
// the load takes everything in itself, in both directions: into a program that switches voices,
// tracking and modulation off, and back.

#include <gtest/gtest.h>

#include "bench/support/HeavyProgram.h"
#include "engine/mox_eventqueue.h"
#include "tests/core/processor_graph_harness.h"

#include <cstring>
#include <functional>

namespace
{
constexpr float kRate = 192000.0f;
constexpr int kBlock = 64;
constexpr int kSegment = (int) (0.3f * kRate);

void setHeavy (EffectHarness& h)
{
    bench::setHeavyProgram ([&h] (int index, float value) { h.set (index, value); });
}

/** What the core does for a load: reset, the new program, then the order rebuilt. */
template <typename Apply>
void load (EffectHarness& h, Apply&& apply, bool settle)
{
    h.process.aboutToLoadState();
    apply (h);
    EventQueue& queue = EventQueue::claimFromPool (h.engine->eventPool());
    EngineEvent rebuild {};
    rebuild.type = EngineEventType::RebuildOrder;
    queue.add (rebuild);
    queue.flushAndRelease (*h.engine.get());
    if (settle)
        h.engine->settle();
}

std::vector<float> input (int segment)
{
    std::vector<float> s ((size_t) kSegment);
    for (int i = 0; i < kSegment; ++i)
        s[(size_t) i] = bench::heavyInput ((size_t) (segment * kSegment + i), kRate);
    return s;
}

bool same (const EffectHarness::Stereo& a, const EffectHarness::Stereo& b)
{
    const auto bytes = sizeof (float) * a.left.size();
    return std::memcmp (a.left.data(), b.left.data(), bytes) == 0
        && std::memcmp (a.right.data(), b.right.data(), bytes) == 0;
}
} // namespace

TEST (ProgramLoad, TakenInAheadOfTheNextBlockSoundsAsTakenInByIt)
{
    EffectHarness ahead (kRate, 2, 2, kBlock), inBlock (kRate, 2, 2, kBlock);
    ASSERT_TRUE (ahead.ok && inBlock.ok);
    for (auto* h : { &ahead, &inBlock })
        setHeavy (*h);

    const auto first = input (0);
    ASSERT_TRUE (same (ahead.run (first), inBlock.run (first)));

    const std::function<void (EffectHarness&)> programs[] = {
        [] (EffectHarness& h) { h.initialiseProgram(); },
        [] (EffectHarness& h) { setHeavy (h); },
    };
    int segment = 1;
    for (const auto& program : programs)
    {
        load (ahead, program, true);
        EXPECT_FALSE (ahead.engine->hasPendingEvents());
        load (inBlock, program, false);

        const auto in = input (segment++);
        const auto a = ahead.run (in);
        const auto b = inBlock.run (in);
        EXPECT_TRUE (same (a, b)) << "after load " << segment - 1;
        EXPECT_GT (rms (a.left, 0, kSegment), 0.01);
    }
}
