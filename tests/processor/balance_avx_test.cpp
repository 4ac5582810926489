// BalanceModule's AVX form gives the baseline's bits: every mix of static and stream inputs, host
// blocks of every length from 1 to 40 and of 256, balances across and beyond 0 to 1, awkward
// samples (NaN, infinities, signed zeros, denormals) among the audio.

#include "processor/dsp/BalanceModule.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/simd_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace dsptest;

namespace
{
// Renders the same left, right and balance inputs through BalanceModule with AVX off, then again
// under the settings from simdSettings(), and compares the recorded outputs byte for byte. Signals
// builds the inputs once, and the feeds read them through pointers. render() wires up a fresh rig
// per call, so no module state passes from one run to the next.
constexpr int kSamples = 300;

struct Signals
{
    std::vector<float> l, r, b;
    Signals()
    {
        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -0.0f, 0.0f, 1.0e-40f, -3.0e38f };
        for (int i = 0; i < kSamples; ++i)
        {
            // Periods of 17 and 19 let special values meet ordinary samples and sometimes each
            // other: at i = 22 the left is infinity and the right 0.0.
            l.push_back (i % 17 == 5 ? specials[(i / 17) % 6] : 0.7f * std::sin (0.05f * (float) i) + 0.1f);
            r.push_back (i % 19 == 3 ? specials[(i / 19 + 2) % 6] : -0.4f * std::cos (0.03f * (float) i));
            b.push_back (-0.2f + 1.4f * (float) i / (float) (kSamples - 1));
        }
    }
};

/** Left and right outputs, one after the other. */
std::vector<float> render (const Signals& s, int mask, int block, bool avx)
{
    testing_support::ScopedAvx scope (avx);
    Rig rig (44100.0f);
    auto& lf = rig.feed (1);
    auto& rf = rig.feed (2);
    auto& bf = rig.feed (3);
    // A clear bit holds a constant; the constants are non-zero because Feed would mark 0.0 as a
    // zero signal instead of a static one.
    if (mask & 1) lf.play (&s.l); else lf.hold (0.6f);
    if (mask & 2) rf.play (&s.r); else rf.hold (-0.3f);
    if (mask & 4) bf.play (&s.b); else bf.hold (0.35f);
    rig.module<BalanceModule> (ProductModuleType::BalanceModule, 4);
    rig.connectFeeds (4, 3);
    auto& l = rig.tap (5, 4, 0, (size_t) kSamples);
    auto& r = rig.tap (6, 4, 1, (size_t) kSamples);
    rig.run (kSamples, block);
    std::vector<float> out (l.data);
    out.insert (out.end(), r.data.begin(), r.data.end());
    return out;
}
} // namespace

TEST (BalanceModuleAvx, GivesTheBaselineBitsForEveryMixAndBlockLength)
{
    const Signals s;
    std::vector<int> blocks { 256 };
    for (int b = 1; b <= 40; ++b)
        blocks.push_back (b);
    for (int mask = 0; mask < 8; ++mask)
        for (int block : blocks)
        {
            const auto baseline = render (s, mask, block, false);
            ASSERT_EQ (baseline.size(), 2u * kSamples);
            for (bool avx : testing_support::simdSettings())
            {
                const auto got = render (s, mask, block, avx);
                ASSERT_EQ (got.size(), baseline.size());
                // Bytes are compared because with == a NaN differs from itself and -0.0 equals
                // 0.0.
                EXPECT_EQ (std::memcmp (got.data(), baseline.data(), sizeof (float) * got.size()), 0)
                    << "streams " << mask << ", blocks of " << block << ", AVX " << avx;
            }
        }
}
