// The AVX forms of the small stream kernels (products, sums, the bounds clamp, the mixer, the LFO
// shapes) give
// the baseline's outputs bit for bit: every case runs with AVX off and on, in one block, in host
// blocks of every length from 1 to 40 (tails of every size), and in random blocks.

#include "engine/module/mox_ug_routing.h"
#include "tests/support/simd_paths.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
constexpr int kMultiply = 7, kAdd = 11, kMixer = 21, kBounds = 26, kLfo = 27;

/** Random values with the awkward ones among them: NaN, infinities, signed zeros, denormals. */
InputSpec awkwardStream (std::uint32_t seed)
{
    auto s = randomStream (seed, 2.0f);
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 3.0e38f };
    for (size_t i = 0; i < s.samples.size(); i += 13)
        s.samples[i] = specials[(i / 13 + seed) % 8];
    return s;
}

struct Case
{
    std::string name;
    int type;
    std::vector<InputSpec> inputs;
    std::vector<TimedEvent> events;
};

std::vector<Case> cases()
{
    std::vector<Case> list {
        { "stream * static", kMultiply, { awkwardStream (1), constant (0.7f) }, {} },
        { "static * stream", kMultiply, { constant (-1.5f), awkwardStream (2) }, {} },
        { "stream * stream", kMultiply, { awkwardStream (3), randomStream (4) }, {} },
        { "stream * static near one", kMultiply, { awkwardStream (5), constant (1.0000005f) }, {} },
        { "stream * static zero", kMultiply, { awkwardStream (5), constant (0.0f) }, {} },
        { "static + stream", kAdd, { constant (0.25f), awkwardStream (6) }, {} },
        { "stream + static", kAdd, { awkwardStream (7), constant (-0.0f) }, {} },
        { "stream + stream", kAdd, { awkwardStream (8), randomStream (9) }, {} },
        { "zero + stream", kAdd, { zeroInput(), awkwardStream (10) }, {} },
        { "bounds -0.5 to 0.5", kBounds, { awkwardStream (11) },
          { setFloat (0, T::SetLowerBound, -0.5f), setFloat (0, T::SetUpperBound, 0.5f) } },
        { "bounds 0 to 1 moved later", kBounds, { awkwardStream (12) },
          { setFloat (0, T::SetLowerBound, 0.0f), setFloat (0, T::SetUpperBound, 1.0f), setFloat (301, T::SetLowerBound, -1.0f) } },
        { "bounds crossed", kBounds, { awkwardStream (13) },
          { setFloat (0, T::SetLowerBound, 1.0f), setFloat (0, T::SetUpperBound, -1.0f) } },
    };
    // the LFO's four shapes from phases across 0 to 1, the halfway point and the awkward values
    for (int shape = 0; shape < 4; ++shape)
    {
        auto phases = ramp (-0.1f, 1.2f / 997.0f, 997);
        phases.samples[500] = 0.5f;
        for (size_t i = 0; i < phases.samples.size(); i += 89)
            phases.samples[i] = awkwardStream (30).samples[i / 89 * 13];
        list.push_back ({ "LFO shape " + std::to_string (shape), kLfo, { phases }, { setInt (0, T::SetLfoShape, shape) } });
    }
    // the mixer: every mix of static and stream terms over two to four inputs
    for (int terms = 2; terms <= 4; ++terms)
        for (int mask = 0; mask < (1 << terms); ++mask)
        {
            Case c { "mixer of " + std::to_string (terms) + ", streams " + std::to_string (mask), kMixer, {}, {} };
            for (int k = 0; k < terms; ++k)
                c.inputs.push_back ((mask >> k) & 1 ? awkwardStream (20u + (unsigned) k) : constant (0.1f * (float) (k + 1)));
            list.push_back (c);
        }
    return list;
}

std::vector<float> render (const Case& c, bool avx, int how)
{
    testing_support::ScopedAvx scope (avx);
    UnitFixture f (c.type, c.inputs);
    for (const auto& e : c.events)
        f.event (e);
    std::vector<int> lengths (40);
    std::iota (lengths.begin(), lengths.end(), 1);
    if (how == 0)
        f.runOneBlock (1000);
    else if (how == 1)
        f.run (1000, lengths); // 1, 2, ... 40 samples
    else
        f.runRandom (1000, 17, 40);
    EXPECT_EQ (f.allocations(), 0u);
    return f.output();
}
} // namespace

TEST (StreamKernelsAvx, GiveTheBaselineBitsForEveryCaseAndRunLength)
{
    const auto settings = testing_support::simdSettings();
    for (const auto& c : cases())
        for (int how = 0; how < 3; ++how)
        {
            SCOPED_TRACE (c.name + (how == 0 ? ", one block" : how == 1 ? ", blocks of 1 to 40" : ", random blocks"));
            const auto baseline = render (c, false, how);
            ASSERT_EQ (baseline.size(), 1000u);
            for (bool avx : settings)
            {
                const auto got = render (c, avx, how);
                ASSERT_EQ (got.size(), baseline.size());
                EXPECT_EQ (std::memcmp (got.data(), baseline.data(), sizeof (float) * got.size()), 0) << "AVX " << avx;
            }
        }
}
