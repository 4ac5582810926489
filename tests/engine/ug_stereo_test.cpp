// Pan, widen, level meter and debug dump; every type of these units and the phasors, delays and
// filters created by id in one engine graph that renders without allocating.

#include "engine/module/mox_ug_meter.h"
#include "engine/module/mox_ug_stereo.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
// As in the other unit tests, these ids select the type that UnitFixture creates.
constexpr int kDbgDump = 0, kPan = 22, kWiden = 28, kMeter = 33;

TEST (UGPan, GlidesFromLeftToTheCentreThenUsesExactGains)
{
    UnitFixture f (kPan, { constant (1.0f), constant (0.0f) });
    f.runRandom (8192, 4);
    // The numbers fit a left gain of 1 - p * p, where p is the smoothed position starting at 0.
    // The first sample has already moved p to 0.0025.
    EXPECT_NEAR (f.output (0)[0], 1.0f - 0.0025f * 0.0025f, 1.0e-6f); // one step from fully left
    EXPECT_LT (f.output (1)[0], 0.02f);
    EXPECT_GT (f.output (1)[1000], f.output (1)[500]);
    // At the centre p is 0.5 and the gain 1 - 0.25 = 0.75 for both sides. The comparison is exact,
    // so the glide has to arrive at its target and not just come close.
    EXPECT_EQ (f.output (0)[8191], 0.75f);
    EXPECT_EQ (f.output (1)[8191], 0.75f);
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (UGPan, PositionIsClampedToFullyRight)
{
    UnitFixture f (kPan, { randomStream (3), constant (0.8f) });
    f.runOneBlock (8192);
    EXPECT_NEAR (f.unitAs<UGPan>()->getSmoothedPosition(), 1.0f, 4.0e-5f);
    for (size_t i = 6000; i < 8192; ++i)
    {
        // Exact zeros ask for more than a position near 1: at p = 0.99996 the gain 1 - p * p would
        // still let about 8e-5 of the signal through.
        ASSERT_EQ (f.output (0)[i], 0.0f);
        ASSERT_NE (f.output (1)[i], 0.0f);
    }
}

TEST (UGPan, ZeroAudioGivesZeroOutputs)
{
    // The position keeps moving here, but silent audio must flag both outputs as zero whatever the
    // gains are.
    UnitFixture f (kPan, { zeroInput(), randomStream (2) });
    f.runOneBlock (300);
    EXPECT_TRUE (f.flagsAt (0, 0).zero);
    EXPECT_TRUE (f.flagsAt (0, 1).zero);
}

struct WidthCase
{
    float width;
    // Width 1 returns the pair unchanged and width 0 gives both sides the average, (0.5 - 0.25) /
    // 2 = 0.125. At width 3 each side keeps its own signal and loses half of the other: 0.5 +
    // 0.125 = 0.625 and -0.25 - 0.25 = -0.5.
    float left, right; // expected outputs for the pair (0.5, -0.25)
};

class UGWidenStereoWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P (UGWidenStereoWidths, ScalesTheSide)
{
    const auto c = GetParam();
    // Streams of one repeated value are used instead of constants, so the unit handles the pair as
    // running audio.
    UnitFixture f (kWiden, { stream (std::vector<float> { 0.5f }), stream (std::vector<float> { -0.25f }) });
    f.event (setFloat (0, T::SetValue, c.width));
    f.runOneBlock (16);
    EXPECT_FLOAT_EQ (f.output (0)[5], c.left);
    EXPECT_FLOAT_EQ (f.output (1)[5], c.right);
}

INSTANTIATE_TEST_SUITE_P (Cases, UGWidenStereoWidths,
                          ::testing::Values (WidthCase { 1.0f, 0.5f, -0.25f }, WidthCase { 0.0f, 0.125f, 0.125f },
                                             WidthCase { 3.0f, 0.5f + 0.125f, -0.25f - 0.25f }));

TEST (UGWidenStereo, SilentPairIsZero)
{
    // An unconnected input counts as silence just like a zero one, and a random width cannot make
    // sound out of a silent pair.
    UnitFixture f (kWiden, { zeroInput(), unconnected(), randomStream (1) });
    f.runOneBlock (64);
    EXPECT_TRUE (f.flagsAt (0, 0).zero);
    EXPECT_TRUE (f.flagsAt (0, 1).zero);
}

//==============================================================================
TEST (UGLevelMeter, PeakDecaysPerSampleAndClipLatchesUntilTaken)
{
    std::vector<float> x (1000, 0.0f);
    x[0] = 0.5f;
    UnitFixture f (kMeter, { stream (x) });
    // The pointer is fetched once and read after several blocks, so the record must stay at the
    // same address while the unit lives.
    const auto* rec = static_cast<const LevelRecord*> (f.engine().queryModule (kChainMain, UnitFixture::kUnitId));
    ASSERT_NE (rec, nullptr);
    f.runOneBlock (1);
    EXPECT_EQ (rec->getPeak(), 0.5f);
    f.runOneBlock (2);
    // The first block held the 0.5 itself; the two silent samples of this block each multiply the
    // peak by 0.9999.
    EXPECT_EQ (rec->getPeak(), 0.5f * 0.9999f * 0.9999f);
    f.runRandom (997, 3);
    float p = 0.5f;
    // After 1000 samples the peak has decayed 999 times. The product is built step by step because
    // std::pow would round differently and the comparison is exact.
    for (int i = 0; i < 999; ++i)
        p *= 0.9999f;
    EXPECT_EQ (rec->getPeak(), p);
    EXPECT_FALSE (const_cast<LevelRecord*> (rec)->takeClip());
    EXPECT_EQ (f.allocations(), 0u);
}

TEST (UGLevelMeter, ClipIsRaisedByMagnitudeAboveOneAndClearedByExchange)
{
    std::vector<float> x (512, 0.1f);
    x[100] = -1.2f;
    UnitFixture f (kMeter, { stream (x) });
    auto& rec = f.unitAs<UGLevelMeter>()->getRecord();
    // The first block covers samples 0 to 98, so the loud sample at 100 is not reached yet. The
    // next block covers 99 to 148.
    f.runOneBlock (99);
    EXPECT_FALSE (rec.clip.load());
    f.runOneBlock (50);
    EXPECT_TRUE (rec.takeClip());
    // Taking the clip also clears it, so a second call without new audio returns false.
    EXPECT_FALSE (rec.takeClip());
    // Sample 100 sets the peak to 1.2 and samples 101 to 148 decay it 48 times. Taking the clip
    // leaves the peak alone.
    EXPECT_FLOAT_EQ (rec.getPeak(), 1.2f * std::pow (0.9999f, 48.0f));

    f.unit()->reset();
    EXPECT_EQ (rec.getPeak(), 0.0f);
    EXPECT_FALSE (rec.clip.load());
}

// The meter against a sample-by-sample follower, bit for bit, over host blocks of many lengths.
struct MeterSignal
{
    const char* name;
    std::vector<float> samples;
};

std::vector<MeterSignal> meterSignals()
{
    std::vector<MeterSignal> s;
    std::vector<float> saw (1000), bursts (3000, 0.0f), ties (64, 0.0f), band (1000), specials (1200, 0.25f), tiny (900);
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = -0.9f + 1.8f * (float) (i % 97) / 96.0f;
    // One sample in 331 is loud, and every third of those is -1.5, so clips must be found by
    // magnitude in otherwise silent audio.
    for (size_t i = 0; i < bursts.size(); i += 331)
        bursts[i] = (i / 331) % 3 == 0 ? -1.5f : 0.7f;
    // a peak, then the peak as it has decayed a few samples later: exactly reached again
    ties[0] = 0.5f;
    // Samples 1 to 3 decay the peak three times, so sample 4 equals it exactly. The peak must then
    // be held; a strict greater-than would decay it once more.
    ties[4] = 0.5f * 0.9999f * 0.9999f * 0.9999f;
    // By sample 13 the peak has decayed eight more times, so the same magnitude now lies above it
    // and takes over, here with a negative sign.
    ties[13] = -0.5f * 0.9999f * 0.9999f * 0.9999f;
    // samples within a few decay steps under the peak, which is reached again and again
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = 0.5f * (1.0f - 0.0006f * (float) ((i * 37) % 101) / 100.0f);
    // a peak, silence, then a sample under the old peak but above the peak decayed until then
    std::vector<float> under (16, 0.0f);
    under[0] = 0.5f;
    // This value equals about 8.5 decays of the peak. The peak is still above it at sample 7 but
    // has dropped below it by sample 11, so comparing samples 8 to 15 with the peak at their start
    // would miss it.
    under[12] = 0.5f * std::pow (0.9999f, 7.0f) * 0.99985f;
    specials[10] = std::nanf ("");
    // Once infinity is reached, the decay leaves the peak infinite, so from there on the clip flag
    // is what still tells the samples apart.
    specials[300] = -std::numeric_limits<float>::infinity();
    specials[700] = std::nanf ("");
    specials[701] = 1.0f;
    // This is the next float above 1. A clip needs a magnitude greater than 1, so the 1.0 before
    // it raises none.
    specials[702] = 1.0000001f;
    for (size_t i = 0; i < tiny.size(); ++i)
        tiny[i] = (i % 50 == 0 ? 1.0e-38f : 0.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
    s.push_back ({ "saw", saw });
    s.push_back ({ "bursts", bursts });
    s.push_back ({ "ties with the decayed peak", ties });
    s.push_back ({ "just under the peak", band });
    s.push_back ({ "under the peak, above its decay", under });
    // NaN all around one loud sample, in every position of a run in turn
    std::vector<float> nanClip (8 * 9, std::nanf (""));
    // Index r * 9 + r is 10 * r, which leaves nine NaN samples between loud ones. Even runs exceed
    // 1 and must clip; odd ones stay below it.
    for (size_t r = 0; r < 8; ++r)
        nanClip[r * 9 + r] = (r % 2 == 0 ? 1.5f : -0.75f) + 0.01f * (float) r;
    s.push_back ({ "NaN beside loud samples", nanClip });
    s.push_back ({ "NaN, infinity, just above one", specials });
    s.push_back ({ "denormal decay", tiny });
    s.push_back ({ "silence", std::vector<float> (700, 0.0f) });
    return s;
}

TEST (UGLevelMeter, PeakAndClipMatchASampleBySampleFollowerBitForBit)
{
    for (const auto& sig : meterSignals())
    {
        SCOPED_TRACE (sig.name);
        UnitFixture f (kMeter, { stream (sig.samples) });
        auto& rec = f.unitAs<UGLevelMeter>()->getRecord();
        float p = 0.0f;
        size_t pos = 0;
        // The lengths lie on and beside multiples of 8, so blocks begin and end at many alignments
        // and the peak must carry over between them.
        for (int len : { 1, 7, 8, 9, 16, 63, 64, 512, 3, 130, 1024, 5 })
        {
            // The expected clip starts anew for each block because takeClip at the end of the
            // block clears the unit's flag.
            bool clip = false;
            for (int i = 0; i < len; ++i, ++pos)
            {
                const float a = std::fabs (sig.samples[pos % sig.samples.size()]);
                // This is the rule the meter must reproduce. Comparisons with NaN are false, so a
                // NaN sample decays the peak and raises no clip.
                p = a >= p ? a : p * 0.9999f;
                clip = clip || a > 1.0f;
            }
            f.runOneBlock (len);
            const float got = rec.getPeak();
            // Comparing the bytes demands the same rounding at every step, which a float tolerance
            // would not show.
            ASSERT_EQ (std::memcmp (&got, &p, sizeof p), 0) << "after " << pos << " samples: " << got << " vs " << p;
            ASSERT_EQ (rec.takeClip(), clip) << "after " << pos << " samples";
        }
    }
}

TEST (UGLevelMeter, StaticInputHoldsItsMagnitudeAsPeak)
{
    UnitFixture f (kMeter, { constant (-0.25f) });
    auto& rec = f.unitAs<UGLevelMeter>()->getRecord();
    // A static input meets the peak again at each sample, so its magnitude is held without decay.
    f.runOneBlock (100);
    EXPECT_EQ (rec.getPeak(), 0.25f);
    EXPECT_FALSE (rec.takeClip());
    UnitFixture g (kMeter, { constant (2.0f) });
    g.runOneBlock (77);
    EXPECT_EQ (g.unitAs<UGLevelMeter>()->getRecord().getPeak(), 2.0f);
    EXPECT_TRUE (g.unitAs<UGLevelMeter>()->getRecord().takeClip());
}

TEST (UGLevelMeter, ReaderOnAnotherThreadSeesEveryClip)
{
    std::vector<float> x (256, 0.0f);
    x[0] = 2.0f; // one clip per 256 samples
    UnitFixture f (kMeter, { stream (x) });
    auto& rec = f.unitAs<UGLevelMeter>()->getRecord();
    std::atomic<bool> stop { false };
    std::atomic<int> seen { 0 };
    std::thread reader ([&] {
        while (! stop.load())
            if (rec.takeClip())
                ++seen;
    });
    for (int b = 0; b < 200; ++b)
    {
        f.runOneBlock (256);
        // The flag holds one clip, so the next block must wait until this one is taken, or two
        // clips would merge into one and the count would fall short of 200. The wait may end when
        // the flag is cleared, just before the reader counts it.
        while (rec.clip.load() && seen.load() < b + 1)
            std::this_thread::yield();
    }
    stop = true;
    // Joining lets the reader finish a count it has already begun before the total is compared.
    reader.join();
    EXPECT_EQ (seen.load(), 200);
}

//==============================================================================
struct TempDir
{
    std::string path, old;
    TempDir()
    {
        // The name has to be a writable array, since mkdtemp replaces the six X characters in
        // place.
        char tmpl[] = "/tmp/ugdumpXXXXXX";
        path = mkdtemp (tmpl);
        char buf[4096];
        old = getcwd (buf, sizeof buf);
        EXPECT_EQ (chdir (path.c_str()), 0);
    }
    ~TempDir()
    {
        EXPECT_EQ (chdir (old.c_str()), 0);
        for (const char* name : { "/dbgdump1.wav", "/dbgdump21.wav" })
            std::remove ((path + name).c_str());
        // rmdir removes just an empty directory, so a dump under a name not listed above would
        // leave the directory behind.
        rmdir (path.c_str());
    }
    // A file that does not exist gives an empty vector, which the tests use to show that nothing
    // has been written yet.
    std::vector<unsigned char> read (const std::string& name) const
    {
        std::ifstream in (path + "/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }
};

uint32_t le32 (const std::vector<unsigned char>& b, size_t at)
{
    // Builds the value from single bytes, lowest first, so the result does not depend on the byte
    // order of the host. Four bytes must exist from the given position.
    return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 3] << 24;
}

int16_t sampleAt (const std::vector<unsigned char>& b, size_t i)
{
    // Samples follow the 44-byte header as two bytes each, low byte first. The cast to int16_t
    // restores the sign: bytes 00 80 read as -32768.
    return (int16_t) (uint16_t) (b[44 + 2 * i] | b[45 + 2 * i] << 8);
}

TEST (UGDbgDump, WritesTheWaveFileOnDestructionNotWhileRendering)
{
    TempDir dir;
    std::vector<float> x (1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) i / 1000.0f - 0.5f;
    x[3] = 2.0f;   // saturates instead of wrapping
    x[4] = -3.0f;
    x[5] = NAN;
    {
        // The inner scope ends the fixture's life, and with it the unit's, before the file is read
        // below.
        UnitFixture f (kDbgDump, { stream (x) });
        f.runRandom (1000, 2);
        EXPECT_EQ (f.allocations(), 0u);
        EXPECT_TRUE (dir.read ("dbgdump1.wav").empty()); // no file I/O while rendering
    }
    const auto b = dir.read ("dbgdump1.wav");
    // The size is 44 header bytes plus 1000 samples of 2 bytes. The length field at offset 4
    // leaves out the first 8 bytes, hence 2036.
    ASSERT_EQ (b.size(), 2044u);
    EXPECT_EQ (std::string (b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ (le32 (b, 4), 2036u);
    EXPECT_EQ (std::string (b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ (le32 (b, 16), 16u);
    // Two 16-bit fields are read as one value: format 1 in the low half and one channel in the
    // high half. Offset 32 likewise holds 2 bytes per frame and 16 bits per sample.
    EXPECT_EQ (le32 (b, 20), 1u | 1u << 16);
    EXPECT_EQ (le32 (b, 24), 44100u);
    EXPECT_EQ (le32 (b, 28), 88200u);
    EXPECT_EQ (le32 (b, 32), 2u | 16u << 16);
    EXPECT_EQ (std::string (b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ (le32 (b, 40), 2000u);
    // The conversion cuts toward zero: -16383.5 becomes -16383.
    EXPECT_EQ (sampleAt (b, 0), (int16_t) (int) (-0.5f * 32767.0f));
    EXPECT_EQ (sampleAt (b, 3), 32767);
    EXPECT_EQ (sampleAt (b, 4), -32768);
    EXPECT_EQ (sampleAt (b, 5), 0);
}

struct MarkerCase
{
    int mode;
    std::vector<int> marks;
};

class UGDbgDumpMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P (UGDbgDumpMarkers, MarkBlockStarts)
{
    const auto c = GetParam();
    TempDir dir; // the dump is written there when the unit goes
    UnitFixture f (kDbgDump, {});
    f.event (setInt (0, T::SetDumpMode, c.mode));
    // Each host block has 512 samples. Mode 1 marks the start of each host block; mode 2 marks
    // each sub-block of 256, so twice as many.
    f.run (2048, { 512 });
    const auto* u = f.unitAs<UGDbgDump>();
    ASSERT_EQ (u->getSamplesWritten(), 2048);
    std::vector<int> marks;
    for (int i = 0; i < 2048; ++i)
    {
        const int v = u->getSamples()[i];
        ASSERT_TRUE (v == 10000 || v == -10000);
        if (v == 10000)
            marks.push_back (i);
    }
    EXPECT_EQ (marks, c.marks);
}

INSTANTIATE_TEST_SUITE_P (Cases, UGDbgDumpMarkers,
                          ::testing::Values (MarkerCase { 1, { 0, 512, 1024, 1536 } },
                                             MarkerCase { 2, { 0, 256, 512, 768, 1024, 1280, 1536, 1792 } }));

TEST (UGDbgDump, VoiceUsageWithoutAVoiceManagerIsZeroAndMemoryIsBounded)
{
    TempDir dir;
    UnitFixture f (kDbgDump, {});
    f.event (setInt (0, T::SetDumpMode, 3));
    f.runOneBlock (300);
    EXPECT_EQ (f.unitAs<UGDbgDump>()->getSamples()[10], 0);
    // The value must be limited before it becomes an integer, because converting a float outside
    // the integer's range is undefined in C++.
    EXPECT_EQ (UGDbgDump::toSample (1.0e30f, 1.0f), 32767);
    // The second argument scales the sample: -0.5 * 2 * 32767 = -32767, which is not the lower
    // limit of -32768.
    EXPECT_EQ (UGDbgDump::toSample (-0.5f, 2.0f), -32767);
}

//==============================================================================
TEST (UnitTypes, EveryTypeIsCreatedByIdAndRendersInOneGraphWithoutAllocating)
{
    TempDir dir;
    AudioStream e;
    e.setSampleRate (48000.0f);
    struct Node { int type, id; };
    // Each entry pairs a type id with the module id that the links below use. A type added here
    // also needs links, or it takes no part in the signal path.
    const Node nodes[] = { { 16, 10 }, { 17, 11 }, { 18, 12 }, { 27, 13 }, { 19, 14 }, { 20, 15 },
                           { 34, 16 }, { 24, 17 }, { 22, 18 }, { 28, 19 }, { 33, 20 }, { 0, 21 } };
    for (const auto& n : nodes)
        ASSERT_EQ (e.createModule (n.type, kChainOutput, n.id), n.id) << "type " << n.type;
    const int maxDelay[2] = { 0, 50 };
    e.configureModule (kChainOutput, 14, maxDelay);
    e.configureModule (kChainOutput, 15, maxDelay);

    // phasor -> LFO -> delay -> echo -> filters -> pan -> widen -> meter, dump
    auto link = [&] (int src, int out, int dst, int in) { EXPECT_TRUE (e.connect (kChainOutput, src, out, kChainOutput, dst, in)); };
    link (10, 0, 13, 0);
    link (13, 0, 14, 0);
    link (11, 0, 14, 1);
    link (14, 0, 15, 0);
    link (12, 0, 15, 1);
    link (15, 0, 16, 0);
    link (13, 0, 16, 1);
    link (16, 0, 17, 0);
    link (17, 0, 18, 0);
    link (18, 0, 19, 0);
    // Both pan outputs feed the widener. Its two outputs then part: the first goes to the meter,
    // the second to the dump.
    link (18, 1, 19, 1);
    link (19, 0, 20, 0);
    link (19, 1, 21, 0);

    EngineEvent ev;
    ev.chainId = kChainOutput;
    ev.type = T::SetValue;
    ev.moduleId = 14;
    ev.floatValue = 5.0f;
    e.dispatchEvent (ev);
    // The same event is sent again with just the target changed, so modules 14 and 15 both get the
    // value 5.
    ev.moduleId = 15;
    e.dispatchEvent (ev);

    e.setupInputRoutes();
    e.setupOutputRoutes();
    e.setOutputRoute (0, 19);
    e.setOutputRouteActive (0, true);
    e.setActive (true);
    e.setTransport (true, false);

    std::vector<float> out (512);
    // The second output channel is null, so the graph must render with one channel missing.
    float* outs[2] = { out.data(), nullptr };
    const float* ins[2] = { nullptr, nullptr };
    e.process (ins, outs, 512, false); // first block builds the order
    // Counting starts after the first block, so what that block allocates while setting up is not
    // held against rendering.
    AllocationScope scope;
    for (int b = 0; b < 20; ++b)
        e.process (ins, outs, 512, false);
    EXPECT_EQ (scope.count(), 0u);
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));
    EXPECT_NE (e.queryModule (kChainOutput, 20), nullptr);
    EXPECT_GT (static_cast<UGDbgDump*> (e.getModule (kChainOutput, 21))->getSamplesWritten(), 0);
    EXPECT_TRUE (static_cast<UGDbgDump*> (e.getModule (kChainOutput, 21))->writeFile (dir.path + "/dbgdump21.wav"));
}
} // namespace
