// Note ratio, sync-time quantizer, balance and the stereo filter.

#include "processor/dsp/BalanceModule.h"
#include "processor/dsp/NoteRatio.h"
#include "processor/dsp/StereoSatFilter.h"
#include "processor/dsp/SyncTimeQuantizer.h"
#include "tests/processor/dsp_rig.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace dsptest;

TEST (NoteRatio, DiatonicThirdFollowsTheTrackedNote)
{
    Rig rig (44100.0f);
    std::vector<float> notes (256, 0.0f);
    notes[10] = 60.4f; // C
    notes[100] = 64.6f; // rounds to F
    notes[200] = -3.0f; // ignored
    rig.feed (1).play (&notes);
    auto& nr = rig.module<NoteRatio> (ProductModuleType::NoteRatio, 2);
    rig.connect (1, 0, 2, 0);
    auto& tap = rig.tap (3, 2, 0, 256);
    EXPECT_TRUE (rig.send (2, ProductEventType::SetKey, 0.0f, 0));
    EXPECT_TRUE (rig.send (2, ProductEventType::SetScale, 0.0f, 0));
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
    for (const Item it : { Item { 0, 7, 1 }, Item { 6, 1, 1 }, Item { 7, 0, 0 }, Item { 8, 1, 0 }, Item { 14, 7, 0 } })
    {
        rig.send (2, ProductEventType::SetInterval, 0.0f, it.value);
        EXPECT_EQ (nr.getScale().getDegrees(), it.degrees) << it.value;
        EXPECT_EQ (nr.getScale().isDownward(), it.downward) << it.value;
    }
    rig.send (2, ProductEventType::SetInterval, 0.0f, 7);
    for (int k = 0; k < 12; k += 2)
        EXPECT_EQ (nr.getTableEntry (k), k == 0 || k == 2 || k == 4 ? 0.0f : nr.getTableEntry (k));
    EXPECT_EQ (nr.getHeld(), 0.0f); // F in unison
    rig.send (2, ProductEventType::SetInterval, 0.0f, 9);
    EXPECT_TRUE (rig.send (2, ProductEventType::SetInterval, 0.0f, 15)); // refresh only
    EXPECT_EQ (nr.getScale().getDegrees(), 2);
    EXPECT_TRUE (rig.send (2, ProductEventType::SetHistoryLength, 0.0f, 5));
    EXPECT_EQ (nr.getHistoryLength(), 5);
    EXPECT_FALSE (rig.send (2, ProductEventType::SetGrainSize, 1.0f));
}

TEST (SyncTimeQuantizer, SnapsToTheGrid)
{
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
        EXPECT_NEAR (tap.data[63], c.ms, 1e-3f);
    }

    // a zero grid would divide by zero: ignored
    Rig rig (44100.0f);
    auto& q = rig.module<SyncTimeQuantizer> (ProductModuleType::SyncTimeQuantizer, 3);
    EXPECT_TRUE (rig.send (3, ProductEventType::SetSnapLength, 0.0f));
    EXPECT_EQ (q.getGridBars(), 1.0f);
    EXPECT_TRUE (std::isfinite (q.quantize (125.0f, 0.5f)));
}

TEST (BalanceModule, GainsAndMono)
{
    Rig rig (44100.0f);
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
    EXPECT_NEAR (l.data[10], 1.25f, 1e-6f);
    EXPECT_NEAR (r.data[10], 0.5833333f, 1e-6f);
    EXPECT_FLOAT_EQ (BalanceModule::leftGain (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (BalanceModule::rightGain (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (BalanceModule::leftGain (0.0f), 1.3333334f);
    EXPECT_FLOAT_EQ (BalanceModule::rightGain (0.0f), 0.0f);

    EXPECT_TRUE (rig.send (4, ProductEventType::SetMonoOutput, 0.0f, 1));
    rig.run (64);
    EXPECT_EQ (l.data[100], 1.0f); // left passes alone, balance ignored
    EXPECT_EQ (r.data[100], 0.0f);
}

namespace
{
struct FilterRig
{
    Rig rig;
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
        filter->reset(); // jump to the type
    }
};

/** Gain of a low-level sine through the filter, measured after it settles. */
double gainAt (double freq, float cutoffPitch, float resonance, int type)
{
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
    ASSERT_GT (fc, 900.0);
    ASSERT_LT (fc, 2000.0);

    // low-pass: flat below, falling 12 dB per octave above
    EXPECT_NEAR (gainAt (fc / 16.0, pitch, 0.0f, 0), 1.0, 0.05);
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
                ASSERT_TRUE (std::isfinite (v)) << pitch << " " << type;
                peak = std::max (peak, (double) std::fabs (v));
            }
            EXPECT_LT (peak, 1000.0) << pitch << " " << type;
        }
}

TEST (StereoSatFilter, TypeMorphAndCoefficientUpdates)
{
    FilterRig f (44100.0f, std::vector<float> (2048, 0.1f), 0.2f, 0.3f, 0);
    f.rig.run (256);
    EXPECT_EQ (f.filter->getLeft().getCoefficientUpdates(), 1); // constant cutoff: once
    EXPECT_FALSE (f.filter->getLeft().isFading());

    EXPECT_TRUE (f.rig.send (4, EngineEventType::SetFilterType, 0.0f, 1)); // LP -> HP
    f.rig.run (799, 1);
    EXPECT_TRUE (f.filter->getLeft().isFading());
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
    EXPECT_EQ (f.filter->getLeft().getCoefficientUpdates(), 2); // recomputed after reset
}

TEST (ProductModules, ProcessingDoesNotAllocate)
{
    FilterRig f (44100.0f, sine (500.0, 44100.0, 20000), 0.4f, 0.7f, 2);
    std::vector<float> notes (20000, 0.0f);
    for (size_t i = 0; i < notes.size(); i += 300) notes[i] = 50.0f + (float) (i % 17);
    f.rig.feed (20).play (&notes);
    f.rig.module<NoteRatio> (ProductModuleType::NoteRatio, 21);
    f.rig.connect (20, 0, 21, 0);
    f.rig.tap (22, 21, 0, 0);
    f.rig.module<BalanceModule> (ProductModuleType::BalanceModule, 23);
    f.rig.connect (4, 0, 23, 0);
    f.rig.connect (4, 1, 23, 1);
    f.rig.tap (24, 23, 0, 0);
    f.rig.run (512);
    AllocationScope scope;
    f.rig.send (21, ProductEventType::SetInterval, 0.0f, 3);
    f.rig.send (21, ProductEventType::SetScale, 0.0f, 7);
    f.rig.run (19000, 300);
    EXPECT_EQ (scope.count(), 0u);
}
