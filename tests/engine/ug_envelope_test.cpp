// UGADSR, UGFadeIn and UGFadeOut: stage timings, fades, clamped times and the end of a voice.

#include "engine/module/mox_ug_envelope.h"
#include "engine/voice/mox_audiostream.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/unit_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace unittest;
using T = EngineEventType;

namespace
{
constexpr int kADSR = 2, kFadeIn = 3, kFadeOut = 4, kStatic = 10, kMixer = 21;

// Times are in milliseconds: at 48000 Hz an attack of 10 lasts 480 samples. The four events share
// one time, and the tests add them ahead of a gate at that same time so that the gate meets the
// new settings.
std::vector<TimedEvent> adsr (int time, float attack, float decay, float sustain, float release)
{
    return { setFloat (time, T::SetAttack, attack), setFloat (time, T::SetDecay, decay),
             setFloat (time, T::SetSustain, sustain), setFloat (time, T::SetRelease, release) };
}

void addAll (UnitFixture& f, const std::vector<TimedEvent>& events)
{
    for (const auto& e : events)
        f.event (e);
}
} // namespace

// The stages end on exact sample counts: the attack at 480, the decay at 480 + 4800 = 5280, and
// the release, gated off at 6000, at 6000 + 2400 = 8400. The run of 9000 samples leaves 600 more
// in which the idle output can be seen.
TEST (UGADSR, StagesAndTimingsAt48k)
{
    UnitFixture f (kADSR, {}, 48000.0f);
    addAll (f, adsr (0, 10.0f, 100.0f, 0.5f, 50.0f));
    f.events ({ setInt (0, T::Gate, 1), setInt (6000, T::Gate, 0) });
    f.run (9000, { 256 });
    EXPECT_EQ (f.allocations(), 0u);
    const auto& y = f.output();

    // attack: 480 samples rising to about 0.987 (five time constants in the root domain)
    for (int n = 1; n < 480; ++n)
        ASSERT_GT (y[(size_t) n], y[(size_t) n - 1]) << n;
    // The root of the level approaches 1 exponentially, so after five time constants the level is
    // (1 - e^-5) squared, about 0.9866. The attack ends by its sample count, without reaching 1.
    EXPECT_NEAR (y[479], 0.987f, 0.003f);
    // decay: 4800 samples, then exactly the sustain level
    EXPECT_LT (y[480], y[479]);
    EXPECT_NEAR (y[480 + 4799], 0.5f, 1.0e-4f);
    // One sample before the end the level is still above the sustain, and at 5280 it equals it.
    // The last step lands on the value itself, where an exponential alone would only come near.
    EXPECT_GT (y[480 + 4799], 0.5f);
    EXPECT_EQ (y[480 + 4800], 0.5f);
    // sustain: a static output from the next sub-block on
    EXPECT_TRUE (f.flagsAt (5400).isStatic);
    EXPECT_FALSE (f.flagsAt (5400).zero);
    EXPECT_EQ (y[5999], 0.5f);
    // release: 2400 samples to exactly 0, then a zero output
    EXPECT_LT (y[6000], 0.5f);
    EXPECT_GT (y[6000 + 2399], 0.0f);
    EXPECT_NEAR (y[6000 + 2399], 0.0f, 1.0e-5f);
    EXPECT_EQ (y[6000 + 2400], 0.0f);
    // Sample 8800 lies in the block that starts at 34 * 256 = 8704, after the release has ended at
    // 8400, so that block is silent from its first sample.
    EXPECT_TRUE (f.flagsAt (8800).zero);
    EXPECT_EQ (f.unitAs<UGADSR>()->getStage(), UGADSR::Idle);
}

