// Pitch detector and the pitch-guess module: accuracy, range, silence, noise, onset, resampling.

#include "processor/dsp/PitchGuess.h"
#include "rulp/pitch/rulp_PitchDetector.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/simd_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace dsptest;

namespace
{
enum class Wave { Sine, Saw, Square };

std::vector<float> wave (Wave w, double freq, double rate, int n, float amp = 0.5f)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double ph = freq * i / rate + 0.123;
        const double frac = ph - std::floor (ph);
        double v = 0.0;
        switch (w)
        {
            case Wave::Sine: v = std::sin (2.0 * kPi * ph); break;
            case Wave::Saw: v = 2.0 * frac - 1.0; break;
            case Wave::Square: v = frac < 0.5 ? 1.0 : -1.0; break;
        }
        s[(size_t) i] = amp * (float) v;
    }
    return s;
}

/** Detections of every block of x (frequency in Hz, 0 for none). */
std::vector<float> detectAll (PitchDetector& d, const std::vector<float>& x)
{
    std::vector<float> f;
    // Whole blocks only: a shorter tail is dropped. The detector keeps its state, so a second call
    // with the same d continues the stream.
    for (size_t i = 0; i + PitchDetector::kBlockSize <= x.size(); i += PitchDetector::kBlockSize)
        f.push_back (d.detect (x.data() + i));
    return f;
}

double noteToHz (float note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
} // namespace

// Covers 104 sines from 90 to 1760 Hz, a span of about 51.5 semitones, so the 103 equal ratio
// steps are close to 50 cents each.
TEST (PitchDetector, SinesWithinFiveHundredthsOfACent)
{
    // Quarter-tone steps: short periods fall anywhere between lags on the coarse lag grid.
    double worst = 0.0;
    const int steps = 103;
    for (int k = 0; k <= steps; ++k)
    {
        const double f = 90.0 * std::pow (1760.0 / 90.0, (double) k / steps);
        PitchDetector d;
        const auto det = detectAll (d, wave (Wave::Sine, f, 44100.0, 256 * 12));
        // Reading b covers blocks b - 3 to b, so index 3 is the first whose frame holds only the
        // sine; earlier ones still see the zeros of a new detector.
        for (size_t b = 3; b < det.size(); ++b)
        {
            ASSERT_GT (det[b], 0.0f) << f << " block " << b;
            const double c = cents (det[b], f);
            worst = std::max (worst, std::fabs (c));
            EXPECT_NEAR (c, 0.0, 0.05) << f << " block " << b;
        }
    }
    RecordProperty ("worst_cents", std::to_string (worst));
}

// These waves are not band-limited: their jumps land on whole samples, and at 1760 Hz a period is
// 25.06 samples, so successive periods differ slightly in shape.
TEST (PitchDetector, SawAndSquareWithinFiveCents)
{
    for (Wave w : { Wave::Saw, Wave::Square })
        for (double f : { 92.0, 110.0, 196.0, 261.63, 440.0, 698.46, 1046.5, 1760.0 })
        {
            PitchDetector d;
            const auto det = detectAll (d, wave (w, f, 44100.0, 256 * 12));
            for (size_t b = 3; b < det.size(); ++b)
            {
                ASSERT_GT (det[b], 0.0f) << f;
                EXPECT_NEAR (cents (det[b], f), 0.0, 5.0) << (w == Wave::Saw ? "saw " : "square ") << f;
            }
        }
}

// Brackets the longest period the search accepts: 85 Hz, at 518.8 samples, must read 0, while 90
// Hz in the sine test, at 490 samples, must be found.
TEST (PitchDetector, NothingBelowTheLowestLag)
{
    for (double f : { 40.0, 60.0, 75.0, 82.0, 85.0 })
    {
        PitchDetector d;
        const auto det = detectAll (d, wave (Wave::Sine, f, 44100.0, 256 * 12));
        for (size_t b = 3; b < det.size(); ++b)
            EXPECT_EQ (det[b], 0.0f) << f << " block " << b;
    }
}

