// The complete effect heard through the processor: parameters written through the model's
// write path (normalised values; item i of K is (i + 0.5) / K), blocks of 512 samples at
// 120 BPM rendered by the engine.

#include <gtest/gtest.h>

#include "engine/module/mox_module.h"
#include "processor_graph_harness.h"
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <random>

namespace
{
using VP = VoiceParameter::Offset;
namespace PI = ParameterIndex;

int vp (int voice, VP offset) { return voiceParameterIndex (voice, offset); }

constexpr float kRate = 44100.0f;

float delayNorm (float ms) { return std::sqrt (ms / 2000.0f); }
float tuneNorm (float centsValue) { return (centsValue + 1200.0f) / 2400.0f; }
float feedbackNorm (float f) { return f / 0.99f; }

/** Free delay time instead of the synced one. */
void freeTime (EffectHarness& h) { h.setItem (PI::TempoSync, 0, 2); }

int ms (double m, double rate = kRate) { return (int) (m * rate / 1000.0); }

/** The delay time voice 1 currently feeds its shifter, in ms. */
float voiceDelayTime (EffectHarness& h, int voice = 1)
{
    Module* m = h.engine->getModule (4 + voice, 78);
    return m != nullptr ? m->outputs[0].buffer[0] : -1.0f;
}
} // namespace

struct LayoutRate
{
    int inputs, outputs;
    float rate;
};

class ProcessorListeningLayout : public ::testing::TestWithParam<LayoutRate>
{
};

TEST_P (ProcessorListeningLayout, InitialisedProgramPassesASineDelayedFiveMs)
{
    const auto p = GetParam();
    EffectHarness h (p.rate, p.inputs, p.outputs);
    ASSERT_TRUE (h.ok);
    // The voices fade their input in after the reset at the first block: a tenth of a second of
    // silence goes through first. Samples rendered here, not a wait: the same on any machine.
    std::vector<float> fadeIn ((size_t) (p.rate / 10), 0.0f);
    h.run (fadeIn);
    const int n = (int) p.rate;
    const auto in = sine (440.0f, p.rate, n, 0.5f);
    const auto out = h.run (in);

    const int d = onset (out.left, 0.02f);
    EXPECT_NEAR (d, ms (5.0, p.rate), ms (0.5, p.rate)) << "onset at " << d;
    const int start = n / 2, len = n / 4;
    EXPECT_NEAR (db (rms (out.left, start, len)), db (rms (in, start, len)), 1.5);
    EXPECT_NEAR (peakFrequency (out.left, start, len, p.rate, 200.0, 1000.0), 440.0, 1.0);
    if (p.outputs == 2)
        EXPECT_NEAR (db (rms (out.right, start, len)), db (rms (in, start, len)), 1.5);
}

TEST_P (ProcessorListeningLayout, StartsWithoutATransient)
{
    // From set-up on, the initialised program follows the input 5 ms later: the first grain reads
    // at the delay in use, not at a default, and nothing drops out while the first grains cross.
    const auto p = GetParam();
    EffectHarness h (p.rate, p.inputs, p.outputs);
    ASSERT_TRUE (h.ok);
    const int n = (int) p.rate / 5;
    const auto in = sine (440.0f, p.rate, n, 0.5f);
    const auto out = h.run (in);
    const int d = ms (5.0, p.rate) + 1;
    double worst = 0.0;
    for (int i = ms (40.0, p.rate); i < n; ++i)
        worst = std::max (worst, std::abs ((double) out.left[(size_t) i] - in[(size_t) (i - d)]));
    EXPECT_LT (worst, 0.02);

    // before that the first grain fades in: the level only grows
    double previous = 0.0;
    for (int start = ms (5.0, p.rate); start < ms (40.0, p.rate); start += ms (2.5, p.rate))
    {
        double peak = 0.0;
        for (int i = start; i < start + ms (2.5, p.rate); ++i)
            peak = std::max (peak, (double) std::abs (out.left[(size_t) i]));
        EXPECT_GE (peak, previous - 0.01) << "at " << start;
        previous = peak;
    }
}

