// Every unit must render the same samples whether the run arrives as whole 256-sample blocks,
// as host blocks of random lengths or one sample at a time. Add a unit or a set-up as one row.

#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
struct UnitCase
{
    const char* name;             // unique, letters, digits and '_'
    int typeId;
    std::vector<InputSpec> inputs; // per input: unconnected(), zeroInput(), constant (v), stream ({...}), randomStream (seed), ramp (...)
    std::vector<TimedEvent> events; // setFloat (time, type, v), setInt (time, type, v)
    int numSamples = 1024;
    float sampleRate = 44100.0f;
};

// clang-format off
const std::vector<UnitCase>& unitCases()
{
    static const std::vector<UnitCase> cases {
        { "ProbeSourceStream", kProbeSourceType, {}, {} },
    };
    return cases;
}
// clang-format on

std::vector<std::vector<float>> render (const UnitCase& c, int mode, std::uint32_t seed, std::size_t& allocations)
{
    UnitFixture f (c.typeId, c.inputs, c.sampleRate);
    EXPECT_TRUE (f.created()) << "type " << c.typeId << " is not registered";
    for (const auto& e : c.events)
        f.event (e);

    switch (mode)
    {
        case 0: f.run (c.numSamples, { 256 }); break;
        case 1: f.runRandom (c.numSamples, seed); break;
        default: f.runPerSample (c.numSamples); break;
    }

    allocations = f.allocations();
    std::vector<std::vector<float>> outs;
    for (int j = 0; f.unit() != nullptr && j < f.unit()->getNumOutputs(); ++j)
        outs.push_back (f.output (j));
    return outs;
}

class UnitConsistency : public ::testing::TestWithParam<UnitCase> {};

TEST_P (UnitConsistency, BlocksRandomSplitsAndSingleSamplesAgree)
{
    const auto& c = GetParam();
    std::size_t allocations = 0;
    const auto reference = render (c, 0, 0, allocations);
    EXPECT_EQ (allocations, 0u);

    struct Run { int mode; std::uint32_t seed; const char* what; };
    for (const Run& r : { Run { 1, 1, "random splits (seed 1)" }, Run { 1, 2, "random splits (seed 2)" },
                          Run { 1, 3, "random splits (seed 3)" }, Run { 2, 0, "single samples" } })
    {
        const auto other = render (c, r.mode, r.seed, allocations);
        EXPECT_EQ (allocations, 0u) << r.what;
        ASSERT_EQ (other.size(), reference.size());
        for (size_t j = 0; j < reference.size(); ++j)
        {
            std::string diff;
            EXPECT_TRUE (sameBits (reference[j], other[j], &diff)) << r.what << ", output " << j << ": " << diff;
        }
    }
}

std::string caseName (const ::testing::TestParamInfo<UnitCase>& info)
{
    std::string s = info.param.name;
    for (auto& ch : s)
        if (! std::isalnum ((unsigned char) ch))
            ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P (Units, UnitConsistency, ::testing::ValuesIn (unitCases()), caseName);
} // namespace