TEST (PitchDetector, SilenceNoiseAndConstantsGiveNothing)
{
    PitchDetector d;
    for (float level : { 0.0f, 0.01f, -0.01f })
    {
        const auto det = detectAll (d, std::vector<float> (2048, level));
        for (float f : det)
            EXPECT_EQ (f, 0.0f);
        // A level of 0.01 must leave the frame as clear as true zeros do, so input this quiet
        // counts as silence.
        EXPECT_TRUE (d.isFrameClear());
    }

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> noise (256 * 40);
    for (auto& v : noise) v = u (rng);
    PitchDetector dn;
    for (float f : detectAll (dn, noise))
        EXPECT_EQ (f, 0.0f);

    // a constant above the gate: every difference is 0, nothing to normalise against
    PitchDetector dc;
    for (float f : detectAll (dc, std::vector<float> (256 * 8, 0.5f)))
        EXPECT_EQ (f, 0.0f);
}

// 171.9 Hz is a lag of 256.5 samples, about one block. It is also among the inputs, so the real
// pitch there must still be found once the frame has filled.
TEST (PitchDetector, OnsetAfterSilenceNeverGivesAWrongPitch)
{
    for (double f : { 110.0, 171.9, 220.0, 440.0, 1000.0 })
    {
        PitchDetector d;
        detectAll (d, wave (Wave::Sine, 300.0, 44100.0, 2048)); // something before
        // One silent block has to clear the whole frame, including the older blocks of the 300 Hz
        // sine, so the next sine starts among zeros.
        detectAll (d, std::vector<float> (256, 0.0f));          // silence clears the frame
        EXPECT_TRUE (d.isFrameClear());
        const auto det = detectAll (d, wave (Wave::Sine, f, 44100.0, 256 * 6));
        // Blocks 0 and 1 see mostly zeros: no reading (a false 171.9 Hz would show here).
        EXPECT_EQ (det[0], 0.0f) << f;
        EXPECT_EQ (det[1], 0.0f) << f;
        // Block 2 sees a quarter of zeros: close, not exact. From block 3 the frame is full.
        if (det[2] > 0.0f)
            EXPECT_NEAR (cents (det[2], f), 0.0, 50.0) << f;
        for (size_t b = 3; b < det.size(); ++b)
            EXPECT_NEAR (cents (det[b], f), 0.0, 0.05) << f << " block " << b;
    }
}

TEST (PitchDetector, ResetClearsAndHistoryChangesNothing)
{
    const auto x = wave (Wave::Sine, 330.0, 44100.0, 256 * 8);
    PitchDetector a, b;
    // The history length must have no effect on detection: a detector set to 3 gives exactly the
    // readings of one left at its default.
    b.setHistoryLength (3);
    EXPECT_EQ (b.getHistoryLength(), 3);
    EXPECT_EQ (detectAll (a, x), detectAll (b, x));
    a.reset();
    EXPECT_TRUE (a.isFrameClear());
    for (int i = 0; i < PitchDetector::kFrameSize; ++i)
        ASSERT_EQ (a.getFrame()[i], 0.0f);
}