INSTANTIATE_TEST_SUITE_P (LayoutsAndRates, ProcessorListeningLayout,
                          ::testing::Values (LayoutRate { 2, 2, 44100.0f }, LayoutRate { 1, 1, 44100.0f },
                                             LayoutRate { 1, 2, 44100.0f }, LayoutRate { 2, 2, 48000.0f },
                                             LayoutRate { 2, 2, 96000.0f }, LayoutRate { 1, 2, 96000.0f }));

TEST (ProcessorListening, MonoInStereoOutFeedsBothSidesAndMonoOutLeavesRightSilent)
{
    EffectHarness mono (kRate, 1, 1);
    const auto in = sine (440.0f, kRate, 22050);
    std::vector<float> silentRight (in.size(), 0.0f);
    const auto a = mono.run (in, &silentRight);
    EXPECT_GT (rms (a.left, 11025, 8192), 0.2);

    EffectHarness widened (kRate, 1, 2);
    const auto b = widened.run (in, &silentRight);
    EXPECT_NEAR (db (rms (b.right, 11025, 8192)), db (rms (b.left, 11025, 8192)), 0.5);
}

TEST (ProcessorListening, DelayedFifthOfABurst)
{
    EffectHarness h;
    freeTime (h);
    h.set (vp (1, VP::DelayTime), delayNorm (500.0f));
    h.set (vp (1, VP::Tune), tuneNorm (700.0f));
    h.setItem (vp (1, VP::ShiftMode), 0, 3);
    std::vector<float> silence (ms (200), 0.0f);
    h.run (silence);

    const int n = ms (1500);
    const auto in = sine (440.0f, kRate, n, 0.5f, 0, ms (480));
    const auto out = h.run (in);
    const int d = onset (out.left, 0.02f);
    EXPECT_GE (d, ms (455));
    EXPECT_LE (d, ms (505));

    const int start = d + ms (40), len = ms (420);
    const double f = peakFrequency (out.left, start, len, kRate, 300.0, 1500.0);
    EXPECT_NEAR (cents (f, 659.26), 0.0, 10.0) << f;
    EXPECT_LT (db (toneLevel (out.left, start, len, 440.0, kRate)),
               db (toneLevel (out.left, start, len, 659.26, kRate)) - 20.0);
}

TEST (ProcessorListening, EchoesEveryThreeHundredMsEachHalfAsLoud)
{
    EffectHarness h;
    freeTime (h);
    h.set (vp (1, VP::DelayTime), delayNorm (300.0f));
    h.set (vp (1, VP::Feedback), feedbackNorm (0.5f));
    std::vector<float> silence (ms (200), 0.0f);
    h.run (silence);

    const auto in = sine (440.0f, kRate, ms (1500), 0.5f, 0, ms (100));
    const auto out = h.run (in);
    double previous = 0.0;
    for (int k = 1; k <= 4; ++k)
    {
        const int start = ms (300.0 * k + 20.0);
        const double level = db (rms (out.left, start, ms (60)));
        EXPECT_GT (rms (out.left, start, ms (60)), 0.01) << "echo " << k;
        EXPECT_LT (rms (out.left, ms (300.0 * k - 150.0), ms (100)), 0.005) << "gap before echo " << k;
        if (k > 1)
            EXPECT_NEAR (level - previous, -6.0, 1.0) << "echo " << k;
        previous = level;
    }
}

TEST (ProcessorListening, EchoShiftClimbsAnOctaveEachEcho)
{
    for (int mode : { 1, 0 })
    {
        EffectHarness h;
        freeTime (h);
        h.set (vp (1, VP::DelayTime), delayNorm (500.0f));
        h.set (vp (1, VP::Feedback), feedbackNorm (0.5f));
        h.set (vp (1, VP::Tune), tuneNorm (1200.0f));
        h.setItem (vp (1, VP::ShiftMode), mode, 3);
        std::vector<float> silence (ms (200), 0.0f);
        h.run (silence);

        const auto in = sine (220.0f, kRate, ms (2000), 0.5f, 0, ms (350));
        const auto out = h.run (in);
        for (int k = 1; k <= 3; ++k)
        {
            const double expected = mode == 1 ? 220.0 * std::pow (2.0, k) : 440.0;
            const double f = peakFrequency (out.left, ms (500.0 * k + 30.0), ms (300), kRate, 150.0, 2500.0);
            EXPECT_NEAR (cents (f, expected), 0.0, 10.0) << "mode " << mode << " echo " << k << ": " << f;
        }
    }
}