TEST (UGADSR, NewSustainLevelMovesThereIn25ms)
{
    UnitFixture f (kADSR, {}, 48000.0f);
    // Attack and decay take 48 samples each, so the envelope has settled by sample 96, well before
    // the new level arrives at 1000. The move then takes 1200 samples, whatever the 1 ms stage
    // times are.
    addAll (f, adsr (0, 1.0f, 1.0f, 0.5f, 10.0f));
    f.events ({ setInt (0, T::Gate, 1), setFloat (1000, T::SetSustain, 0.8f) });
    f.run (3000, { 256 });
    const auto& y = f.output();
    EXPECT_EQ (y[999], 0.5f);
    EXPECT_GT (y[1000], 0.5f);
    EXPECT_NEAR (y[1000 + 1199], 0.8f, 1.0e-4f);
    EXPECT_EQ (y[1000 + 1200], 0.8f);
    EXPECT_TRUE (f.flagsAt (2500).isStatic);
    EXPECT_EQ (y[2500], 0.8f);

    // a new sustain of 0 in the sustain stage ends the envelope at once
    UnitFixture g (kADSR, {}, 48000.0f);
    addAll (g, adsr (0, 1.0f, 1.0f, 0.5f, 10.0f));
    g.events ({ setInt (0, T::Gate, 1), setFloat (1000, T::SetSustain, 0.0f) });
    g.run (1100, { 256 });
    // Sample 1000 lies inside the block from 768 to 1023, so the zero flag has to hold from the
    // event on and may not wait for the next full block.
    EXPECT_TRUE (g.flagsAt (1000).zero);
}

TEST (UGADSR, ZeroSustainEndsAfterTheDecayAndReportsFinished)
{
    // in the main chain: no voice slot is touched (chain id - 5 would index before the slots)
    UnitFixture f (kADSR, {}, 48000.0f);
    // The attack takes 48 samples and the decay 96, so sample 143 is the last above 0 and sample
    // 144 is exactly 0. A sustain of 0 leaves nothing to hold, and the unit goes idle while its
    // gate is still on.
    addAll (f, adsr (0, 1.0f, 2.0f, 0.0f, 10.0f));
    f.events ({ setInt (0, T::SetEndsVoice, 1), setInt (0, T::Gate, 1) });
    f.run (256, { 256 });
    EXPECT_EQ (f.unitAs<UGADSR>()->getStage(), UGADSR::Idle);
    EXPECT_GT (f.output()[48 + 95], 0.0f);
    EXPECT_EQ (f.output()[48 + 96], 0.0f);
    EXPECT_FALSE (f.unit()->finished); // reported at the next prepare
    f.run (256, { 256 });
    EXPECT_TRUE (f.unit()->finished);
    EXPECT_EQ (f.allocations(), 0u);
}

// The second gate comes at sample 1000, in the middle of the decay (480 to 5280). A plain gate
// starts a new attack from the present level, legato lets the decay go on, and retrigger starts
// the attack from 0.
TEST (UGADSR, LegatoKeepsTheStageAndRetriggerRestartsFromZero)
{
    struct Case { bool legato; bool retrigger; int stageAfter; bool fromZero; };
    for (const Case c : { Case { false, false, UGADSR::Attack, false }, Case { true, false, UGADSR::Decay, false },
                          Case { false, true, UGADSR::Attack, true } })
    {
        UnitFixture f (kADSR, {}, 48000.0f);
        addAll (f, adsr (0, 10.0f, 100.0f, 0.5f, 10.0f));
        f.events ({ setInt (0, T::SetLegato, c.legato ? 1 : 0), setInt (0, T::SetRetrigger, c.retrigger ? 1 : 0),
                    setInt (0, T::Gate, 1), setInt (1000, T::Gate, 1) });
        // One sample past the second gate, so y[1000] is the first value after it and the stage is
        // the one that gate chose.
        f.run (1001, { 256 });
        EXPECT_EQ (f.unitAs<UGADSR>()->getStage(), c.stageAfter) << c.legato << c.retrigger;
        const auto& y = f.output();
        // At sample 1000 the decay is on its way from about 0.987 to 0.5, so an envelope that goes
        // on from its level is above 0.5, while one that restarted has only just left 0.
        if (c.fromZero)
            EXPECT_LT (y[1000], 0.05f);
        else
            EXPECT_GT (y[1000], 0.5f) << c.legato << c.retrigger;
    }
}

TEST (UGADSR, NegativeAndUndefinedTimesGiveEmptyStages)
{
    // NaN is in the list because every ordered comparison with it is false, so a clamp that
    // handles negative numbers can still let it through.
    for (float t : { -5.0f, -1.0e9f, NAN })
    {
        UnitFixture f (kADSR, {}, 48000.0f);
        addAll (f, adsr (0, t, t, 0.6f, t));
        f.events ({ setInt (0, T::Gate, 1), setInt (300, T::Gate, 0) });
        f.run (600, { 256 });
        const auto& y = f.output();
        EXPECT_EQ (y[0], 0.6f) << t;   // attack and decay take no samples
        EXPECT_EQ (y[299], 0.6f) << t;
        EXPECT_EQ (y[300], 0.0f) << t; // nor does the release
        EXPECT_TRUE (f.flagsAt (599).zero) << t;
    }
}