TEST (PitchDetector, EarlierInputChangesNothingOnceTheFrameIsRefilled)
{
    const auto x = wave (Wave::Sine, 330.0, 44100.0, 256 * 12);
    const auto other = wave (Wave::Saw, 1000.0, 44100.0, 256 * 8);
    // All three see the same x: one with no past, one straight after eight blocks of saw, one
    // after that saw and a reset. The comparisons are exact, so even a rounding difference left in
    // carried sums would fail.
    PitchDetector fresh, used, reset;
    const auto expected = detectAll (fresh, x);
    detectAll (used, other);
    const auto afterOther = detectAll (used, x);
    // from the block after the one that fills the frame, the frames and their sums are the same
    const size_t blocksPerFrame = PitchDetector::kFrameSize / PitchDetector::kBlockSize;
    // With four blocks per frame this starts at index 4. The frame is already full at index 3, but
    // its sums were carried from a frame that still held saw samples.
    for (size_t b = blocksPerFrame; b < expected.size(); ++b)
        EXPECT_EQ (afterOther[b], expected[b]) << b;

    // after a reset, from the first block on: the earlier frame's short period is gone
    detectAll (reset, other);
    // This detector must match from index 0, so reset() also has to drop whatever is carried
    // beside the frame.
    reset.reset();
    EXPECT_EQ (detectAll (reset, x), expected);
}

namespace
{
/** What the detector shows after each block: its reading, its frame and its difference function. */
struct DetectorTrace
{
    std::vector<float> readings, frames, differences;
    // Differences stored for each block. The lag search can stop at a different lag each time, so
    // the blocks in differences are packed with no fixed stride and only these counts tell them
    // apart.
    std::vector<int> differenceLags;
};

/** Runs x through a fresh detector block by block; avxForBlock says, per block, whether the AVX
    forms run for it. */
template <typename AvxForBlock>
DetectorTrace trace (const std::vector<float>& x, AvxForBlock avxForBlock)
{
    DetectorTrace t;
    PitchDetector d;
    const int n = PitchDetector::kBlockSize;
    for (size_t b = 0; (b + 1) * (size_t) n <= x.size(); ++b)
    {
        // The choice lasts for one iteration while the detector lives on, which is how one form
        // comes to continue from the sums the other left.
        testing_support::ScopedAvx avx (avxForBlock (b));
        t.readings.push_back (d.detect (x.data() + b * (size_t) n));
        t.frames.insert (t.frames.end(), d.getFrame(), d.getFrame() + PitchDetector::kFrameSize);
        const int lags = d.getDifferenceLags();
        t.differenceLags.push_back (lags);
        t.differences.insert (t.differences.end(), d.getDifferences() + 1, d.getDifferences() + 1 + lags);
    }
    return t;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // Sizes are compared first so that memcmp stays within both buffers. Comparing bytes tells 0.0
    // from -0.0 and lets identical NaNs match, which == on floats does not.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}
} // namespace

TEST (PitchDetector, AvxFormGivesTheSameBitsAsTheBaseline)
{
    // Long runs so that the sums carried from frame to frame are used; readings that stop the lag
    // search early, late, or never (noise, silence, overflowing squares); the AVX form switched on
    // and off between blocks, each reading the other's carried sums.
    const int blocks = 40;
    const int n = 256 * blocks;
    std::vector<float> vibratoSaw ((size_t) n), noise ((size_t) n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The frequency changes with every sample, so the phase is summed here; that keeps it
        // continuous while the pitch moves between 107.8 and 112.2 Hz.
        phase += 110.0 / 44100.0 * (1.0 + 0.02 * std::sin (2.0 * kPi * 5.5 * i / 44100.0));
        vibratoSaw[(size_t) i] = (float) (phase - std::floor (phase)) - 0.5f;
    }
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    for (auto& v : noise) v = u (rng);
    std::vector<float> spike ((size_t) n, 0.001f);
    for (size_t i = 300; i < spike.size(); i += 997)
        spike[i] = 0.8f;

    // Some inputs sit on limits. 345.9 Hz has a period of 127.5 samples, so four periods take 510,
    // near the longest lag. At amplitude 3.0e18 a square reaches 9e36, and a single-precision sum
    // of them passes 3.4e38 after about 76 samples.
    const struct { const char* name; std::vector<float> x; } cases[] = {
        { "sine 90 Hz", wave (Wave::Sine, 90.0, 44100.0, n) },
        { "sine 171.9 Hz", wave (Wave::Sine, 171.9, 44100.0, n) },
        { "sine 440 Hz", wave (Wave::Sine, 440.0, 44100.0, n) },
        { "sine 1000.3 Hz", wave (Wave::Sine, 1000.3, 44100.0, n) },
        { "sine 1760 Hz", wave (Wave::Sine, 1760.0, 44100.0, n) },
        { "sine 345.9 Hz, four periods at the frame's last lags", wave (Wave::Sine, 345.9, 44100.0, n) },
        { "sine 40 Hz, below the lowest lag", wave (Wave::Sine, 40.0, 44100.0, n) },
        { "saw 110 Hz with vibrato", vibratoSaw },
        { "square 261.63 Hz", wave (Wave::Square, 261.63, 44100.0, n) },
        { "silence, then a sine", concat ({ std::vector<float> (256 * 5, 0.0f), wave (Wave::Sine, 330.0, 44100.0, n) }) },
        { "sine, silence, sine", concat ({ wave (Wave::Sine, 300.0, 44100.0, 256 * 9), std::vector<float> (256, 0.0f),
                                           wave (Wave::Sine, 523.0, 44100.0, 256 * 9) }) },
        { "noise", noise },
        { "note change mid-stream", concat ({ wave (Wave::Saw, 220.0, 44100.0, 256 * 17 + 100), wave (Wave::Saw, 329.6, 44100.0, n) }) },
        { "sparse spikes", spike },
        { "squares overflow", wave (Wave::Sine, 200.0, 44100.0, n, 3.0e18f) },
        { "constant", std::vector<float> ((size_t) n, 0.25f) },
    };

    for (const auto& c : cases)
    {
        const auto baseline = trace (c.x, [] (size_t) { return false; });
        for (int pattern = 0; pattern < 3; ++pattern)
        {
            if (! mox::avxSupported())
                break;
            // always on, on every other block, on every third block from the second
            const auto other = trace (c.x, [pattern] (size_t b) { return pattern == 0 || (pattern == 1 ? b % 2 == 0 : b % 3 == 1); });
            const std::string where = std::string (c.name) + ", pattern " + std::to_string (pattern);
            EXPECT_TRUE (sameBits (other.readings, baseline.readings)) << where;
            EXPECT_TRUE (sameBits (other.frames, baseline.frames)) << where;
            // Equal readings alone would not show that both forms ended the lag search at the same
            // place.
            EXPECT_EQ (other.differenceLags, baseline.differenceLags) << where;
            EXPECT_TRUE (sameBits (other.differences, baseline.differences)) << where;
        }
    }
}

namespace
{
// Feed 1 runs into PitchGuess 2 and on into tap 3. The feed gets the address of the member signal,
// so callers may pass a temporary, but a GuessRig must stay where it was built.
struct GuessRig
{
    Rig rig;
    std::vector<float> signal;
    PitchGuess* guess = nullptr;
    Tap* tap = nullptr;