/** Band-limited enough for the tracker: the first ten partials of a sawtooth. */
std::vector<float> sawNotes (const std::vector<int>& notes, int noteLength, float amp = 0.3f)
{
    std::vector<float> s;
    for (int note : notes)
    {
        const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        for (int i = 0; i < noteLength; ++i)
        {
            double x = 0.0;
            for (int k = 1; k <= 10; ++k)
                x += std::sin (2.0 * M_PI * k * f * i / kRate) / k;
            s.push_back ((float) (amp * x * 0.6));
        }
    }
    return s;
}

TEST (ProcessorListening, DiatonicThirdUpInCMajor)
{
    EffectHarness h;
    h.setItem (PI::TrackKey, 0, 12);
    h.setItem (PI::TrackScale, 0, 10);
    h.setItem (vp (1, VP::ShiftMode), 2, 3);
    h.set (vp (1, VP::DiatonicTune), (950.0f - 50.0f) / 1400.0f); // two degrees up
    std::vector<float> silence (ms (100), 0.0f);
    h.run (silence);

    const std::vector<int> notes = { 60, 62, 57 };
    const double expected[] = { 329.63, 349.23, 261.63 };
    const int noteLength = ms (1000);
    const auto in = sawNotes (notes, noteLength);
    EffectHarness::Stereo out;
    out.left.resize (in.size());
    out.right.resize (in.size());

    const auto* guess = static_cast<const std::atomic<float>*> (h.engine->queryModule (kChainMain, 19));
    ASSERT_NE (guess, nullptr);
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const int start = (int) k * noteLength;
        h.render (in.data() + start, in.data() + start, out.left.data() + start, out.right.data() + start, noteLength);
        EXPECT_NEAR (guess->load(), (float) notes[k], 0.5f) << "note " << notes[k];
        const double f = peakFrequency (out.left, start + ms (500), ms (400), kRate, 150.0, 600.0);
        EXPECT_NEAR (cents (f, expected[k]), 0.0, 10.0) << "note " << notes[k] << ": " << f;
    }
}

TEST (ProcessorListening, SyncTimeFollowsTheTempo)
{
    EffectHarness h;
    // TempoSync is on and TimeSnap is 1/16 by default; a quarter bar is four sixteenths.
    h.set (vp (1, VP::SyncTime), 0.25f / 2.0f);
    std::vector<float> silence (ms (3000), 0.0f);
    h.run (silence);
    EXPECT_NEAR (voiceDelayTime (h), 500.0f, 1.0f);

    const auto in = sine (440.0f, kRate, ms (800), 0.5f, 0, ms (100));
    auto out = h.run (in);
    EXPECT_NEAR (onset (out.left, 0.02f), ms (500), ms (5));

    // 60 BPM: the time glides toward 1000 ms rather than jumping.
    h.setTempo (60.0f);
    std::vector<float> block (512, 0.0f);
    float previous = voiceDelayTime (h);
    bool sawBetween = false;
    for (int b = 0; b < 400; ++b)
    {
        h.run (block);
        const float t = voiceDelayTime (h);
        EXPECT_LT (std::abs (t - previous), 25.0f) << "block " << b;
        sawBetween = sawBetween || (t > 600.0f && t < 900.0f);
        previous = t;
    }
    EXPECT_TRUE (sawBetween);
    EXPECT_NEAR (voiceDelayTime (h), 1000.0f, 2.0f);
    out = h.run (sine (440.0f, kRate, ms (1300), 0.5f, 0, ms (100)));
    EXPECT_NEAR (onset (out.left, 0.02f), ms (1000), ms (8));
}

