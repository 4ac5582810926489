// Delay lines: the cubic reader against a double-precision reference, the delay and echo units,
// buffers that are missing or configured late, and sanitised read positions.

#include "engine/module/mox_delaylinereader.h"
#include "engine/module/mox_module_delay.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
// These numbers select the unit the fixture builds. The units built with kDelay are reached as
// UGDelay.
constexpr int kDelay = 19, kEcho = 20;

/** Catmull-Rom in double precision with indices taken modulo the length (or 0 outside, clamped). */
double reference (const std::vector<float>& b, double pos, bool wrapped)
{
    // Signed on purpose: the taps before position 0 have negative indices, which an unsigned type
    // would turn into huge ones.
    const long n = (long) b.size();
    // Floor rather than truncation keeps t in [0, 1) for negative positions too: -0.5 gives i = -1
    // and t = 0.5.
    const long i = (long) std::floor (pos);
    const double t = pos - (double) i;
    auto at = [&] (long k) -> double {
        // The remainder of a negative number is negative in C++, so the length is added before a
        // second modulo. With n = 4, k = -1 gives -1, then 3, then 3.
        if (wrapped)
            return b[(size_t) (((k % n) + n) % n)];
        // Taps outside the line count as silence, not as a repeat of the edge sample.
        return k >= 0 && k < n ? b[(size_t) k] : 0.0;
    };
    const double ym1 = at (i - 1), y0 = at (i), y1 = at (i + 1), y2 = at (i + 2);
    // The cubic in nested form. At t = 0 it gives y0, and at t = 1 the ym1 and y2 terms cancel and
    // leave y1, so neighbouring segments meet.
    return y0 + 0.5 * t * (y1 - ym1 + t * (2.0 * ym1 - 5.0 * y0 + 4.0 * y1 - y2 + t * (3.0 * (y0 - y1) + y2 - ym1)));
}