    GuessRig (float rate, const std::vector<float>& x) : rig (rate), signal (x)
    {
        rig.feed (1).play (&signal);
        guess = &rig.module<PitchGuess> (ProductModuleType::PitchGuess, 2);
        rig.connect (1, 0, 2, 0);
        tap = &rig.tap (3, 2, 0, signal.size());
    }
};
} // namespace

TEST (PitchGuess, TracksAt44100WithoutResampling)
{
    GuessRig g (44100.0f, wave (Wave::Sine, 440.0, 44100.0, 256 * 10));
    EXPECT_FALSE (g.guess->isResampling());
    // Host blocks of 100 do not divide 256, so detection blocks straddle them; the notes must
    // still come out at samples 255, 511 and so on.
    g.rig.run ((int) g.signal.size(), 100);
    const auto& out = g.tap->data;
    ASSERT_EQ (out.size(), g.signal.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The output is a pulse on the last sample of each 256 and zero elsewhere. Pulses at 255,
        // 511 and 767 go unchecked because the frame is not yet full; 1023 is the first that must
        // read 69.
        if ((i + 1) % 256 != 0)
            EXPECT_EQ (out[i], 0.0f) << i;
        else if (i + 1 >= 1024)
            EXPECT_NEAR (out[i], 69.0f, 0.0005f) << i;
    }
    EXPECT_NEAR (g.guess->getCurrentNote(), 69.0f, 0.0005f);
    EXPECT_NEAR (static_cast<const std::atomic<float>*> (g.rig.e.queryModule (kChainMain, 2))->load(), 69.0f, 0.0005f);
}

TEST (PitchGuess, UnvoicedBlockRepeatsTheLastNote)
{
    auto x = wave (Wave::Sine, 220.0, 44100.0, 256 * 6);
    x.resize (256 * 7, 0.0f); // one silent block
    GuessRig g (44100.0f, x);
    g.rig.run ((int) x.size());
    // After the silent block the current note drops to 0, while the last note and the pulse at
    // sample 1791 keep 57, which is 220 Hz.
    EXPECT_EQ (g.guess->getCurrentNote(), 0.0f);
    EXPECT_NEAR (g.tap->data[256 * 7 - 1], 57.0f, 0.001f);
    EXPECT_NEAR (g.guess->getLastNote(), 57.0f, 0.001f);
}

TEST (PitchGuess, ResampledInputsAreTrackedTheSame)
{
    for (float rate : { 48000.0f, 96000.0f, 22050.0f, 88200.0f })
        for (double f : { 90.0, 261.63, 440.0, 1760.0 })
        {
            const int n = (int) rate / 2;
            GuessRig g (rate, wave (Wave::Sine, f, rate, n));
            EXPECT_TRUE (g.guess->isResampling());
            g.rig.run (n, 256);
            int notes = 0;
            // Skips the first tenth of a second, 4800 samples at 48000 Hz, to let the resampler
            // and the frame fill. Zeros are the gaps between pulses.
            for (size_t i = (size_t) rate / 10; i < g.tap->data.size(); ++i)
                if (g.tap->data[i] != 0.0f)
                {
                    ++notes;
                    EXPECT_NEAR (cents (noteToHz (g.tap->data[i]), f), 0.0, 0.05) << rate << " " << f << " at " << i;
                }
            // one note per 256 samples at 44100 Hz
            const double expected = (n - rate / 10) / rate * 44100.0 / 256.0;
            // Each rate leaves 0.4 s, and 0.4 * 44100 / 256 = 68.9, so 67 to 70 notes pass. The
            // count catches lost or doubled detections, which the pitch check would miss.
            EXPECT_NEAR (notes, expected, 2.0) << rate << " " << f;
        }
}

TEST (PitchGuess, EventsResetAndNoAllocation)
{
    GuessRig g (48000.0f, wave (Wave::Sine, 440.0, 48000.0, 48000));
    EXPECT_TRUE (g.rig.send (2, ProductEventType::SetHistoryLength, 0.0f, 4));
    EXPECT_EQ (g.guess->getDetector().getHistoryLength(), 4);
    EXPECT_FALSE (g.rig.send (2, ProductEventType::SetKey, 0.0f, 4));

    g.rig.run (4096); // settle activity and order
    // Counting starts after the warm-up. 4096 + 20000 samples stay within the signal's 48000, so
    // the sine is still sounding when the note is checked.
    AllocationScope scope;
    g.rig.run (20000, 512);
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_NEAR (g.guess->getCurrentNote(), 69.0f, 0.001f);

    // Reset has to clear the last note as well, or an unvoiced block could repeat a pitch from
    // before it.
    g.guess->reset();
    EXPECT_EQ (g.guess->getCurrentNote(), 0.0f);
    EXPECT_EQ (g.guess->getLastNote(), 0.0f);
    EXPECT_TRUE (g.guess->getDetector().isFrameClear());
}
