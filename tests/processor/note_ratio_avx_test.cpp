// NoteRatio's AVX form (groups of eight that keep the held value are a fill) gives the baseline's
// bits: single detections at every offset, held notes in runs that straddle the groups, samples at
// or below zero and NaN, a note that changes every sample, and a table change while the same note
// keeps coming; host blocks of every length from 1 to 40 and of 256.

#include "processor/dsp/NoteRatio.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/simd_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace dsptest;

namespace
{
constexpr int kSamples = 600;

struct Signal
{
    std::string name;
    std::vector<float> notes;
};

std::vector<Signal> signals()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Signal> list;

    Signal pulses { "single detections", std::vector<float> (kSamples, 0.0f) };
    for (int at : { 0, 3, 13, 100, 255, 256, 263, 399, 400, 511, 599 })
        pulses.notes[(size_t) at] = 50.0f + 0.31f * (float) at;
    list.push_back (pulses);

    Signal held { "held notes", {} };
    for (float v : { 0.0f, 60.4f, 60.4f, 0.0f, -2.0f, -0.0f, 60.4f, 64.6f, 62.5f, 62.49f, nan, 62.49f, 71.0f, 1.0e7f, 0.5f })
        for (int k = 0; k < 23; ++k)
            held.notes.push_back (v);
    held.notes.resize (kSamples, 71.0f);
    list.push_back (held);

    Signal moving { "a new note every sample", {} };
    for (int i = 0; i < kSamples; ++i)
        moving.notes.push_back (i % 7 == 0 ? -1.0f : 40.0f + 0.37f * (float) i);
    list.push_back (moving);
    return list;
}

std::vector<float> render (const Signal& s, int block, bool avx)
{
    testing_support::ScopedAvx scope (avx);
    Rig rig (44100.0f);
    auto& feed = rig.feed (1);
    feed.play (&s.notes);
    rig.module<NoteRatio> (ProductModuleType::NoteRatio, 2);
    rig.connectFeeds (2, 1);
    auto& tap = rig.tap (3, 2, 0, (size_t) (2 * kSamples));
    rig.send (2, ProductEventType::SetInterval, 0.0f, 9);
    rig.run (kSamples, block);
    // another interval: a new table while the same notes come again
    rig.send (2, ProductEventType::SetInterval, 0.0f, 11);
    feed.play (&s.notes);
    rig.run (kSamples, block);
    return tap.data;
}
} // namespace

TEST (NoteRatioAvx, GivesTheBaselineBitsForEverySignalAndBlockLength)
{
    std::vector<int> blocks { 256 };
    for (int b = 1; b <= 40; ++b)
        blocks.push_back (b);
    for (const auto& s : signals())
        for (int block : blocks)
        {
            const auto baseline = render (s, block, false);
            ASSERT_EQ (baseline.size(), 2u * kSamples);
            for (bool avx : testing_support::simdSettings())
            {
                const auto got = render (s, block, avx);
                ASSERT_EQ (got.size(), baseline.size());
                EXPECT_EQ (std::memcmp (got.data(), baseline.data(), sizeof (float) * got.size()), 0)
                    << s.name << ", blocks of " << block << ", AVX " << avx;
            }
        }
}