TEST (ProcessorListening, DelaysOfTwoToFourSecondsEchoAtTheirTime)
{
    // The shifters' lines hold 4210 ms: synced times of 2.5 to 4 s (1 bar = 2 s at 120 BPM),
    // and a longer one limited to 4 s, are heard at their time, not wrapped into a shorter line.
    struct Case
    {
        float rate, bars, expectedMs;
    };
    for (const Case c : { Case { 44100.0f, 1.25f, 2500.0f }, Case { 44100.0f, 1.75f, 3500.0f }, Case { 44100.0f, 2.0f, 4000.0f },
                          Case { 96000.0f, 2.0f, 4000.0f }, Case { 48000.0f, 2.0f, 4000.0f } })
    {
        EffectHarness h (c.rate);
        h.setItem (PI::TimeSnap, 0, 8); // off
        h.set (vp (1, VP::SyncTime), c.bars / 2.0f);
        if (c.bars >= 2.0f && c.rate == 48000.0f)
            h.setTempo (100.0f); // 4.8 s asked for
        std::vector<float> silence ((size_t) ms (1500, c.rate), 0.0f);
        h.run (silence);
        EXPECT_NEAR (voiceDelayTime (h), c.expectedMs, 1.0f) << c.rate << " Hz, " << c.bars << " bars";

        const auto in = sine (440.0f, c.rate, ms (4300, c.rate), 0.5f, 0, ms (100, c.rate));
        const auto out = h.run (in);
        EXPECT_NEAR (onset (out.left, 0.02f), ms (c.expectedMs, c.rate), ms (5, c.rate)) << c.rate << " Hz, " << c.bars << " bars";
        EXPECT_LT (rms (out.left, 0, ms (c.expectedMs - 10.0f, c.rate)), 1e-3) << "nothing before the echo";
    }
}

TEST (ProcessorListening, LowPassVoiceAtOneKilohertz)
{
    auto level = [] (bool filtered, float hz)
    {
        EffectHarness h;
        if (filtered)
        {
            h.setItem (vp (1, VP::FilterType), 1, 4);
            // pitch 0.3 is about 1 kHz through the standard tuner
            h.setPlain (vp (1, VP::FltrCutoff), -0.6f, 1.0f, 0.3f);
        }
        std::vector<float> silence (ms (500), 0.0f);
        h.run (silence);
        const auto out = h.run (sine (hz, kRate, ms (500), 0.5f));
        return db (rms (out.left, ms (250), ms (200)));
    };
    EXPECT_LT (level (true, 10000.0f) - level (false, 10000.0f), -35.0);
    EXPECT_GT (level (true, 200.0f) - level (false, 200.0f), -3.0);
}

TEST (ProcessorListening, PanZeroSilencesTheRightChannel)
{
    EffectHarness h;
    h.set (vp (1, VP::Pan), 0.0f);
    std::vector<float> silence (ms (500), 0.0f);
    h.run (silence);
    const auto out = h.run (sine (440.0f, kRate, ms (500), 0.5f));
    EXPECT_GT (rms (out.left, ms (250), ms (200)), 0.2);
    EXPECT_LT (rms (out.right, ms (250), ms (200)), 1e-4);
}

TEST (ProcessorListening, RandomParametersForAMinuteStayFinite)
{
    EffectHarness h;
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    std::vector<float> in (512), out (512);
    const int blocks = (int) (60.0f * kRate / 512.0f);
    int bad = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
            in[(size_t) i] = 0.5f * std::sin (0.05f * (float) (b * 512 + i)) + 0.1f * (u (rng) - 0.5f);
        if (b % 8 == 0)
            for (int k = 0; k < 12; ++k)
                h.set ((int) (u (rng) * 167.0f) % 167, u (rng));
        h.render (in.data(), in.data(), out.data(), nullptr, 512);
        for (float x : out)
            bad += std::isfinite (x) ? 0 : 1;
    }
    EXPECT_EQ (bad, 0);
}