TEST (UGADSR, UnsetSampleRateUses44100)
{
    // With 44100 Hz in place of the unset rate, 10 ms are 441 samples: the peak is at 440 and the
    // decay is done at 882. At 48000 Hz the level would still be rising from 440 to 441.
    UnitFixture f (kADSR, {}, 0.0f);
    addAll (f, adsr (0, 10.0f, 10.0f, 0.5f, 10.0f));
    f.event (setInt (0, T::Gate, 1));
    f.run (1024, { 256 });
    const auto& y = f.output();
    EXPECT_GT (y[440], y[441]); // the attack is 441 samples long
    EXPECT_EQ (y[441 + 441], 0.5f);
}

TEST (UGFadeIn, OpensLinearlyOver15msByDefault)
{
    UnitFixture f (kFadeIn, { constant (2.0f) }, 48000.0f);
    f.run (200, { 256 });
    EXPECT_TRUE (f.flagsAt (100).zero); // closed until gated
    f.event (setInt (200, T::Gate, 1));
    f.run (1000, { 256 });
    const auto& y = f.output();
    // The default 15 ms are 720 samples at 48000 Hz. The gain steps before it is applied, so the
    // first sample already has 1/720 of the input, and sample 359 of the fade has 360/720, half of
    // 2.0.
    EXPECT_FLOAT_EQ (y[200], 2.0f / 720.0f);
    EXPECT_NEAR (y[200 + 359], 1.0f, 1.0e-4f);
    EXPECT_NEAR (y[200 + 718], 2.0f * 719.0f / 720.0f, 1.0e-3f);
    EXPECT_EQ (y[200 + 721], 2.0f);
    EXPECT_EQ (f.unitAs<UGFadeIn>()->getState(), 2);

    // once open, a later gate opens at once; a new fade time takes effect
    UnitFixture g (kFadeIn, { constant (1.0f) }, 48000.0f);
    // 1 ms makes 48 steps, so the first sample is 1/48 and the one at index 47 is 48/48.
    g.events ({ setFloat (0, T::SetAttack, 1.0f), setInt (0, T::Gate, 1) });
    g.run (100, { 256 });
    EXPECT_FLOAT_EQ (g.output()[0], 1.0f / 48.0f);
    EXPECT_NEAR (g.output()[47], 1.0f, 1.0e-5f);
    EXPECT_EQ (g.output()[60], 1.0f);
    EXPECT_EQ (g.allocations(), 0u);
}

TEST (UGFadeOut, ClosesLinearlyAfterTheGateGoesOff)
{
    UnitFixture f (kFadeOut, { constant (1.0f) }, 48000.0f);
    // The gate at 0 opens the unit long before 1000. From there the gain falls by 1/720 a sample:
    // index 359 of the fade is 1 - 360/720 = 0.5, and index 719 is exactly 0.
    f.events ({ setInt (0, T::Gate, 1), setInt (1000, T::Gate, 0) });
    f.run (2000, { 256 });
    const auto& y = f.output();
    EXPECT_EQ (y[999], 1.0f);
    EXPECT_FLOAT_EQ (y[1000], 1.0f - 1.0f / 720.0f);
    EXPECT_NEAR (y[1000 + 359], 0.5f, 1.0e-4f);
    EXPECT_EQ (y[1000 + 719], 0.0f);
    EXPECT_TRUE (f.flagsAt (1900).zero);
    EXPECT_EQ (f.unitAs<UGFadeOut>()->getState(), 0);

    // a negative time closes at once
    UnitFixture g (kFadeOut, { constant (1.0f) }, 48000.0f);
    g.events ({ setFloat (0, T::SetRelease, -3.0f), setInt (0, T::Gate, 1), setInt (100, T::Gate, 0) });
    g.run (200, { 256 });
    EXPECT_EQ (g.output()[99], 1.0f);
    EXPECT_EQ (g.output()[100], 0.0f);
    EXPECT_EQ (g.allocations(), 0u);
}

