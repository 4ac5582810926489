// Arithmetic units: output kinds, exact values and kernel shortcuts.

#include "engine/module/mox_ug_arith.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
// Runs the arithmetic units by type number through a fixture and checks both the samples and the
// zero, static and live flags of each sub-block. The flags matter as much as the values, since a
// unit may report silence or a constant instead of computing a stream. Inputs are constants,
// repeating streams, zero or unconnected, and a SetValue event supplies the operand where the
// second input is absent. Exact comparisons are used where a shortcut must copy its input or where
// the order of a float sum shows.
constexpr int kMultiply = 7, kAdd = 11, kAdd4 = 12, kSubtract = 13, kDivide = 14, kMixer = 21;

// Unlike ==, this tells -0.0 from 0.0 and accepts a NaN with identical bits.
bool bitEqual (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

TEST (UG2Multiply, OperandNearOneCopiesTheInputBitForBit)
{
    // 1.0000005f is four float steps above 1, so a real multiplication would change the low bits
    // of ordinary samples. Only a copy passes.
    for (float operand : { 1.0f, 1.0000005f })
    {
        const auto a = randomStream (3);
        UnitFixture f (kMultiply, { a });
        f.event (setFloat (0, T::SetValue, operand));
        f.runRandom (1024, 5);
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE (bitEqual (f.output()[(size_t) i], a.samples[(size_t) i])) << "operand " << operand << " sample " << i;
        EXPECT_EQ (f.allocations(), 0u);
    }
}

TEST (UG2Multiply, StaticFactorOfOneCopiesHalfHalvesAndZeroSilences)
{
    const auto b = randomStream (4);
    {
        UnitFixture f (kMultiply, { constant (1.0f), b });
        f.runOneBlock (256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (bitEqual (f.output()[(size_t) i], b.samples[(size_t) i]));
    }
    {
        UnitFixture f (kMultiply, { b, constant (0.5f) });
        f.runOneBlock (256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (f.output()[(size_t) i], b.samples[(size_t) i] * 0.5f);
    }
    {
        // The zero factor also clears the live flag here, whereas the mixer stays live on silent
        // inputs.
        UnitFixture f (kMultiply, { b, zeroInput (true) });
        f.runOneBlock (256);
        const auto flags = f.subBlocks()[0];
        EXPECT_TRUE (flags.zero);
        EXPECT_FALSE (flags.live);
    }
}

TEST (UG2Multiply, TinyOperandGivesZeroAndUnconnectedAIsZero)
{
    UnitFixture f (kMultiply, { randomStream (1) });
    // The products would be tiny but not zero, so the zero flag shows that the operand itself is
    // taken as zero.
    f.event (setFloat (0, T::SetValue, 1e-7f));
    f.runOneBlock (64);
    EXPECT_TRUE (f.subBlocks()[0].zero);

    UnitFixture g (kMultiply, { unconnected(), randomStream (2) });
    g.runOneBlock (64);
    EXPECT_TRUE (g.subBlocks()[0].zero);
}

TEST (UG2Add, OperandDecidesBetweenZeroAndStaticWhenAIsZero)
{
    struct Case { float operand; bool zero; };
    // The cut-off lies between 1e-7 and 1e-5. A zero result is still flagged static, so the two
    // flags are not exclusive.
    for (const Case c : { Case { 0.0f, true }, Case { 1e-7f, true }, Case { 1e-5f, false } })
    {
        UnitFixture f (kAdd, { zeroInput() });
        f.event (setFloat (0, T::SetValue, c.operand));
        f.runOneBlock (32);
        const auto flags = f.subBlocks()[0];
        EXPECT_EQ (flags.zero, c.zero) << c.operand;
        EXPECT_TRUE (flags.isStatic) << c.operand;
        if (! c.zero)
            EXPECT_EQ (f.output()[0], c.operand);
    }
}

TEST (UG2Add, ZeroAPlusStreamBIsAnExactCopy)
{
    const auto b = randomStream (9);
    UnitFixture f (kAdd, { zeroInput(), b });
    f.runOneBlock (512);
    // The bitwise test would expose a 1e-8 guard added to small samples, or a -0.0 turned into 0.0
    // by an actual addition.
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (bitEqual (f.output()[(size_t) i], b.samples[(size_t) i]));
}

TEST (UG2Add, OperandChangeAffectsExactlyTheSamplesFromItsTime)
{
    UnitFixture f (kAdd, { stream ({ 1.0f }) });
    // The second event falls inside the block: sample 99 is still 1 + 0.5, and sample 100 is
    // already 1 + 2.
    f.events ({ setFloat (0, T::SetValue, 0.5f), setFloat (100, T::SetValue, 2.0f) });
    f.runOneBlock (256);
    EXPECT_EQ (f.output()[99], 1.5f);
    EXPECT_EQ (f.output()[100], 3.0f);
}

TEST (TwoInputUnits, SampleKernelsAddTheDenormalGuardInsideFeedback)
{
    // the unit feeds its own input A: y[n] = y[n-1] op B (+ 1e-8 per sample)
    for (int type : { kAdd, kSubtract })
    {
        UnitFixture f (type, { unconnected(), zeroInput() });
        // Output 0 goes back to input 0 of the same unit. With B at zero, only the guard
        // accumulates, so sample 7, the eighth, holds 8 * 1e-8. Subtraction expects the same
        // positive sum because its guard is added too.
        ASSERT_TRUE (f.engine().connect (kChainMain, UnitFixture::kUnitId, 0, kChainMain, UnitFixture::kUnitId, 0));
        f.runOneBlock (8);
        EXPECT_FLOAT_EQ (f.output()[0], 1e-8f) << type;
        EXPECT_FLOAT_EQ (f.output()[7], 8e-8f) << type;
    }
}

TEST (UG2Divide, ZeroDivisorsGiveZero)
{
    {
        UnitFixture f (kDivide, { constant (3.0f), constant (0.0f) });
        f.runOneBlock (16);
        // A constant whose value happens to be 0 yields zero samples without the zero flag. A
        // divisor flagged as zero, in the next case, sets it.
        EXPECT_FALSE (f.subBlocks()[0].zero);
        EXPECT_EQ (f.output()[0], 0.0f);
    }
    {
        UnitFixture f (kDivide, { constant (3.0f), zeroInput() });
        f.runOneBlock (16);
        EXPECT_TRUE (f.subBlocks()[0].zero);
    }
    {
        UnitFixture f (kDivide, { randomStream (1) });
        f.event (setFloat (0, T::SetValue, 1e-6f));
        f.runOneBlock (16);
        EXPECT_TRUE (f.subBlocks()[0].zero);
    }
    {
        // The cut-off goes by magnitude: 1e-6 and -1e-7 give 0 instead of 2e6 and -2e7, while -0.5
        // divides normally and keeps its sign.
        UnitFixture f (kDivide, { constant (2.0f), stream ({ 0.5f, 1e-6f, 0.0f, -1e-7f, -0.5f }) });
        f.runOneBlock (5);
        const std::vector<float> expected { 4.0f, 0.0f, 0.0f, 0.0f, -4.0f };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (f.output()[(size_t) i], expected[(size_t) i]) << i;
    }
}

TEST (UG2Subtract, BothUnconnectedOutputsTheOperand)
{
    UnitFixture f (kSubtract);
    // With nothing connected the operand comes out with its own sign, 0.75, and not as 0 - 0.75.
    f.event (setFloat (0, T::SetValue, 0.75f));
    f.runOneBlock (16);
    EXPECT_TRUE (f.subBlocks()[0].isStatic);
    EXPECT_EQ (f.output()[15], 0.75f);

    UnitFixture g (kSubtract);
    g.runOneBlock (16);
    EXPECT_TRUE (g.subBlocks()[0].zero);
}

TEST (UG4Add, ZeroStaticAndStreamKinds)
{
    {
        UnitFixture f (kAdd4, { zeroInput(), zeroInput(), unconnected(), zeroInput() });
        f.runOneBlock (64);
        EXPECT_TRUE (f.subBlocks()[0].zero);
    }
    {
        UnitFixture f (kAdd4, { constant (1.0f), constant (2.0f), constant (0.25f), zeroInput() });
        f.runOneBlock (300);
        // A block of 300 samples is delivered as two sub-blocks, each with its own flags.
        ASSERT_EQ (f.subBlocks().size(), 2u);
        EXPECT_TRUE (f.subBlocks()[0].isStatic);
        EXPECT_FALSE (f.subBlocks()[0].zero);
        EXPECT_EQ (f.output()[299], 3.25f);
    }
    {
        UnitFixture f (kAdd4, { stream ({ 1.0f, 2.0f }), constant (0.5f), stream ({ 10.0f }), zeroInput() });
        f.runOneBlock (4);
        // A one-value stream repeats, so the second sample is 2 + 0.5 + 10.
        EXPECT_EQ (f.output()[0], 11.5f);
        EXPECT_EQ (f.output()[1], 12.5f);
    }
}

// The sum is ((a + b) + c) + d whatever mix of static and stream inputs: values where the order
// shows (1e8 - 1e8 + 1 is 1 from the left, 0 from the right).
TEST (UG4Add, SumsFromTheLeftForEveryMixOfKinds)
{
    // Each row is one input and each column one step of a period of three. An input made static
    // holds its first column, where the left-to-right sum is 1.5 and a sum from the right gives 0,
    // because floats near 1e8 are 8 apart.
    const float values[4][3] { { 1.0e8f, -3.0e7f, 0.1f }, { -1.0e8f, 3.0e7f, 7.0f }, { 1.0f, 0.3f, -7.0f }, { 0.5f, 1.0e-3f, 2.5f } };
    for (int mask = 0; mask < 16; ++mask)
    {
        std::vector<InputSpec> inputs;
        // Bit k of the mask makes input k a stream, so the 16 masks cover all mixes.
        for (int k = 0; k < 4; ++k)
            inputs.push_back ((mask >> k) & 1 ? stream ({ values[k][0], values[k][1], values[k][2] }) : constant (values[k][0]));
        UnitFixture f (kAdd4, inputs);
        f.runRandom (600, (std::uint32_t) mask + 1);
        for (int i = 0; i < 600; ++i)
        {
            float v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = (mask >> k) & 1 ? values[k][i % 3] : values[k][0];
            // Rounding after each float addition is part of the expected value: (0.1 + 7) - 7 is
            // not exactly 0.1f.
            ASSERT_EQ (f.output()[(size_t) i], ((v[0] + v[1]) + v[2]) + v[3]) << "mask " << mask << ", sample " << i;
        }
    }
}

TEST (UG4Add, SampleKernelOnZeroInputsWritesTheGuard)
{
    UG4Add unit;
    AudioStream e;
    ASSERT_TRUE (unit.init (&e, kChainMain, 1));
    // The unit is driven by hand here, without the fixture: init, rewind, prepare, then tick.
    // Although prepare flags the output as zero, tick still writes the guard into the buffer.
    unit.outputs[0].rewind();
    unit.prepare();
    EXPECT_TRUE (unit.outputs[0].zero);
    unit.tick();
    EXPECT_FLOAT_EQ (unit.outputs[0].buffer[0], 1e-8f);
}

TEST (UGMixer, SilentInputsGiveZeroYetLive)
{
    {
        UnitFixture f (kMixer);
        f.runOneBlock (64);
        EXPECT_TRUE (f.subBlocks()[0].zero);
        EXPECT_TRUE (f.subBlocks()[0].live);
    }
    {
        UnitFixture f (kMixer, { zeroInput(), unconnected(), zeroInput() });
        f.runOneBlock (64);
        EXPECT_TRUE (f.subBlocks()[0].zero);
        EXPECT_TRUE (f.subBlocks()[0].live);
        EXPECT_EQ (f.output()[10], 0.0f);
    }
}

TEST (UGMixer, StaticInputGivesAStreamAndInputsSumInOrder)
{
    {
        UnitFixture f (kMixer, { constant (0.25f) });
        f.runOneBlock (64);
        // Even a lone constant leaves the mixer as a stream, unlike UG4Add, which keeps a sum of
        // constants static.
        EXPECT_FALSE (f.subBlocks()[0].isStatic);
        EXPECT_EQ (f.output()[63], 0.25f);
    }
    {
        // The gaps between the used inputs must not disturb the order. If the constant were added
        // last, 1e8 + 1 would round back to 1e8 and the result would be 0.
        std::vector<InputSpec> ins (18);
        ins[3] = stream ({ 1e8f });
        ins[5] = constant (-1e8f);
        ins[17] = stream ({ 1.0f });
        UnitFixture f (kMixer, ins);
        f.runOneBlock (4);
        // (1e8 + -1e8) + 1 in input order; another order would lose the 1
        EXPECT_EQ (f.output()[0], 1.0f);
    }
}

// Every mix of static and stream terms sums from the left, the first two terms included.
TEST (UGMixer, SumsFromTheLeftForEveryMixOfKinds)
{
    const float values[3][3] { { 1.0e8f, -3.0e7f, 0.1f }, { -1.0e8f, 3.0e7f, 7.0f }, { 1.0f, 0.3f, -7.0f } };
    // Two and three terms give 4 + 8 = 12 mixes.
    for (int terms = 2; terms <= 3; ++terms)
        for (int mask = 0; mask < (1 << terms); ++mask)
        {
            std::vector<InputSpec> inputs;
            for (int k = 0; k < terms; ++k)
                inputs.push_back ((mask >> k) & 1 ? stream ({ values[k][0], values[k][1], values[k][2] }) : constant (values[k][0]));
            UnitFixture f (kMixer, inputs);
            f.runRandom (600, (std::uint32_t) mask + 7);
            for (int i = 0; i < 600; ++i)
            {
                float sum = 0.0f;
                for (int k = 0; k < terms; ++k)
                {
                    const float v = (mask >> k) & 1 ? values[k][i % 3] : values[k][0];
                    // The sum starts from the first term itself, and each later term is added to
                    // the rounded result so far.
                    sum = k == 0 ? v : sum + v;
                }
                ASSERT_EQ (f.output()[(size_t) i], sum) << terms << " terms, mask " << mask << ", sample " << i;
            }
        }
}
} // namespace