std::vector<float> noise (int n, unsigned seed)
{
    // A fixed seed makes the noise repeatable, so a failure can be reproduced from the length and
    // seed alone.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

TEST (DelayLineReader, EdgeValues)
{
    std::vector<float> ramp { 0.0f, 1.0f, 2.0f, 3.0f };
    DelayLineReader r;
    // The four taps around 1.5 are the whole ramp. On a straight line the second and third order
    // terms cancel, so the cubic gives 1 + 0.25 * 2 = 1.5.
    r.init (4, ramp.data(), nullptr);
    EXPECT_FLOAT_EQ (r.readWrapped (1.5f), 1.5f);

    auto b = noise (64, 1);
    r.init (64, b.data(), nullptr);
    for (int k = 0; k < 64; ++k)
    {
        // At whole positions the fraction is 0 and the other taps drop out, so the stored sample
        // is expected exactly, without a tolerance.
        EXPECT_EQ (r.readWrapped ((float) k), b[(size_t) k]);
        EXPECT_EQ (r.readClamped ((float) k), b[(size_t) k]);
    }
    // ym1 at position 0: the last sample (wrapped) or 0 (clamped)
    EXPECT_FLOAT_EQ (r.readWrapped (0.5f), DelayLineReader::interpolate (b[63], b[0], b[1], b[2], 0.5f));
    EXPECT_FLOAT_EQ (r.readClamped (0.5f), DelayLineReader::interpolate (0.0f, b[0], b[1], b[2], 0.5f));
    // L - 1.5 takes y2 from the start
    EXPECT_FLOAT_EQ (r.readWrapped (62.5f), DelayLineReader::interpolate (b[61], b[62], b[63], b[0], 0.5f));
    EXPECT_FLOAT_EQ (r.readClamped (62.5f), DelayLineReader::interpolate (b[61], b[62], b[63], 0.0f, 0.5f));
}

TEST (DelayLineReader, MatchesDoublePrecisionReference)
{
    // In a line of 4 samples only positions from 1 up to 2 have all four taps inside, so nearly
    // every read there crosses an end.
    for (int length : { 4, 5, 17, 1000 })
    {
        const auto b = noise (length, (unsigned) length);
        const auto c = noise (length, (unsigned) length + 100);
        DelayLineReader r;
        r.init (length, const_cast<float*> (b.data()), const_cast<float*> (c.data()));
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> pos (0.0f, (float) length * 3.0f);
        for (int k = 0; k < 2000; ++k)
        {
            // The first 1000 positions are scaled down to about one length, where the clamped
            // reader can be compared as well. The rest spread over three lengths to exercise
            // wrapping.
            const float p = k < 1000 ? pos (rng) * (1.0f / 3.0f) : pos (rng);
            EXPECT_NEAR (r.readWrapped (p), reference (b, p, true), 2.0e-6) << length << " at " << p;
            if (p < (float) length)
                EXPECT_NEAR (r.readClamped (p), reference (b, p, false), 2.0e-6) << length << " at " << p;
            float l = 0.0f, rr = 0.0f;
            r.readStereoWrapped (p, &l, &rr);
            // The left channel has to equal the single read bit for bit. The right one is held
            // against the second buffer, whose different noise would expose a mix-up of channels.
            EXPECT_EQ (l, r.readWrapped (p));
            EXPECT_NEAR (rr, reference (c, p, true), 2.0e-6);
            r.readStereoClamped (p, &l, &rr);
            EXPECT_EQ (l, r.readClamped (p));
        }
    }
}

// Positions within a length of the range take a subtraction or an addition instead of fmod:
// the same reads, bit for bit, as positions wrapped with fmod.
TEST (DelayLineReader, NearPositionsWrapLikeFmod)
{
    for (int length : { 4, 17, 1000 })
    {
        auto b = noise (length, 5);
        DelayLineReader r;
        r.init (length, b.data(), nullptr);
        const float len = (float) length;
        auto fmodWrapped = [len] (float p) {
            // std::fmod keeps the sign of its first argument, so -0.25 stays -0.25 and needs the
            // length added.
            p = std::fmod (p, len);
            if (p < 0.0f)
                p += len;
            // Adding the length to a tiny negative value can round up to the length itself: -1e-30
            // + 4 is 4, one past the last sample. That result has to become 0.
            return p < len ? p : 0.0f;
        };
        std::mt19937 rng (11);
        // Two lengths to either side of the line, so the draws include positions within one length
        // of the range and positions farther out.
        std::uniform_real_distribution<float> d (-2.0f * len, 3.0f * len);
        // The fixed positions sit on and just beside the points where the wrapping changes: the
        // length, twice the length, minus the length and zero, including negative zero.
        std::vector<float> positions { len, std::nextafter (len, 0.0f), len + 0.25f, std::nextafter (2.0f * len, 0.0f), 2.0f * len,
                                       -len, std::nextafter (-len, 0.0f), -0.25f, -1.0e-30f, -0.0f, 2.5f * len, -1.5f * len };
        for (int k = 0; k < 2000; ++k)
            positions.push_back (d (rng));
        for (float p : positions)
        {
            const float q = fmodWrapped (p);
            EXPECT_EQ (r.readWrapped (p), r.readWrapped (q)) << length << " at " << p;
        }
    }
}

// A run of reads gives readWrapped's values, bit for bit: consecutive positions (read four at a
// time), positions that cross either end of the line, jumps, out-of-range and non-finite ones.
TEST (DelayLineReader, RunOfReadsMatchesSingleReads)
{
    for (int length : { 4, 9, 300 })
    {
        auto b = noise (length, 8);
        DelayLineReader r;
        r.init (length, b.data(), nullptr);
        const float len = (float) length;
        std::vector<float> positions;
        // Nine consecutive positions make two groups of four and one left over. Starting at len -
        // 7.75, the ninth is len + 0.25, so that run crosses the end of the line.
        for (float start : { 0.0f, 0.25f, 1.0f, 1.5f, len - 7.75f, len - 4.0f, len - 2.5f, -1.25f })
            for (int k = 0; k < 9; ++k)
                positions.push_back (start + (float) k);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> d (-len, 2.0f * len);
        for (int k = 0; k < 200; ++k)
            positions.push_back (d (rng));
        positions.push_back (std::numeric_limits<float>::quiet_NaN());
        positions.push_back (std::numeric_limits<float>::infinity());
        positions.push_back (1.0e9f);
        // Each offset shifts the positions against the groups of four. The 275 positions then
        // leave runs of 275, 274, 273 and 272, which covers every remainder from 3 down to 0.
        for (int offset = 0; offset < 4; ++offset)
        {
            const int n = (int) positions.size() - offset;
            std::vector<float> run ((size_t) n);
            r.readWrappedRun (positions.data() + offset, run.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ (run[(size_t) k], r.readWrapped (positions[(size_t) (offset + k)])) << length << " at " << positions[(size_t) (offset + k)];
        }
    }
    DelayLineReader none;
    // The output starts at 1 so that the zeros checked below must have been written by the call.
    // Five reads cover a group of four and a single one.
    float p[5] { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }, out[5] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    none.readWrappedRun (p, out, 5);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}

TEST (DelayLineReader, SanitisesPositionsAndMissingBuffers)
{
    auto b = noise (100, 3);
    DelayLineReader r;
    r.init (100, b.data(), nullptr);
    // negative positions wrap like any other
    EXPECT_NEAR (r.readWrapped (-0.25f), r.readWrapped (99.75f), 1.0e-6f);
    // -250.5 wraps to 49.5, more than two lengths away, so adding the length once would not be
    // enough.
    EXPECT_NEAR (r.readWrapped (-250.5f), reference (b, -250.5, true), 2.0e-6);
    EXPECT_NEAR (r.readWrapped (1.0e9f), reference (b, std::fmod (1.0e9, 100.0), true), 2.0e-6);
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        // A position that is not finite counts as 0 for the wrapped reader, but gives silence from
        // the clamped one.
        EXPECT_EQ (r.readWrapped (bad), r.readWrapped (0.0f));
        EXPECT_EQ (r.readClamped (bad), 0.0f);
    }
    EXPECT_EQ (r.readClamped (-10.0f), 0.0f);
    EXPECT_EQ (r.readClamped (1.0e9f), 0.0f);
    // Half a sample before the start, two taps already lie on the first two samples, so the result
    // is not simply zero as it is at -10.
    EXPECT_NEAR (r.readClamped (-0.5f), reference (b, -0.5, false), 2.0e-6);

    DelayLineReader none;
    EXPECT_EQ (none.readWrapped (3.0f), 0.0f);
    EXPECT_EQ (none.readClamped (3.0f), 0.0f);
    float l = 1.0f, rr = 1.0f;
    none.readStereoWrapped (1.0f, &l, &rr);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (rr, 0.0f);
}

//==============================================================================
void configureMax (UnitFixture& f, int ms)
{
    // The second argument is the longest delay in milliseconds and sizes the line: 200 at 48000 Hz
    // gives 9600 samples. With -5 the unit stays without a buffer.
    const int args[2] = { 0, ms };
    f.engine().configureModule (kChainMain, UnitFixture::kUnitId, args);
}

TEST (UGDelay, WholeSampleDelayReturnsTheInputThatManySamplesEarlier)
{
    const auto x = noise (4096, 11);
    UnitFixture f (kDelay, { stream (x) }, 48000.0f);
    configureMax (f, 200);
    EXPECT_EQ (f.unitAs<UGDelay>()->getLength(), 9600);
    f.event (setFloat (0, T::SetValue, 10.0f));
    f.runRandom (4096, 4);
    // 10 ms is 480 samples at this rate. The first 480 outputs come from a line that nothing has
    // been written to yet, hence the zeros.
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR (f.output()[i], i >= 480 ? x[i - 480] : 0.0f, 1.0e-3f) << i; // 48000 x 0.001f is not exactly 48
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (UGDelay, FractionalAndModulatedDelayMatchTheReference)
{
    const auto x = noise (3000, 12);
    std::vector<float> mod (3000);
    for (size_t i = 0; i < mod.size(); ++i)
        mod[i] = 2.0f * std::sin ((float) i * 0.01f); // +-2 ms
    UnitFixture f (kDelay, { stream (x), stream (mod) }, 48000.0f);
    configureMax (f, 50);
    // About 480.5 samples. The second input adds its milliseconds to this, so the delay moves
    // between roughly 384 and 577 samples, well inside the line of 2400.
    f.event (setFloat (0, T::SetValue, 10.0104167f));
    f.runOneBlock (3000);

    // the line as the unit sees it: written sample by sample, read after the write
    const int len = 2400;
    std::vector<float> line ((size_t) len, 0.0f);
    for (int i = 0; i < 3000; ++i)
    {
        line[(size_t) (i % len)] = x[(size_t) i];
        const float d = (10.0104167f + mod[(size_t) i]) * (48000.0f * 0.001f);
        float pos = (float) (i % len) - d; // the position in float, as the unit forms it
        // One addition is enough because the delay stays below one length: at i = 0 the position
        // is about -480.5 and becomes 1919.5.
        if (pos < 0.0f)
            pos += (float) len;
        ASSERT_NEAR (f.output()[(size_t) i], reference (line, pos, true), 3.0e-6) << i;
    }
}

TEST (UGDelay, ZeroDelayPassesTheInputAndLongDelaysWrap)
{
    const auto x = noise (2048, 13);
    UnitFixture f (kDelay, { stream (x) }, 48000.0f);
    configureMax (f, 20); // 960 samples
    // No delay time has been set yet, so the unit runs at 0 and has to return the sample it has
    // just written, exactly.
    f.runOneBlock (512);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (f.output()[i], x[i]);

    // Event times and output indices count on from the fixture's first sample across runs, so 512
    // is the start of the next block.
    f.event (setFloat (512, T::SetValue, 25.0f)); // 1200 samples: 240 modulo the line
    f.runOneBlock (1536);
    for (size_t i = 1024; i < 2048; ++i)
        ASSERT_NEAR (f.output()[i], x[i - 240], 1.0e-3f) << i;
}

struct BadDelay
{
    // Used as the suffix of the test's name, so it must be unique and may hold only letters,
    // digits and underscores.
    const char* what;
    float ms;
};

// printed by name: the default byte dump would read the struct's padding
void PrintTo (const BadDelay& d, std::ostream* os) { *os << d.what; }

class UGDelaySanitises : public ::testing::TestWithParam<BadDelay> {};

TEST_P (UGDelaySanitises, BadDelayTimesStayInsideTheLine)
{
    const auto x = noise (1024, 14);
    UnitFixture f (kDelay, { stream (x) }, 48000.0f);
    configureMax (f, 10);
    f.event (setFloat (0, T::SetValue, GetParam().ms));
    // The line is 480 samples long, while the finite cases ask for about -158, -4.8e8 and 4.8e13
    // samples. For those, only finite output is required.
    f.runRandom (1024, 2);
    for (float y : f.output())
        ASSERT_TRUE (std::isfinite (y));
    if (std::isnan (GetParam().ms) || std::isinf (GetParam().ms))
        EXPECT_EQ (f.output()[100], x[100]); // read as a delay of 0
}

INSTANTIATE_TEST_SUITE_P (Cases, UGDelaySanitises,
                          ::testing::Values (BadDelay { "negative", -3.3f }, BadDelay { "veryNegative", -1.0e7f },
                                             BadDelay { "huge", 1.0e12f }, BadDelay { "nan", NAN },
                                             BadDelay { "inf", INFINITY }),
                          [] (const auto& info) { return std::string (info.param.what); });

TEST (UGDelay, WithoutABufferOutputsSilence)
{
    UnitFixture f (kDelay, { randomStream (1) }, 48000.0f);
    f.event (setFloat (0, T::SetValue, 1.0f));
    f.runRandom (700, 3); // never configured
    EXPECT_FALSE (f.unitAs<UGDelay>()->hasBuffer());
    for (float y : f.output())
        ASSERT_EQ (y, 0.0f);
    EXPECT_TRUE (f.flagsAt (0).zero);

    configureMax (f, -5); // no maximum
    f.runOneBlock (64);
    EXPECT_FALSE (f.unitAs<UGDelay>()->hasBuffer());
    // Sample 760 falls in the second run, which covers 700 to 763, after the configure call
    // without a maximum.
    EXPECT_EQ (f.output()[760], 0.0f);
}

TEST (UGDelay, MaximumConfiguredAfterTheRateAllocatesAtConfigure)
{
    UnitFixture f (kDelay, { randomStream (1) }, 44100.0f); // the rate is known before configure
    configureMax (f, 100);
    EXPECT_TRUE (f.unitAs<UGDelay>()->hasBuffer());
    EXPECT_EQ (f.unitAs<UGDelay>()->getLength(), 4410);
    f.engine().setSampleRate (96000.0f); // a new rate reallocates on the building thread
    EXPECT_EQ (f.unitAs<UGDelay>()->getLength(), 9600);
    f.runOneBlock (300);
    // The count is expected to be 0 although the line has just been resized, so it stands for
    // allocations while blocks run, not during set-up.
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (UGDelay, ResetClearsTheLine)
{
    UnitFixture f (kDelay, { randomStream (2) }, 48000.0f);
    configureMax (f, 10);
    f.event (setFloat (0, T::SetValue, 5.0f));
    f.runOneBlock (480);
    f.unit()->reset();
    f.runOneBlock (240);
    // The delay is 240 samples, so these outputs would be input from before the reset if the line
    // kept it. They also show that the delay time survives: at 0 the new input would pass straight
    // through.
    for (size_t i = 480; i < 720; ++i)
        ASSERT_EQ (f.output()[i], 0.0f);
}

//==============================================================================
TEST (EchoModule, ImpulseRepeatsWithTheFeedbackGain)
{
    std::vector<float> impulse (2048, 0.0f);
    impulse[0] = 1.0f;
    // The third input is the feedback gain.
    UnitFixture f (kEcho, { stream (impulse), unconnected(), constant (0.5f) }, 48000.0f);
    configureMax (f, 20);
    f.event (setFloat (0, T::SetValue, 2.0f)); // 96 samples
    f.runRandom (2048, 8);
    // Ten repeats fall in this range. The last, at 960, is 2 to the power -9, or about 0.002,
    // still well above the tolerance.
    for (size_t i = 0; i < 1000; ++i)
    {
        // The first repeat has full level and each later one half of that before it: 1 at 96, 0.5
        // at 192, 0.25 at 288. Sample 0 is zero because the output does not contain the direct
        // input.
        const float expected = i > 0 && i % 96 == 0 ? std::ldexp (1.0f, -(int) (i / 96 - 1)) : 0.0f;
        ASSERT_NEAR (f.output()[i], expected, 1.0e-4f) << i;
    }
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (EchoModule, ZeroDelayReturnsTheSampleOneLineEarlier)
{
    const auto x = noise (600, 15);
    UnitFixture f (kEcho, { stream (x) }, 48000.0f);
    configureMax (f, 5); // 240 samples
    f.runOneBlock (600);
    // Unlike UGDelay, the echo at delay 0 gives what was stored a full line ago, as a read made
    // before the write to the same place does. Without a feedback input, no older repeats are
    // mixed in.
    for (size_t i = 240; i < 600; ++i)
        ASSERT_EQ (f.output()[i], x[i - 240]);
}

TEST (EchoModule, AfterResetWithSilentInputTheOutputIsZeroAndStatic)
{
    UnitFixture f (kEcho, { randomStream (4), unconnected(), constant (0.9f) }, 48000.0f);
    configureMax (f, 10);
    f.event (setFloat (0, T::SetValue, 1.0f));
    // The input falls silent exactly where the second block starts. With a feedback gain of 0.9,
    // anything left in the line by the reset would keep sounding there.
    f.driveAt (512, 0, Drive::Zero);
    f.runOneBlock (512);
    f.unit()->reset();
    f.runOneBlock (512);
    EXPECT_TRUE (f.flagsAt (600).zero);
    EXPECT_TRUE (f.flagsAt (1000).isStatic);

    f.driveAt (1024, 0, Drive::Static, 0.25f);
    f.runOneBlock (256);
    // Sample 1100 is 76 samples after the input returns, past the delay of 48, so the first echo
    // has arrived.
    EXPECT_FALSE (f.flagsAt (1100).zero);
    EXPECT_TRUE (f.flagsAt (1100).live);
}

TEST (EchoModule, WithoutABufferOutputsSilence)
{
    UnitFixture f (kEcho, { randomStream (5), unconnected(), constant (0.5f) }, 48000.0f);
    f.runRandom (500, 1);
    for (float y : f.output())
        ASSERT_EQ (y, 0.0f);
}
} // namespace