TEST (UGFadeOut, GatedOnDuringItsFadeRisesBackFromWhereItIs)
{
    UnitFixture f (kFadeOut, { constant (1.0f) }, 48000.0f);
    // The second gate arrives 360 samples into the fade, with the gain at 0.5. It rises from there
    // at the same rate, so full level takes the other 360 samples and not a whole 720.
    f.events ({ setInt (0, T::Gate, 1), setInt (1000, T::Gate, 0), setInt (1360, T::Gate, 1) });
    f.run (3000, { 256 });
    const auto& y = f.output();
    EXPECT_NEAR (y[1359], 0.5f, 1.0e-4f);
    EXPECT_NEAR (y[1360], 0.5f + 1.0f / 720.0f, 1.0e-4f);
    EXPECT_NEAR (y[1360 + 358], 1.0f - 1.0f / 720.0f, 1.0e-4f);
    EXPECT_EQ (y[1360 + 360], 1.0f);
    EXPECT_EQ (y[2999], 1.0f);
    // No two neighbours may differ by more than one fade step plus rounding. This catches a click
    // at either turn, which the single values above could miss.
    for (int i = 1; i < 3000; ++i)
        ASSERT_LE (std::abs (y[(size_t) i] - y[(size_t) i - 1]), 1.0f / 720.0f + 1.0e-5f) << i;
    EXPECT_EQ (f.unitAs<UGFadeOut>()->getState(), 1);
    EXPECT_EQ (f.allocations(), 0u);
}

//==============================================================================
namespace
{
/** Five voice chains with the polyphonic allocator; each voice's output 10 is mixed to host output 0. */
struct VoiceGraph
{
    AudioStream e;
    // These buffers serve as both input and output of the engine, so each block overwrites the
    // last one and the tests read only the newest 256 samples.
    std::vector<float> left = std::vector<float> (256), right = std::vector<float> (256);
    std::size_t allocations = 0;

    explicit VoiceGraph (int voiceType)
    {
        e.setSampleRate (48000.0f);
        EXPECT_TRUE (e.createVoiceManagerOfType (0));
        EXPECT_TRUE (e.createVoiceChains());
        e.addPrivateBuffer (10);
        EXPECT_EQ (e.createModule (voiceType, kChainAllVoices, 10), 10);
        // A fade needs a signal to shape, unlike the ADSR. A constant 1.0 in every voice makes the
        // output equal to the fade's gain.
        if (voiceType == kFadeOut)
        {
            e.createModule (kStatic, kChainAllVoices, 11);
            e.connect (kChainAllVoices, 11, 0, kChainAllVoices, 10, 0);
            send (T::SetValue, kChainAllVoices, 11, 0, 1.0f);
        }
        e.createModule (kMixer, kChainOutput, 50);
        // Each voice has its own mixer input. With one voice playing, the host output is that
        // voice's envelope.
        for (int v = 0; v < 5; ++v)
            EXPECT_TRUE (e.connect (kChainFirstVoice + v, 10, 0, kChainOutput, 50, v));
        e.setupInputRoutes();
        e.setupOutputRoutes();
        e.setOutputRoute (0, 50);
        e.setOutputRouteActive (0, true);
        e.setActive (true);
    }

    // The event is dispatched between blocks and carries no sample offset here, so a gate acts
    // from sample 0 of the next block. Arguments an event type has no use for keep their defaults.
    void send (int type, int chain, int module, int intValue, float floatValue = 0.0f, int key = 0)
    {
        EngineEvent ev;
        ev.type = type;
        ev.chainId = chain;
        ev.moduleId = module;
        ev.intValue = intValue;
        ev.floatValue = floatValue;
        ev.voiceKey = key;
        ev.voiceTo = 5;
        e.dispatchEvent (ev);
    }

    void voiceOn (int key) { send (T::VoiceOn, 0, 0, key, 0.0f, key); }
    // The gate finds its voice by key and not by chain number, so the key must be one that was
    // given to voiceOn before.
    void gate (int key, bool on) { send (T::Gate, kChainVoiceKey, 10, on ? 1 : 0, 0.0f, key); }

    void block()
    {
        const float* ins[2] = { left.data(), right.data() };
        float* outs[2] = { left.data(), right.data() };
        // The scope covers the process call alone, so allocations made while the graph is built
        // are not counted.
        AllocationScope scope;
        e.process (ins, outs, 256, false);
        allocations += scope.count();
    }