TEST (ProcessorListening, SilenceDecaysBelowTheFloor)
{
    // Feedback 0.9 on a 500 ms line loses 0.9 every 500 ms: about 70 s to fall by 120 dB. The
    // denormal guards of the feedback paths and filters must not leave an offset above the floor.
    EffectHarness h;
    freeTime (h);
    for (int v = 1; v <= 5; ++v)
    {
        h.setItem (vp (v, VP::On), 1, 2);
        h.set (vp (v, VP::DelayTime), delayNorm (100.0f * v));
        h.set (vp (v, VP::Feedback), feedbackNorm (0.9f));
        h.setItem (vp (v, VP::FilterType), 1 + v % 3, 4);
    }
    h.run (sine (330.0f, kRate, ms (500), 0.5f));
    std::vector<float> silence (ms (90000), 0.0f);
    const auto out = h.run (silence);
    float tail = 0.0f;
    int subnormal = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
        for (float x : { out.left[i], out.right[i] })
            subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
    for (int i = (int) out.left.size() - ms (1000); i < (int) out.left.size(); ++i)
        tail = std::max ({ tail, std::abs (out.left[(size_t) i]), std::abs (out.right[(size_t) i]) });
    EXPECT_LT (tail, 1e-6f);
    EXPECT_EQ (subnormal, 0);
}

namespace
{
float largestStep (const std::vector<float>& s, int start, int end)
{
    float m = 0.0f;
    for (int i = std::max (1, start); i < end; ++i)
        m = std::max (m, std::abs (s[(size_t) i] - s[(size_t) i - 1]));
    return m;
}

/** The sample whose step from its predecessor is the largest. */
int largestStepAt (const std::vector<float>& s, int start, int end)
{
    int at = std::max (1, start);
    for (int i = at; i < end; ++i)
        if (std::abs (s[(size_t) i] - s[(size_t) i - 1]) > std::abs (s[(size_t) at] - s[(size_t) at - 1]))
            at = i;
    return at;
}
} // namespace

namespace
{
struct Toggle
{
    const char* what;
    int index;
    float on, off;
};

/** Toggles a parameter every 500 ms on a 440 Hz sine; no sample step above 0.1 after 100 ms. */
void expectNoStep (const Toggle& t)
{
    EffectHarness h;
    const auto in = sine (440.0f, kRate, ms (2000), 0.4f);
    EffectHarness::Stereo out;
    out.left.resize (in.size());
    out.right.resize (in.size());
    const int half = ms (500) / 512 * 512;
    for (int pos = 0, k = 0; pos < (int) in.size(); pos += half, ++k)
    {
        if (k > 0)
            h.set (t.index, k % 2 == 1 ? t.on : t.off);
        const int len = std::min (half, (int) in.size() - pos);
        h.render (in.data() + pos, in.data() + pos, out.left.data() + pos, out.right.data() + pos, len);
    }
    for (const auto* s : { &out.left, &out.right })
    {
        const int at = largestStepAt (*s, ms (100), (int) in.size());
        EXPECT_LT (std::abs ((*s)[(size_t) at] - (*s)[(size_t) at - 1]), 0.1f)
            << t.what << ": at sample " << at << ", " << (at % half) << " after a toggle";
    }
}
} // namespace

TEST (ProcessorListening, TogglingTheShiftModeGivesNoStep)
{
    // the playing grains fade out in the old mode while a new grain fades in
    expectNoStep ({ "voice 1 shift mode", vp (1, VP::ShiftMode), 0.5f, 0.5f / 3.0f });
}

TEST (ProcessorListening, SwitchingAVoiceOnGivesNoStep)
{
    // the voice restarts from cleared lines and fades its input in
    EffectHarness h;
    const auto in = sine (440.0f, kRate, ms (1500), 0.4f);
    EffectHarness::Stereo out;
    out.left.resize (in.size());
    out.right.resize (in.size());
    const int half = ms (500) / 512 * 512;
    h.render (in.data(), in.data(), out.left.data(), out.right.data(), half);
    h.setItem (vp (2, VP::On), 1, 2);
    const int rest = (int) in.size() - half;
    h.render (in.data() + half, in.data() + half, out.left.data() + half, out.right.data() + half, rest);
    EXPECT_LT (largestStep (out.left, ms (100), (int) in.size()), 0.1f);
    EXPECT_LT (largestStep (out.right, ms (100), (int) in.size()), 0.1f);
    // and it does sound: two voices of the same delay add up
    EXPECT_GT (rms (out.left, half + ms (200), ms (200)), 1.8 * rms (out.left, ms (200), ms (200)));
}

TEST (ProcessorListening, TogglingAVoiceGivesNoStep)
{
    // off fades the voice's gain out and the fade's end stops its chain
    expectNoStep ({ "voice 2", vp (2, VP::On), 0.75f, 0.25f });
}

