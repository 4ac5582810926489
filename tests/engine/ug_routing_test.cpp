// Routing, comparison and utility units: exact values, NaN rules and output kinds.

#include "engine/module/mox_ug_routing.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
// These numbers are the type ids that UnitFixture gets to create the unit under test, so they must
// match the engine's ids or a test drives a different unit.
constexpr int kCopy = 5, kBuffer = 6, kStatic = 10, kCrossfade = 15, kWrap = 23, kBounds = 26, kCompare = 31,
              kSelectIn = 32;
// NaN equals nothing, itself included, so a NaN result has to be checked with std::isnan;
// EXPECT_EQ works here just where a NaN input must yield an ordinary number.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

/** Runs a one-input unit on one static value and returns the output with its flags. */
std::pair<float, SubBlockRecord> staticThrough (int type, float x, std::initializer_list<TimedEvent> events)
{
    // The fixture lives only inside this function, so the sample and the flags are copied into the
    // returned pair before it is destroyed.
    UnitFixture f (type, { constant (x) });
    f.events (events);
    f.runOneBlock (16);
    return { f.output()[0], f.subBlocks()[0] };
}

TEST (UGStatic, SmallValuesAreZero)
{
    struct Case { float value; bool zero; };
    // The cases place the cutoff by magnitude: -1e-6 still counts as zero, 2e-6 does not.
    for (const Case c : { Case { 0.0f, true }, Case { 1e-7f, true }, Case { -1e-6f, true }, Case { 2e-6f, false } })
    {
        UnitFixture f (kStatic);
        f.event (setFloat (0, T::SetValue, c.value));
        f.runOneBlock (16);
        EXPECT_EQ (f.subBlocks()[0].zero, c.zero) << c.value;
        EXPECT_TRUE (f.subBlocks()[0].isStatic);
        EXPECT_FALSE (f.subBlocks()[0].live);
        // A zero result is judged by its flag alone; the samples are compared just for the
        // non-zero case.
        if (! c.zero)
            EXPECT_EQ (f.output()[15], c.value);
    }
}

TEST (UGCopy, PassesEachKind)
{
    const auto x = randomStream (2);
    UnitFixture f (kCopy, { x });
    f.runRandom (600, 3);
    // A copy does no arithmetic, so the samples must be equal without any tolerance.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (f.output()[(size_t) i], x.samples[(size_t) i]);
    EXPECT_TRUE (f.subBlocks()[0].live);

    const auto s = staticThrough (kCopy, 0.5f, {});
    EXPECT_TRUE (s.second.isStatic);
    EXPECT_EQ (s.first, 0.5f);
}

// The first half of the host input is silent and the second is 1.0, so a scan reaching past its
// own 64 samples would find sound and clear the first zero flag.
TEST (UGBuffer, SilenceDetectionScansOnlyTheSubBlock)
{
    std::vector<float> host (128, 1.0f);
    for (int i = 0; i < 64; ++i)
        host[(size_t) i] = (i % 2) ? -0.0f : 0.0f;

    UnitFixture f (kBuffer);
    f.setHostInput (host);
    f.event (setInt (0, T::SetSilenceDetect, 1));
    // The split into 64 and 64 puts the sub-block border exactly where the silence ends.
    f.run (128, { 64, 64 });
    ASSERT_EQ (f.subBlocks().size(), 2u);
    EXPECT_TRUE (f.subBlocks()[0].zero);
    EXPECT_FALSE (f.subBlocks()[1].zero);
    EXPECT_EQ (f.output()[64], 1.0f);

    host.assign (64, 0.0f);
    // Silence here means exact zero: a single 1e-30 at sample 40 keeps the stream, although the
    // static unit above treats values up to 1e-6 as zero.
    host[40] = 1e-30f;
    UnitFixture g (kBuffer);
    g.setHostInput (host);
    g.event (setInt (0, T::SetSilenceDetect, 1));
    g.runOneBlock (64);
    EXPECT_FALSE (g.subBlocks()[0].zero);
    EXPECT_EQ (g.output()[40], 1e-30f);

    UnitFixture h (kBuffer); // detection off: silence stays a stream
    h.setHostInput (std::vector<float> (64, 0.0f));
    h.runOneBlock (64);
    EXPECT_FALSE (h.subBlocks()[0].zero);
    EXPECT_FALSE (h.subBlocks()[0].live);
}