    // In these tests 0 is a free slot, 1 a playing voice and 2 a released one.
    int slotState (int slot) const { return e.getVoiceManager()->getSlot (slot)->state; }
};
} // namespace

TEST (EnvelopeVoices, ADSRFreesItsVoiceWhenTheReleaseEnds)
{
    VoiceGraph g (kADSR);
    g.send (T::SetEndsVoice, kChainAllVoices, 10, 1);
    g.send (T::SetAttack, kChainAllVoices, 10, 0, 1.0f);
    g.send (T::SetDecay, kChainAllVoices, 10, 0, 1.0f);
    g.send (T::SetSustain, kChainAllVoices, 10, 0, 0.5f);
    g.send (T::SetRelease, kChainAllVoices, 10, 0, 3.0f); // 144 samples

    g.voiceOn (60);
    g.gate (60, true);
    ASSERT_TRUE (g.e.getChain (5)->isOn());
    // Attack and decay are over after 96 samples, so the last of these blocks holds a steady 0.5.
    for (int i = 0; i < 4; ++i)
        g.block();
    EXPECT_EQ (g.left[100], 0.5f);
    EXPECT_EQ (g.slotState (0), 1);

    g.gate (60, false);
    g.block(); // enters release (voice marked released) and reaches 0 inside the block
    EXPECT_EQ (g.slotState (0), 2);
    EXPECT_TRUE (g.e.getChain (5)->isOn());
    EXPECT_LT (g.left[10], 0.5f);
    EXPECT_EQ (g.left[200], 0.0f);

    g.block(); // reports finished: the voice is freed and its chain switched off
    EXPECT_EQ (g.slotState (0), 0);
    EXPECT_FALSE (g.e.getChain (5)->isOn());
    EXPECT_EQ (g.e.getVoiceStats() & 0xffff, 0);
    EXPECT_EQ (g.left[0], 0.0f);
    EXPECT_EQ (g.allocations, 0u);

    // the freed voice can be taken again and plays from the start
    g.voiceOn (61);
    g.gate (61, true);
    g.block();
    EXPECT_TRUE (g.e.getChain (5)->isOn());
    // The new attack and decay also end by sample 96, so sample 255 is at the 0.5 sustain again if
    // the voice really restarted.
    EXPECT_GT (g.left[255], 0.4f);
}

TEST (EnvelopeVoices, WithoutEndOfVoiceTheVoiceStaysOn)
{
    VoiceGraph g (kADSR);
    g.send (T::SetRelease, kChainAllVoices, 10, 0, 1.0f);
    g.send (T::SetSustain, kChainAllVoices, 10, 0, 0.5f);
    g.voiceOn (60);
    g.gate (60, true);
    g.block();
    g.gate (60, false);
    // The release lasts 48 samples and ends in the first of these blocks; the other two give an
    // end of voice time to be reported. The slot stays at 1, so without SetEndsVoice the voice is
    // not even marked as released.
    for (int i = 0; i < 3; ++i)
        g.block();
    EXPECT_EQ (g.slotState (0), 1);
    EXPECT_TRUE (g.e.getChain (5)->isOn());
}

TEST (EnvelopeVoices, FadeOutFreesItsVoiceAfterTheFade)
{
    VoiceGraph g (kFadeOut);
    g.send (T::SetEndsVoice, kChainAllVoices, 10, 1);
    g.voiceOn (64);
    g.gate (64, true);
    g.block();
    EXPECT_EQ (g.left[100], 1.0f);
    EXPECT_EQ (g.slotState (0), 1);

    g.gate (64, false);
    g.block();
    EXPECT_EQ (g.slotState (0), 2);
    EXPECT_NEAR (g.left[0], 1.0f - 1.0f / 720.0f, 1.0e-6f);
    // With the block before, this makes 768 samples, so the 720 sample fade ends in the third
    // block. The voice is still held there, and the block after it frees the voice.
    for (int i = 0; i < 2; ++i)
        g.block(); // 720 samples of fade
    EXPECT_TRUE (g.e.getChain (5)->isOn());
    g.block();
    EXPECT_EQ (g.slotState (0), 0);
    EXPECT_FALSE (g.e.getChain (5)->isOn());
    EXPECT_EQ (g.allocations, 0u);
}
