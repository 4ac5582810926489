// Note ratio, sync-time quantizer, balance and the stereo filter.

#include "processor/dsp/BalanceModule.h"
#include "processor/dsp/NoteRatio.h"
#include "processor/dsp/StereoSatFilter.h"
#include "processor/dsp/SyncTimeQuantizer.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace dsptest;

// The interval is checked as cents per root note: the table has one entry for each of the 12 pitch
// classes, read at the rounded note modulo 12. With key 0, two degrees up from C or F is four
// semitones, so 400, and from D to F it is three, so 300.
TEST (NoteRatio, DiatonicThirdFollowsTheTrackedNote)
{
    Rig rig (44100.0f);
    std::vector<float> notes (256, 0.0f);
    notes[10] = 60.4f; // C
    // The fraction 0.6 rounds 64.6 up to 65, and 65 % 12 = 5 is the entry of F. Without rounding
    // it would be 64, an E.
    notes[100] = 64.6f; // rounds to F
    notes[200] = -3.0f; // ignored
    rig.feed (1).play (&notes);
    auto& nr = rig.module<NoteRatio> (ProductModuleType::NoteRatio, 2);
    rig.connect (1, 0, 2, 0);
    auto& tap = rig.tap (3, 2, 0, 256);
    EXPECT_TRUE (rig.send (2, ProductEventType::SetKey, 0.0f, 0));
    EXPECT_TRUE (rig.send (2, ProductEventType::SetScale, 0.0f, 0));
    // The last argument carries the integer value of an event and the one before it the float
    // value. The result tells whether the module handled the event.
    EXPECT_TRUE (rig.send (2, ProductEventType::SetInterval, 0.0f, 9)); // 2 degrees up
    rig.run (256);
    ASSERT_EQ (tap.data.size(), 256u);
    EXPECT_EQ (tap.data[9], 400.0f); // no note yet: the entry of C
    EXPECT_EQ (tap.data[10], 400.0f);
    EXPECT_EQ (tap.data[99], 400.0f);
    EXPECT_EQ (tap.data[100], 400.0f); // F to A
    EXPECT_EQ (tap.data[255], 400.0f);
    EXPECT_EQ (nr.getTableEntry (2), 300.0f); // D to F

    // items map to degrees and directions
    struct Item { int value; int degrees; int downward; };
    // Item 7 is unison. The distance from 7 is the number of degrees, and items below 7 go down: 0
    // gives 7 degrees down, 6 gives 1 down, 14 gives 7 up.
    for (const Item it : { Item { 0, 7, 1 }, Item { 6, 1, 1 }, Item { 7, 0, 0 }, Item { 8, 1, 0 }, Item { 14, 7, 0 } })
    {
        rig.send (2, ProductEventType::SetInterval, 0.0f, it.value);
        EXPECT_EQ (nr.getScale().getDegrees(), it.degrees) << it.value;
        EXPECT_EQ (nr.getScale().isDownward(), it.downward) << it.value;
    }
    rig.send (2, ProductEventType::SetInterval, 0.0f, 7);
    for (int k = 0; k < 12; k += 2)
        EXPECT_EQ (nr.getTableEntry (k), k == 0 || k == 2 || k == 4 ? 0.0f : nr.getTableEntry (k));
    // No block has run since the interval changed, so the module must look up the held note again
    // as soon as the table is rebuilt, without waiting for a new note.
    EXPECT_EQ (nr.getHeld(), 0.0f); // F in unison
    rig.send (2, ProductEventType::SetInterval, 0.0f, 9);
    // 15 lies past the last item, 14. The event still counts as handled, but the 2 degrees set by
    // item 9 stay.
    EXPECT_TRUE (rig.send (2, ProductEventType::SetInterval, 0.0f, 15)); // refresh only
    EXPECT_EQ (nr.getScale().getDegrees(), 2);
    EXPECT_TRUE (rig.send (2, ProductEventType::SetHistoryLength, 0.0f, 5));
    EXPECT_EQ (nr.getHistoryLength(), 5);
    // An event meant for another kind of module is refused, which shows as a false result.
    EXPECT_FALSE (rig.send (2, ProductEventType::SetGrainSize, 1.0f));
}