TEST (UGBounds, ClampsWithNaNToTheLowerBound)
{
    struct Case { float x; float expected; };
    for (const Case c : { Case { 3.0f, 1.0f }, Case { -3.0f, -1.0f }, Case { kNaN, -1.0f }, Case { 0.25f, 0.25f },
                          Case { 1.0f, 1.0f }, Case { -1.0f, -1.0f } })
    {
        // No bound events are sent, so the expected values rest on the unit's default bounds of -1
        // and 1.
        const auto r = staticThrough (kBounds, c.x, {});
        EXPECT_EQ (r.first, c.expected) << c.x;
        EXPECT_TRUE (r.second.isStatic);
    }
    // lower above upper: lower for X <= lower, upper above it
    EXPECT_EQ (UGBounds::clamp (0.5f, 1.0f, -1.0f), 1.0f);
    // With the bounds swapped, 2 lies above the lower bound 1, so the upper bound -1 decides the
    // result; 0.5 lies below 1 and gives 1.
    EXPECT_EQ (UGBounds::clamp (2.0f, 1.0f, -1.0f), -1.0f);
    EXPECT_EQ (UGBounds::clamp (0.5f, 1.0f, 0.0f), 1.0f);
}

TEST (UGBounds, StreamsGiveClampsValuesForAnyBounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    // There are 14 values, repeated four times to 56 samples. As 14 is not a multiple of 8, a
    // value falls on different offsets within groups of eight from one repeat to the next.
    const std::vector<float> x { 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -2.0f, 0.0f, -0.0f, kNaN, inf, -inf, 0.999f, 1.0e-30f, -1.0e-30f };
    struct Case { float lower, upper; };
    for (const Case c : { Case { -1.0f, 1.0f }, Case { 0.0f, 1.0f }, Case { -0.0f, 0.0f }, Case { 0.0f, -0.0f }, Case { 0.5f, 0.5f },
                          Case { 1.0f, -1.0f }, Case { kNaN, 1.0f }, Case { -1.0f, kNaN }, Case { -inf, inf } })
    {
        UnitFixture f (kBounds, { stream (x) });
        f.events ({ setFloat (0, T::SetLowerBound, c.lower), setFloat (0, T::SetUpperBound, c.upper) });
        f.runOneBlock ((int) x.size() * 4);
        std::vector<float> expected;
        // The scalar clamp is the reference for the stream path, so both must keep the same rules
        // for NaN, signed zeros and swapped bounds. A change to one has to be made in the other.
        for (int i = 0; i < (int) x.size() * 4; ++i)
            expected.push_back (UGBounds::clamp (x[(size_t) i % x.size()], c.lower, c.upper));
        std::string diff;
        EXPECT_TRUE (sameBits (f.output(), expected, &diff)) << c.lower << " to " << c.upper << ": " << diff;
    }
}

TEST (UGBounds, ZeroInputIsZeroOnlyInsideTheBounds)
{
    UnitFixture f (kBounds, { zeroInput() });
    f.events ({ setFloat (0, T::SetLowerBound, 0.2f), setFloat (0, T::SetUpperBound, 0.8f) });
    f.runOneBlock (16);
    // Zero lies below the lower bound 0.2, so the output is a static 0.2. If the zero flag were
    // passed on from the input, a reader of the flags would take 0.2 for silence.
    EXPECT_FALSE (f.subBlocks()[0].zero);
    EXPECT_TRUE (f.subBlocks()[0].isStatic);
    EXPECT_EQ (f.output()[5], 0.2f);

    // With the default bounds zero lies inside the range, so the zero flag survives.
    UnitFixture g (kBounds, { zeroInput() });
    g.runOneBlock (16);
    EXPECT_TRUE (g.subBlocks()[0].zero);
}

