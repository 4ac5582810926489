// The grouped one-pole recurrence: the same values however the samples are split into runs,
// including runs toward a constant input that the state already holds (a fill).

#include "engine/module/mox_onepole.h"
#include "engine/mox_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

/** The outputs for x run in pieces of the given lengths (cycled), from y = start. */
std::vector<float> runInPieces (float c, const std::vector<float>& x, std::vector<int> pieces, float start)
{
    OnePoleGroups g;
    EXPECT_TRUE (g.set (c, mox::kDenormalGuard));
    std::vector<float> out (x.size());
    float y = start;
    size_t at = 0;
    for (size_t k = 0; at < x.size(); ++k)
    {
        const int n = std::min (pieces[k % pieces.size()], (int) (x.size() - at));
        y = g.run (x.data() + at, out.data() + at, n, y);
        EXPECT_EQ (bitsOf (y), bitsOf (out[at + (size_t) n - 1]));
        at += (size_t) n;
    }
    return out;
}

struct Case
{
    const char* name;
    std::vector<float> input;
    float start;
};

std::vector<float> repeat (float v, int n) { return std::vector<float> ((size_t) n, v); }

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (OnePoleGroups, SplitsIntoRunsDoNotChangeTheValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> ramp;
    for (int i = 0; i < 300; ++i)
        ramp.push_back (0.01f * (float) i);

    const Case cases[] = {
        // settles on the constant, then many runs that the state holds
        { "long constant", repeat (0.3f, 20000), 0.0f },
        { "constant from far away", repeat (-2.0f, 3000), 5.0f },
        { "ramp then constant", concat (ramp, repeat (3.0f, 20000)), 0.0f },
        { "constant then a step", concat (repeat (1.0f, 20000), repeat (0.5f, 600)), 1.0f },
        { "zeros of both signs", concat (repeat (0.0f, 500), concat (repeat (-0.0f, 300), repeat (0.0f, 300))), 0.0f },
        { "not a number", concat (repeat (nan, 40), repeat (1.0f, 100)), 0.0f },
    };
    for (const auto& tc : cases)
        for (float c : { 0.075f, 0.5f, 1.0f, 0.001f })
        {
            SCOPED_TRACE (tc.name);
            SCOPED_TRACE (c);
            // pieces of eight or less never take the shortcut for a held input
            const auto reference = runInPieces (c, tc.input, { 8 }, tc.start);
            for (const auto& pieces : std::vector<std::vector<int>> { { 256 }, { 4096 }, { 37 }, { 3, 250, 16, 17 }, { 5 } })
            {
                const auto got = runInPieces (c, tc.input, pieces, tc.start);
                size_t differ = 0;
                for (size_t i = 0; i < got.size(); ++i)
                    if (bitsOf (got[i]) != bitsOf (reference[i]) && ! (got[i] != got[i] && reference[i] != reference[i]))
                        ++differ;
                EXPECT_EQ (differ, 0u) << "pieces starting " << pieces[0];
            }
        }
}

TEST (OnePoleGroups, AHeldConstantInputGivesTheHeldValueThroughout)
{
    // long enough to settle: afterwards every sample is the settled value
    const auto out = runInPieces (0.075f, repeat (0.25f, 40000), { 256 }, 0.0f);
    const float settled = out.back();
    EXPECT_NEAR (settled, 0.25f, 1.0e-6f);
    for (size_t i = 39000; i < out.size(); ++i)
        ASSERT_EQ (bitsOf (out[i]), bitsOf (settled)) << i;
}