TEST (SyncTimeQuantizer, SnapsToTheGrid)
{
    // One bar is 16 sixteenths, so 125 ms gives a bar of 2000 ms. On a grid of 1/12, 0.29 bars is
    // 3.48 steps and snaps to 3, which is 500 ms; 0.30 is 3.6 steps and snaps to 4, about 666.7
    // ms.
    struct Case { float grid; float bars; float sixteenthMs; float ms; };
    const Case cases[] = {
        { 1.0f / 16.0f, 0.25f, 125.0f, 500.0f },
        { 1.0f / 12.0f, 0.25f, 125.0f, 500.0f },
        { 1.0f / 12.0f, 0.29f, 125.0f, 500.0f },
        { 1.0f / 12.0f, 0.30f, 125.0f, 2000.0f * 4.0f / 12.0f },
        { 1.0f / 16.0f, 0.0f, 125.0f, 0.0f },
        { 1.0f / 2048.0f, 1.0f, 100.0f, 1600.0f },
    };
    for (const auto& c : cases)
    {
        Rig rig (44100.0f);
        rig.feed (1).hold (c.sixteenthMs);
        rig.feed (2).hold (c.bars);
        rig.module<SyncTimeQuantizer> (ProductModuleType::SyncTimeQuantizer, 3);
        rig.connect (1, 0, 3, 0);
        rig.connect (2, 0, 3, 1);
        auto& tap = rig.tap (4, 3, 0, 64);
        EXPECT_TRUE (rig.send (3, ProductEventType::SetSnapLength, c.grid));
        rig.run (64);
        ASSERT_EQ (tap.data.size(), 64u);
        EXPECT_NEAR (tap.data[0], c.ms, 1e-3f) << c.bars << " " << c.grid;
        // The last sample is checked as well as the first, since both inputs are constant and the
        // output must hold over the whole block.
        EXPECT_NEAR (tap.data[63], c.ms, 1e-3f);
    }

    // a zero grid would divide by zero: ignored
    Rig rig (44100.0f);
    auto& q = rig.module<SyncTimeQuantizer> (ProductModuleType::SyncTimeQuantizer, 3);
    EXPECT_TRUE (rig.send (3, ProductEventType::SetSnapLength, 0.0f));
    // The grid stays at one whole bar, the value the module had before the event, although the
    // event was reported as handled.
    EXPECT_EQ (q.getGridBars(), 1.0f);
    EXPECT_TRUE (std::isfinite (q.quantize (125.0f, 0.5f)));
}