// Switching into or out of Diatonic moves the shifter's input between the direct and the
// latency-delayed signal; the seam is faded over the samples no playing grain has reached.
TEST (ProcessorListening, TogglingDiatonicGivesNoStep)
{
    expectNoStep ({ "voice 1 diatonic", vp (1, VP::ShiftMode), 2.5f / 3.0f, 0.5f / 3.0f });
}

namespace
{
/** Voice 1 alone, voice 2 on, on a 440 Hz sine: both voices delay it 5 ms. */
struct TwoVoices
{
    TwoVoices()
    {
        h.setItem (vp (2, VP::On), 1, 2);
        play (ms (300));
    }

    /** Renders n more samples into the output. */
    void play (int n)
    {
        const int start = (int) out.left.size();
        const auto x = sine (440.0f, kRate, start + n, 0.4f);
        out.left.resize ((size_t) (start + n));
        out.right.resize ((size_t) (start + n));
        h.render (x.data() + start, x.data() + start, out.left.data() + start, out.right.data() + start, n);
    }

    bool voice2Running() { return h.engine->getChain (kChainFirstVoice + 1)->isOn(); }
    int length() const { return (int) out.left.size(); }

    EffectHarness h;
    EffectHarness::Stereo out;
};
} // namespace

TEST (ProcessorListening, AVoiceSwitchedOffFadesOutThenStopsItsChain)
{
    TwoVoices t;
    const double both = rms (t.out.left, ms (200), ms (100));
    const int off = t.length();
    t.h.set (vp (2, VP::On), 0.25f);
    t.play (ms (5));
    EXPECT_TRUE (t.voice2Running()) << "still fading";
    t.play (ms (20));
    EXPECT_FALSE (t.voice2Running()) << "stopped once the fade ended";
    t.play (ms (200));

    const double one = rms (t.out.left, t.length() - ms (100), ms (100));
    EXPECT_NEAR (one / both, 0.5, 0.02);
    // the fade lasts about 10 ms: half way down after 5 ms
    EXPECT_NEAR (rms (t.out.left, off + ms (4), ms (2)) / both, 0.75, 0.06);
    EXPECT_LT (largestStep (t.out.left, ms (100), t.length()), 0.1f);
    EXPECT_LT (largestStep (t.out.right, ms (100), t.length()), 0.1f);
}

TEST (ProcessorListening, AVoiceSwitchedOnAgainDuringItsFadeStaysOn)
{
    struct Case
    {
        const char* what;
        int offOffset, gap; // on comes gap samples after off
    };
    for (const auto& c : { Case { "same block", 0, 120 }, Case { "next block", 400, 200 },
                           Case { "at the fade's end", 0, 440 }, Case { "same sample", 50, 0 } })
    {
        TwoVoices t;
        const double both = rms (t.out.left, ms (200), ms (100));
        const int onAt = c.offOffset + c.gap;
        t.h.set (vp (2, VP::On), 0.25f, c.offOffset);
        if (onAt < 512)
            t.h.set (vp (2, VP::On), 0.75f, onAt);
        t.play (512);
        if (onAt >= 512)
        {
            t.h.set (vp (2, VP::On), 0.75f, onAt - 512);
            t.play (512);
        }
        t.play (ms (300));
        EXPECT_TRUE (t.voice2Running()) << c.what;
        EXPECT_NEAR (rms (t.out.left, t.length() - ms (100), ms (100)) / both, 1.0, 0.02) << c.what;
        EXPECT_LT (largestStep (t.out.left, ms (100), t.length()), 0.1f) << c.what;
    }
}

TEST (ProcessorListening, AVolumeSetWhileItsVoiceIsOffHoldsWhenItComesBackOn)
{
    TwoVoices t;
    const double both = rms (t.out.left, ms (200), ms (100));
    t.h.set (vp (2, VP::On), 0.25f);
    t.play (ms (50));
    ASSERT_FALSE (t.voice2Running());
    t.h.setPlain (vp (2, VP::WetVolume), -70.0f, 18.0f, -12.0f);
    t.play (ms (50));
    t.h.set (vp (2, VP::On), 0.75f);
    t.play (ms (400));
    // voice 1 at 0 dB plus voice 2 at -12 dB, in phase
    EXPECT_NEAR (rms (t.out.left, t.length() - ms (100), ms (100)) / both, (1.0 + std::pow (10.0, -0.6)) / 2.0, 0.02);
}