TEST (UGWrap, WrapsIntoTheModulus)
{
    struct Case { float x; float m; float expected; };
    // Positive multiples wrap to 0, but negative ones land on the modulus itself: -1 mod 1 gives
    // 1, while -0.25 gives -0.25 + 1 = 0.75. A modulus of 0 passes the input through. The values
    // 1e10 and -3e9 do not fit a 32-bit integer and must still wrap.
    for (const Case c : { Case { 2.25f, 1.0f, 0.25f }, Case { -0.25f, 1.0f, 0.75f }, Case { -1.0f, 1.0f, 1.0f },
                          Case { 0.0f, 1.0f, 0.0f }, Case { 5.5f, 2.0f, 1.5f }, Case { 2.25f, 0.0f, 2.25f },
                          Case { -7.0f, 0.0f, -7.0f }, Case { 1e10f, 1.0f, 0.0f }, Case { -3e9f, 1.0f, 1.0f } })
    {
        const auto r = staticThrough (kWrap, c.x, { setFloat (0, T::SetValue, c.m) });
        EXPECT_EQ (r.first, c.expected) << c.x << " mod " << c.m;
    }
}

TEST (UGWrap, NaNModulusOrInputGivesNaN)
{
    EXPECT_TRUE (std::isnan (UGWrap::wrap (0.5f, kNaN)));
    EXPECT_TRUE (std::isnan (UGWrap::wrap (kNaN, 1.0f)));
}