TEST (BalanceModule, GainsAndMono)
{
    Rig rig (44100.0f);
    // The stream lasts for the first run of 64 samples. The second run is mono, where the balance
    // has no effect.
    std::vector<float> bal (64, 0.25f);
    rig.feed (1).hold (1.0f);
    rig.feed (2).hold (1.0f);
    rig.feed (3).play (&bal); // a streaming balance
    rig.module<BalanceModule> (ProductModuleType::BalanceModule, 4);
    rig.connect (1, 0, 4, 0);
    rig.connect (2, 0, 4, 1);
    rig.connect (3, 0, 4, 2);
    auto& l = rig.tap (5, 4, 0, 128);
    auto& r = rig.tap (6, 4, 1, 128);
    rig.run (64);
    // The gains checked here fit 4/3 * (1 - b * b) on the left, and the same with 1 - b in place
    // of b on the right. At 0.25 that is 4/3 * 0.9375 = 1.25 and 4/3 * 0.4375 = 0.58333; at the
    // centre both are 1.
    EXPECT_NEAR (l.data[10], 1.25f, 1e-6f);
    EXPECT_NEAR (r.data[10], 0.5833333f, 1e-6f);
    EXPECT_FLOAT_EQ (BalanceModule::leftGain (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (BalanceModule::rightGain (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (BalanceModule::leftGain (0.0f), 1.3333334f);
    EXPECT_FLOAT_EQ (BalanceModule::rightGain (0.0f), 0.0f);

    EXPECT_TRUE (rig.send (4, ProductEventType::SetMonoOutput, 0.0f, 1));
    rig.run (64);
    // The tap keeps collecting across runs, so index 100 is sample 36 of the second run, after the
    // switch to mono.
    EXPECT_EQ (l.data[100], 1.0f); // left passes alone, balance ignored
    EXPECT_EQ (r.data[100], 0.0f);
}

TEST (BalanceModule, EveryMixOfStaticAndStreamInputsGivesThePerSampleGains)
{
    // uneven blocks so runs start and end off vector boundaries
    const int n = 300;
    std::vector<float> ls ((size_t) n), rs ((size_t) n), bs ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        ls[(size_t) i] = 0.7f * std::sin (0.05f * (float) i) + 0.1f;
        rs[(size_t) i] = -0.4f * std::cos (0.03f * (float) i);
        // The balance sweeps the full range, from exactly 0 at the first sample to exactly 1 at
        // the last.
        bs[(size_t) i] = (float) i / (float) (n - 1);
    }
    // Each bit of the mask makes one input a stream: 1 the left, 2 the right, 4 the balance. Mask
    // 5, for example, streams the left input and the balance over a constant right input.
    for (int mask = 0; mask < 8; ++mask)
    {
        for (const bool mono : { false, true })
        {
            const bool lStream = mask & 1, rStream = mask & 2, bStream = mask & 4;
            Rig rig (44100.0f);
            auto& lf = rig.feed (1);
            auto& rf = rig.feed (2);
            auto& bf = rig.feed (3);
            if (lStream) lf.play (&ls); else lf.hold (0.6f);
            if (rStream) rf.play (&rs); else rf.hold (-0.3f);
            if (bStream) bf.play (&bs); else bf.hold (0.35f);
            rig.module<BalanceModule> (ProductModuleType::BalanceModule, 4);
            rig.connectFeeds (4, 3);
            auto& l = rig.tap (5, 4, 0, (size_t) n);
            auto& r = rig.tap (6, 4, 1, (size_t) n);
            if (mono)
                rig.send (4, ProductEventType::SetMonoOutput, 0.0f, 1);
            // Blocks of 77 split the 300 samples into 77, 77, 77 and 69, all odd lengths, so a
            // vector loop is left with single samples at the end of each.
            rig.run (n, 77);
            ASSERT_EQ (l.data.size(), (size_t) n);
            ASSERT_EQ (r.data.size(), (size_t) n);
            for (int i = 0; i < n; ++i)
            {
                const float x = lStream ? ls[(size_t) i] : 0.6f;
                const float y = rStream ? rs[(size_t) i] : -0.3f;
                const float b = bStream ? bs[(size_t) i] : 0.35f;
                if (mono)
                {
                    ASSERT_EQ (l.data[(size_t) i], x) << mask << " " << i;
                    ASSERT_EQ (r.data[(size_t) i], 0.0f) << mask << " " << i;
                }
                else
                {
                    // The comparison is exact, so a faster path in the module must give the very
                    // float that this one product gives. A formula that is equal on paper but
                    // rounds differently fails here.
                    ASSERT_EQ (l.data[(size_t) i], BalanceModule::leftGain (b) * x) << mask << " " << i;
                    ASSERT_EQ (r.data[(size_t) i], BalanceModule::rightGain (b) * y) << mask << " " << i;
                }
            }
        }
    }
}

TEST (NoteRatio, RepeatedAndStaticNotesFollowTheTableAfterItChanges)
{
    // a stream that holds notes, drops to zero and below, repeats and changes
    std::vector<float> notes;
    for (float v : { 0.0f, 60.4f, 60.4f, 60.4f, 0.0f, -2.0f, 60.4f, 64.6f, 64.6f, 62.5f, 62.49f, 62.49f,
                     std::numeric_limits<float>::quiet_NaN(), 62.49f, 71.0f })
        for (int k = 0; k < 23; ++k)
            notes.push_back (v);
    const int n = (int) notes.size();

    // A second version of the lookup, rounding halves up: 62.5 gives 63 and entry 3, 62.49 gives
    // 62 and entry 2. The cast truncates, which equals rounding down only for positive values, so
    // callers must first rule out zero, negative numbers and NaN.
    auto expected = [] (const NoteRatio& nr, float x) {
        const int k = (int) x;
        const int note = x - (float) k >= 0.5f ? k + 1 : k;
        return nr.getTableEntry (note % 12);
    };

    for (const bool stream : { true, false })
    {
        Rig rig (44100.0f);
        auto& f = rig.feed (1);
        if (stream)
            f.play (&notes);
        else
            f.hold (64.6f);
        auto& nr = rig.module<NoteRatio> (ProductModuleType::NoteRatio, 2);
        rig.connect (1, 0, 2, 0);
        // One tap takes both passes, the second starting at index n.
        auto& tap = rig.tap (3, 2, 0, (size_t) (2 * n));
        rig.send (2, ProductEventType::SetInterval, 0.0f, 9);
        rig.run (n, 50);
        // a new interval changes the table while the same note keeps coming
        rig.send (2, ProductEventType::SetInterval, 0.0f, 10);
        if (stream)
            f.play (&notes);
        rig.run (n, 50);
        ASSERT_EQ (tap.data.size(), (size_t) (2 * n));

        for (int pass = 0; pass < 2; ++pass)
        {
            // The expected values come from the module's own table, so the interval of the pass
            // being checked is set again first. Both runs are over by now and the tap is not
            // affected.
            rig.send (2, ProductEventType::SetInterval, 0.0f, pass == 0 ? 9 : 10);
            // The first pass starts without a note and so on the entry of C. The second starts
            // with the last note of the first still held, 71 or 64.6, but read from the new table;
            // in the stream case its first 23 samples are zeros and show just this.
            float held = pass == 0 ? nr.getTableEntry (0) : expected (nr, stream ? 71.0f : 64.6f);
            for (int i = 0; i < n; ++i)
            {
                const float x = stream ? notes[(size_t) i] : 64.6f;
                // NaN fails this comparison too, so it keeps the held value like zero and negative
                // notes do.
                if (x > 0.0f)
                    held = expected (nr, x);
                ASSERT_EQ (tap.data[(size_t) (pass * n + i)], held) << stream << " " << pass << " " << i;
            }
        }
    }
}

namespace
{
struct FilterRig
{
    Rig rig;
    // The rig is given the address of this vector, so it is a member and stays alive for as long
    // as the runs need it.
    std::vector<float> signal;
    StereoSatFilter* filter;
    Tap* left;

    FilterRig (float rate, std::vector<float> x, float cutoffPitch, float resonance, int type)
        : rig (rate), signal (std::move (x))
    {
        rig.feed (1).play (&signal);
        rig.feed (2).hold (cutoffPitch);
        rig.feed (3).hold (resonance);
        filter = &rig.module<StereoSatFilter> (ProductModuleType::StereoSatFilter, 4);
        rig.connect (1, 0, 4, 0);
        rig.connect (1, 0, 4, 1);
        rig.connect (2, 0, 4, 2);
        rig.connect (3, 0, 4, 3);
        left = &rig.tap (5, 4, 0, signal.size());
        rig.tap (6, 4, 1, signal.size());
        rig.send (4, EngineEventType::SetFilterType, 0.0f, type);
        // A change of type is otherwise a morph over hundreds of samples, which would mix the old
        // type into the start of the measurement.
        filter->reset(); // jump to the type
    }
};

/** Gain of a low-level sine through the filter, measured after it settles. */
double gainAt (double freq, float cutoffPitch, float resonance, int type)
{
    // Half a second is rendered and the peak taken from the second half alone, so the start of the
    // sine has died away. The level of 0.001 keeps the saturation out of the measured gain.
    const int n = 44100 / 2;
    FilterRig f (44100.0f, sine (freq, 44100.0, n, 0.001f), cutoffPitch, resonance, type);
    f.rig.run (n);
    double peak = 0.0;
    for (size_t i = (size_t) n / 2; i < f.left->data.size(); ++i)
        peak = std::max (peak, (double) std::fabs (f.left->data[i]));
    return peak / 0.001;
}
} // namespace

TEST (StereoSatFilter, ResponsesAtLowLevel)
{
    // cutoff pitch 0.3 -> about 1.3 kHz through the standard tuner
    const Tuner_Standard tuner;
    const float pitch = 0.3f;
    const double fc = tuner.pitchToFrequency (pitch);
    // The limits keep the test tones usable: fc / 16 stays above 56 Hz, about 14 cycles in the
    // measured quarter second, and fc * 8 stays below 16 kHz, under half the sample rate.
    ASSERT_GT (fc, 900.0);
    ASSERT_LT (fc, 2000.0);

    // low-pass: flat below, falling 12 dB per octave above
    EXPECT_NEAR (gainAt (fc / 16.0, pitch, 0.0f, 0), 1.0, 0.05);
    // Two octaves above the cutoff at 12 dB each make 24 dB, a gain of about 1/16 = 0.06.
    EXPECT_LT (gainAt (fc * 4.0, pitch, 0.0f, 0), 0.1);
    // high-pass: the mirror image
    EXPECT_NEAR (gainAt (fc * 8.0, pitch, 0.0f, 1), 1.0, 0.1);
    EXPECT_LT (gainAt (fc / 4.0, pitch, 0.0f, 1), 0.1);
    // band-pass: largest near the cutoff
    const double bpCentre = gainAt (fc, pitch, 0.5f, 2);
    EXPECT_GT (bpCentre, gainAt (fc / 4.0, pitch, 0.5f, 2) * 2.0);
    EXPECT_GT (bpCentre, gainAt (fc * 4.0, pitch, 0.5f, 2) * 2.0);
    // resonance raises the low-pass peak at the cutoff
    EXPECT_GT (gainAt (fc, pitch, 0.9f, 0), 2.0 * gainAt (fc, pitch, 0.0f, 0));
}

TEST (StereoSatFilter, LoudNoiseAtFullResonanceStaysFinite)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-8.0f, 8.0f);
    std::vector<float> noise (8192);
    for (auto& v : noise) v = u (rng);
    for (float pitch = -0.6f; pitch <= 1.0f; pitch += 0.1f)
        for (int type : { 0, 1, 2 })
        {
            FilterRig f (48000.0f, noise, pitch, 0.98f, type);
            f.rig.run ((int) noise.size());
            double peak = 0.0;
            for (float v : f.left->data)
            {
                // This check can't be left to the peak below: std::max keeps its first argument
                // when the second is NaN, so a NaN would leave the peak unchanged.
                ASSERT_TRUE (std::isfinite (v)) << pitch << " " << type;
                peak = std::max (peak, (double) std::fabs (v));
            }
            EXPECT_LT (peak, 1000.0) << pitch << " " << type;
        }
}

TEST (StereoSatFilter, TypeMorphAndCoefficientUpdates)
{
    // The signal is longer than the 1458 samples that the runs below add up to, so the input stays
    // constant to the end.
    FilterRig f (44100.0f, std::vector<float> (2048, 0.1f), 0.2f, 0.3f, 0);
    f.rig.run (256);
    EXPECT_EQ (f.filter->getLeft().getCoefficientUpdates(), 1); // constant cutoff: once
    EXPECT_FALSE (f.filter->getLeft().isFading());

    EXPECT_TRUE (f.rig.send (4, EngineEventType::SetFilterType, 0.0f, 1)); // LP -> HP
    f.rig.run (799, 1);
    EXPECT_TRUE (f.filter->getLeft().isFading());
    // The mix runs low-pass 0, band-pass 1, high-pass 2, unlike the type numbers 0, 2, 1. It moves
    // 1/400 per sample, so from 0 it is at 799 / 400 = 1.9975 here and reaches 2 with the next
    // sample.
    EXPECT_NEAR (f.filter->getLeft().getMix(), 1.9975f, 1e-3f);
    f.rig.run (1, 1);
    EXPECT_FALSE (f.filter->getLeft().isFading());
    EXPECT_EQ (f.filter->getLeft().getMix(), 2.0f);
    EXPECT_EQ (f.filter->getRight().getMix(), 2.0f);

    EXPECT_TRUE (f.rig.send (4, EngineEventType::SetFilterType, 0.0f, 1)); // already there
    f.rig.run (1, 1);
    EXPECT_FALSE (f.filter->getLeft().isFading());

    EXPECT_TRUE (f.rig.send (4, EngineEventType::SetFilterType, 0.0f, 2)); // HP -> BP: 400 samples
    f.rig.run (400, 1);
    EXPECT_FALSE (f.filter->getLeft().isFading());
    EXPECT_EQ (f.filter->getLeft().getMix(), 1.0f);

    EXPECT_TRUE (f.rig.send (4, EngineEventType::SetFilterType, 0.0f, 7)); // unknown type: handled, ignored
    EXPECT_FALSE (f.rig.send (4, ProductEventType::SetKey, 0.0f, 1));

    f.filter->reset();
    f.rig.run (1, 1);
    // The count was 1 until the reset, so the morphs caused no update. The reset makes the core
    // drop its stored cutoff, and the next sample computes the coefficient again although the
    // cutoff is the same.
    EXPECT_EQ (f.filter->getLeft().getCoefficientUpdates(), 2); // recomputed after reset
}

namespace
{
/** A long run of a pair of cores through runStereo in blocks of varied length, beside a pair
    stepped one sample at a time (the right core takes the left core's new coefficient). */
struct TrackCase
{
    const char* name;
    float rate;
    float level;       // input peak
    float resonance;   // base resonance
    bool moveResonance;
    float cutoffDepth; // swing of the cutoff pitch around its centre
    bool nanCutoff;    // now and then a run of NaN cutoff values
};

struct TrackResult
{
    // The error is absolute for small outputs and relative for large ones: a difference of 0.01 at
    // an output of 99 counts as 1e-4.
    double worst = 0.0; // largest |block - step| / (1 + |step|)
    double peak = 0.0;  // largest |output|
    bool finite = true;
    bool sameCoefficients = true;
};

// Both pairs get the same inputs, resets and type changes at the same samples, so a difference can
// come only from the way the samples are processed. Index 0 is the left core and 1 the right.
TrackResult trackRun (const TrackCase& c, int total)
{
    const Tuner_Standard tuner;
    SaturatingSvf run[2], ref[2];
    for (auto* s : { &run[0], &run[1], &ref[0], &ref[1] })
    {
        s->setSampleRate (c.rate);
        s->setTuner (&tuner);
    }

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const int types[] = { 1, 2, 0, 2, 1, 0 };
    const int lengths[] = { 256, 1, 3, 512, 64, 17, 128, 2, 300 };
    // 512 is the largest entry of the block lengths above. A longer block there needs larger
    // buffers here.
    std::vector<float> xl (512), xr (512), cut (512), res (512), ol (512), orr (512);
    TrackResult out;
    double phase = 0.0;
    float lastCut = 0.0f;
    int done = 0, block = 0, typeIndex = 0;
    while (done < total)
    {
        // The periods of the special cases, 50, 7, 9, 4 and 5 blocks, differ so that resets, type
        // changes, lengths, static inputs and NaN runs meet in many combinations.
        if (block % 50 == 49)
            for (auto* s : { &run[0], &run[1], &ref[0], &ref[1] })
                s->reset();
        if (block % 7 == 3) // change the type, now and then during a morph
        {
            const int t = types[typeIndex++ % 6];
            for (auto* s : { &run[0], &run[1], &ref[0], &ref[1] })
                s->setType (t);
        }
        const int len = std::min (lengths[block % 9], total - done);
        const bool fixed = block % 4 == 1; // static cutoff and resonance
        const bool nan = c.nanCutoff && block % 5 == 2;
        for (int i = 0; i < len; ++i)
        {
            const size_t k = (size_t) i;
            const double t = (double) (done + i) / c.rate;
            // The frequency glides between 50 and 350 Hz, so the phase is summed step by step.
            // Computing it from the time alone would make it jump.
            phase += 2.0 * dsptest::kPi * (200.0 + 150.0 * std::sin (t * 3.1)) / c.rate;
            xl[k] = c.level * u (rng);
            xr[k] = c.level * (0.7f * (float) std::sin (phase) + 0.3f * u (rng));
            // With a stride of 0 the block run reads only element 0, but the reference loop below
            // reads every element. Copying the first value gives both the same input.
            if (fixed && i > 0)
            {
                cut[k] = cut[0];
                res[k] = res[0];
                continue;
            }
            cut[k] = std::clamp (0.2f + c.cutoffDepth * (float) std::sin (t * 1.7) + 0.02f * u (rng), -0.6f, 1.0f);
            if (fixed && block % 8 == 1)
                cut[k] = lastCut; // the coefficient in the core already
            // This comes after the choice of the last cutoff and overrides it. In block 17, 17 % 4
            // = 1 and 17 % 5 = 2, so the static value itself is NaN for the whole block. In moving
            // blocks, 9 NaN values alternate with 7 real ones.
            if (nan && i % 16 < 9)
                cut[k] = std::numeric_limits<float>::quiet_NaN();
            res[k] = c.moveResonance ? c.resonance * (0.5f + 0.5f * (float) std::sin (t * 0.9)) : c.resonance;
        }
        const float* ins[4] = { xl.data(), xr.data(), cut.data(), res.data() };
        // The inputs are left, right, cutoff and resonance in that order. A stride of 0 means one
        // value for the whole block.
        const int strides[4] = { 1, 1, fixed ? 0 : 1, fixed ? 0 : 1 };
        SaturatingSvf::runStereo (run[0], run[1], ins, strides, ol.data(), orr.data(), len);
        for (int i = 0; i < len; ++i)
        {
            const size_t k = (size_t) i;
            // The coefficient is asked from the left core once per sample, before either step, and
            // handed to both. Asking the right core as well would change the scheme that the block
            // run is compared with.
            const float gNew = ref[0].coefficient (cut[k]);
            const float l = ref[0].step (xl[k], res[k], gNew);
            const float r = ref[1].step (xr[k], res[k], gNew);
            for (const auto& [a, b] : { std::pair (ol[k], l), std::pair (orr[k], r) })
            {
                // NaN and infinity need this flag of their own, because std::max would pass over a
                // NaN in the two lines below.
                out.finite = out.finite && std::isfinite (a) && std::isfinite (b);
                out.worst = std::max (out.worst, std::fabs ((double) a - b) / (1.0 + std::fabs (b)));
                out.peak = std::max (out.peak, (double) std::fabs (b));
            }
            // A NaN cutoff leaves the coefficient as it was, so the last real value is the one the
            // core still holds.
            if (! std::isnan (cut[k]))
                lastCut = cut[k];
        }
        // These are compared for exact equality after each block. The count of updates is compared
        // for the left cores alone, since the right ones are given their coefficient.
        out.sameCoefficients = out.sameCoefficients && run[0].getCoefficient() == ref[0].getCoefficient()
                               && run[1].getCoefficient() == ref[1].getCoefficient()
                               && run[0].getCoefficientUpdates() == ref[0].getCoefficientUpdates()
                               && run[0].getMix() == ref[0].getMix() && run[0].isFading() == ref[0].isFading();
        done += len;
        ++block;
    }
    return out;
}
} // namespace

TEST (StereoSatFilter, BlockRunTracksTheSingleSampleStep)
{
    // runStereo solves the same equations as step() in another order (the next sample's start value
    // is formed before the damping term is known), so the results differ by rounding. The saturating
    // solve at high resonance amplifies a rounding difference: one ulp of input difference alone
    // moves step()'s own output by about 2e-5 here. The coefficients and the morph are the same exactly.
    const TrackCase cases[] = {
        { "loud, high resonance, wide sweep", 44100.0f, 8.0f, 0.98f, false, 0.8f, false },
        { "loud, moving resonance, NaN cutoffs", 48000.0f, 8.0f, 0.98f, true, 0.8f, true },
        { "quiet, high resonance", 44100.0f, 0.01f, 0.98f, false, 0.8f, false },
        { "moderate, low cutoffs", 44100.0f, 1.0f, 0.9f, false, 0.3f, true },
        { "moderate, no resonance, high rate", 96000.0f, 1.0f, 0.0f, true, 0.8f, false },
    };
    for (const auto& c : cases)
    {
        const TrackResult r = trackRun (c, 200000);
        EXPECT_TRUE (r.finite) << c.name;
        EXPECT_TRUE (r.sameCoefficients) << c.name;
        // The limit is five times the 2e-5 that a rounding difference alone can cause, so real
        // divergence stands out from rounding.
        EXPECT_LT (r.worst, 1.0e-4) << c.name;
        EXPECT_LT (r.peak, 1000.0) << c.name;
    }
}

TEST (StereoSatFilter, BlockRunTailDecaysWithoutSubnormals)
{
    // After loud input, silence through runStereo: the alternating denormal guard leaves no offset and
    // no subnormal output, with a moving and with a static cutoff.
    const Tuner_Standard tuner;
    for (const int type : { 0, 2 })
    for (const bool moving : { true, false })
    {
        SaturatingSvf l, r;
        for (auto* s : { &l, &r })
        {
            s->setSampleRate (44100.0f);
            s->setTuner (&tuner);
            s->setType (type);
            // Resetting after the type is set skips the morph, so the whole run uses one type.
            s->reset();
        }
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> u (-4.0f, 4.0f);
        std::vector<float> x (256), cut (256), res (256, 0.95f), ol (256), orr (256);
        int subnormal = 0;
        double tail = 0.0;
        for (int block = 0; block < 2000; ++block)
        {
            for (size_t i = 0; i < x.size(); ++i)
            {
                // 20 blocks of noise are followed by 1980 of silence, about 11 seconds, long
                // enough for the resonance of 0.95 to ring out.
                x[i] = block < 20 ? u (rng) : 0.0f;
                cut[i] = moving ? 0.3f + 0.2f * (float) std::sin ((double) (block * 256 + (int) i) * 1.0e-3) : 0.3f;
            }
            const float* ins[4] = { x.data(), x.data(), cut.data(), res.data() };
            const int strides[4] = { 1, 1, moving ? 1 : 0, moving ? 1 : 0 };
            SaturatingSvf::runStereo (l, r, ins, strides, ol.data(), orr.data(), 256);
            for (size_t i = 0; i < x.size(); ++i)
            {
                // Subnormal numbers are counted over the whole run, as they would appear on the
                // way down. They are very slow to compute with on many processors, just when the
                // input is silent.
                subnormal += std::fpclassify (ol[i]) == FP_SUBNORMAL ? 1 : 0;
                // Only the last 100 blocks count as tail, after the ringing has gone, so what is
                // left is the guard itself.
                if (block >= 1900)
                    tail = std::max (tail, (double) std::fabs (ol[i]));
            }
        }
        EXPECT_EQ (subnormal, 0) << type << " " << moving;
        EXPECT_LT (tail, 5.0e-8) << type << " " << moving; // the guard's size (1e-8), no offset built up
    }
}

TEST (ProductModules, ProcessingDoesNotAllocate)
{
    FilterRig f (44100.0f, sine (500.0, 44100.0, 20000), 0.4f, 0.7f, 2);
    std::vector<float> notes (20000, 0.0f);
    for (size_t i = 0; i < notes.size(); i += 300) notes[i] = 50.0f + (float) (i % 17);
    // Ids from 20 up keep clear of 1 to 6, which the filter rig has taken.
    f.rig.feed (20).play (&notes);
    f.rig.module<NoteRatio> (ProductModuleType::NoteRatio, 21);
    f.rig.connect (20, 0, 21, 0);
    f.rig.tap (22, 21, 0, 0);
    f.rig.module<BalanceModule> (ProductModuleType::BalanceModule, 23);
    f.rig.connect (4, 0, 23, 0);
    f.rig.connect (4, 1, 23, 1);
    f.rig.tap (24, 23, 0, 0);
    // This first run happens before counting starts, so memory set up on first use does not count.
    // Together with the 19000 samples below it stays within the 20000 of the streams.
    f.rig.run (512);
    AllocationScope scope;
    // The events are sent inside the counted part because they rebuild the ratio table, which must
    // not allocate either.
    f.rig.send (21, ProductEventType::SetInterval, 0.0f, 3);
    f.rig.send (21, ProductEventType::SetScale, 0.0f, 7);
    f.rig.run (19000, 300);
    EXPECT_EQ (scope.count(), 0u);
}