TEST (ProcessorListening, RenderingAndAudioThreadParameterChangesAllocateNothing)
{
    EffectHarness h;
    for (int v = 1; v <= 5; ++v)
        h.setItem (vp (v, VP::On), 1, 2);
    std::vector<float> in (512, 0.1f), out (512);
    h.render (in.data(), in.data(), out.data(), nullptr, 512);
    h.process.markAudioThread();
    h.render (in.data(), in.data(), out.data(), nullptr, 512);

    AllocationScope scope;
    for (int b = 0; b < 64; ++b)
    {
        const float x = (float) (b % 7) / 7.0f;
        for (int i = 0; i < kNumProductParameters; i += 3)
            h.set ((i + b) % kNumProductParameters, x, (b * 16) % 512);
        h.render (in.data(), in.data(), out.data(), nullptr, 512);
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST (ProcessorListening, FiveVoicesTogetherSumAsEachVoiceAlone)
{
    // The voices run side by side in parts (their filters as one group): each voice must hear
    // only its own signals, so the five together are the sum of each one alone.
    auto render = [] (int only)
    {
        EffectHarness h;
        freeTime (h);
        h.set (PI::DryVolume, 0.0f);
        for (int n = 1; n <= kNumLfos; ++n)
        {
            h.setItem (lfoParameterIndex (n, 0), n - 1, 5);
            h.setItem (lfoParameterIndex (n, 1), n % 2, 2);
            h.set (lfoParameterIndex (n, 3), 0.3f + 0.1f * (float) n);
        }
        for (int v = 1; v <= 5; ++v)
        {
            h.setItem (vp (v, VP::On), only == 0 || only == v ? 1 : 0, 2);
            h.set (vp (v, VP::DelayTime), delayNorm (20.0f * (float) v));
            h.set (vp (v, VP::Tune), tuneNorm (-500.0f + 230.0f * (float) v));
            h.set (vp (v, VP::Feedback), feedbackNorm (0.1f * (float) v));
            h.setItem (vp (v, VP::FilterType), v % 4, 4);
            h.set (vp (v, VP::FltrCutoff), 0.2f + 0.15f * (float) v);
            h.set (vp (v, VP::FltrRes), 0.1f * (float) v);
            h.set (vp (v, VP::Pan), 0.2f * (float) (v - 1) + 0.1f);
            h.set (vp (v, VP::WetVolume), 0.3f + 0.1f * (float) v);
            // modulation, so the voices' control signals differ from sample to sample
            for (VP src : { VP::CutoffModSrc, VP::ResModSrc, VP::PanModSrc, VP::VolModSrc })
                h.setItem (vp (v, src), 1 + (v + (int) src) % 4, 5);
            for (VP depth : { VP::CutoffMod, VP::ResMod, VP::PanMod, VP::VolumeMod })
                h.set (vp (v, depth), 0.6f);
        }
        std::vector<float> in (ms (800));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.4f * (float) std::sin (0.031 * (double) i) + 0.2f * (float) std::sin (0.0057 * (double) i * (1.0 + 1e-5 * (double) i));
        return h.run (in);
    };
    const auto all = render (0);
    std::vector<double> sumL (all.left.size()), sumR (all.right.size());
    for (int v = 1; v <= 5; ++v)
    {
        const auto one = render (v);
        for (size_t i = 0; i < sumL.size(); ++i)
        {
            sumL[i] += one.left[i];
            sumR[i] += one.right[i];
        }
    }
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < sumL.size(); ++i)
    {
        worst = std::max ({ worst, std::abs (all.left[i] - sumL[i]), std::abs (all.right[i] - sumR[i]) });
        peak = std::max ({ peak, std::abs (sumL[i]), std::abs (sumR[i]) });
    }
    EXPECT_GT (peak, 0.1);
    EXPECT_LT (worst, 1e-5 * (1.0 + peak));
}