TEST (UGLinearCrossfade, PositionAndOffset)
{
    const auto a = randomStream (1), b = randomStream (2);
    // The lambda builds a fresh unit for each set of inputs and events. A failed ASSERT_EQ returns
    // from the lambda only, so the later calls still run.
    auto check = [&] (std::vector<InputSpec> ins, std::initializer_list<TimedEvent> ev, auto expected) {
        UnitFixture f (kCrossfade, std::move (ins));
        f.events (ev);
        f.runOneBlock (256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (f.output()[(size_t) i], expected (a.samples[(size_t) i], b.samples[(size_t) i])) << i;
    };
    // With no position input and no event the default offset gives the middle, 0.5. The formula
    // keeps the unit's order of operations, since the comparison is exact.
    check ({ a, b }, {}, [] (float x, float y) { return (y - x) * 0.5f + x; });
    // The offset is set to 0 so that the connected 0.25 alone gives the position.
    check ({ a, b, constant (0.25f) }, { setFloat (0, T::SetValue, 0.0f) }, [] (float x, float y) { return (y - x) * 0.25f + x; });
    // An offset of 2 is limited to the B end and must return y itself; (y - x) * 1 + x could
    // differ from y by rounding.
    check ({ a, b }, { setFloat (0, T::SetValue, 2.0f) }, [] (float, float y) { return y; });
    // A NaN position selects A exactly instead of spreading NaN into the audio.
    check ({ a, b, constant (kNaN) }, { setFloat (0, T::SetValue, 0.0f) }, [] (float x, float) { return x; });

    // Two silent audio inputs give a zero output even while the position input is a moving random
    // stream.
    UnitFixture f (kCrossfade, { unconnected(), unconnected(), randomStream (3) });
    f.runOneBlock (16);
    EXPECT_TRUE (f.subBlocks()[0].zero);
}

TEST (UGLinearCrossfade, StaticPositionZeroInFeedbackFollowsA)
{
    // A fed back from the unit's own output through a copy: the crossfade reads A one sample at a time
    UnitFixture f (kCrossfade, { unconnected(), constant (5.0f), constant (0.0f) });
    // This clears the default offset of 0.5, which would mix in the 5.0 of B; any leak from B
    // would stand out against values near 1e-8.
    f.event (setFloat (0, T::SetValue, 0.0f));
    auto& e = f.engine();
    ASSERT_EQ (e.createModule (kCopy, kChainMain, 50), 50);
    // The next two connections close the loop: the crossfade's output feeds module 50, whose
    // output returns to input 0, the A side.
    e.connect (kChainMain, UnitFixture::kUnitId, 0, kChainMain, 50, 0);
    e.connect (kChainMain, 50, 0, kChainMain, UnitFixture::kUnitId, 0);
    e.connect (kChainMain, UnitFixture::sourceId (2), 0, kChainMain, UnitFixture::kUnitId, 2);
    f.runOneBlock (4);
    // A is the copy's previous sample: 0 (its last value), then 1e-8 added by each copy tick
    EXPECT_EQ (f.output()[0], 0.0f);
    EXPECT_FLOAT_EQ (f.output()[1], 1e-8f);
    EXPECT_FLOAT_EQ (f.output()[3], 3e-8f);
}

TEST (UGSelectIn, ThresholdAndOperand)
{
    const auto a = randomStream (1), b = randomStream (2);
    // The values 0.5 and NaN both select B because neither is less than 0.5.
    for (float s : { 0.4999f, 0.5f, kNaN })
    {
        UnitFixture f (kSelectIn, { a, b, constant (s) });
        f.runOneBlock (64);
        const auto& want = s < 0.5f ? a : b;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (f.output()[(size_t) i], want.samples[(size_t) i]) << s;
    }

    UnitFixture f (kSelectIn, { zeroInput(), unconnected(), constant (1.0f) });
    // Input 1 is unconnected, so the operand 3.0 stands in for it. The result is static but not
    // zero, although the other input is silent.
    f.event (setFloat (0, T::SetValue, 3.0f));
    f.runOneBlock (64);
    EXPECT_TRUE (f.subBlocks()[0].isStatic);
    EXPECT_FALSE (f.subBlocks()[0].zero);
    EXPECT_EQ (f.output()[63], 3.0f);

    std::vector<float> sel (64);
    // The selector changes every 8 samples, so the choice must be made per sample: sample 7 comes
    // from A and sample 8 from B.
    for (int i = 0; i < 64; ++i)
        sel[(size_t) i] = (i / 8) % 2 ? 0.9f : 0.1f;
    UnitFixture g (kSelectIn, { a, b, stream (sel) });
    g.runOneBlock (64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (g.output()[(size_t) i], ((i / 8) % 2 ? b : a).samples[(size_t) i]) << i;
}

TEST (UGCompare, OperatorsAndNaNRules)
{
    struct Case { int op; float a; float b; float expected; };
    // Ops 0 and 7 test equality with a small tolerance, and op 1 is the inverse. Ops 2 to 5 are
    // less, greater, less or equal, and greater or equal. With NaN, less and less-or-equal give 0
    // while greater and greater-or-equal give 1, as if each were the negation of its opposite.
    const Case cases[] = {
        { 0, 1.0f, 1.0000005f, 1.0f }, { 0, 1.0f, 1.1f, 0.0f }, { 0, kNaN, 1.0f, 1.0f }, { 7, 1.0f, 1.0000005f, 1.0f },
        { 7, kNaN, 0.0f, 1.0f },       { 1, 1.0f, 1.1f, 1.0f }, { 1, 1.0f, 1.0000005f, 0.0f }, { 1, kNaN, 1.0f, 0.0f },
        { 2, 0.5f, 1.0f, 1.0f },       { 2, 1.0f, 1.0f, 0.0f }, { 2, kNaN, 1.0f, 0.0f },
        { 3, 2.0f, 1.0f, 1.0f },       { 3, 1.0f, 1.0f, 0.0f }, { 3, 1.0f, kNaN, 1.0f },
        { 4, 1.0f, 1.0f, 1.0f },       { 4, 2.0f, 1.0f, 0.0f }, { 4, kNaN, 1.0f, 0.0f },
        { 5, 1.0f, 1.0f, 1.0f },       { 5, 0.5f, 1.0f, 0.0f }, { 5, kNaN, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // B as an input (static) and B as the operand
        UnitFixture f (kCompare, { constant (c.a), constant (c.b) });
        f.event (setInt (0, T::SetCompareOp, c.op));
        // A block of 300 samples is longer than one sub-block, so two records are expected.
        f.runOneBlock (300);
        EXPECT_EQ (f.output()[0], c.expected) << "op " << c.op << " " << c.a << " " << c.b;
        ASSERT_EQ (f.subBlocks().size(), 2u);
        EXPECT_TRUE (f.subBlocks()[0].isStatic);

        // Here A is a stream that repeats one value, and B comes from the operand. The output must
        // not be static, although its value never changes.
        UnitFixture g (kCompare, { stream ({ c.a }) });
        g.events ({ setInt (0, T::SetCompareOp, c.op), setFloat (0, T::SetValue, c.b) });
        g.runOneBlock (20);
        EXPECT_FALSE (g.subBlocks()[0].isStatic);
        EXPECT_EQ (g.output()[19], c.expected) << "operand, op " << c.op;
    }
}
} // namespace
