// "DiatonicTune" values next to each of its fifteen items, as hosts and automation lanes write
// them (a hair under or over the item, seven digits, the knob's detents): through the parameter
// model and the processor into a running voice, the voice's interval table is exactly the item's,
// nothing is added to the transposition it plays, and the value text names the same plain
// interval.

#include <gtest/gtest.h>

#include "engine/module/mox_module.h"
#include "processor/dsp/NoteRatio.h"
#include "processor_describer.h"
#include "processor_graph_harness.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using VP = VoiceParameter::Offset;
namespace PI = ParameterIndex;

constexpr float kRate = 44100.0f;
constexpr int kVoiceChain = 5; // voice 1
constexpr int kNoteRatioModule = 40;
constexpr int kIntervalSumModule = 41; // the interval plus the fine offset in cents

const char* const kItemNames[] = { "-Octave", "-Seventh", "-Sixth", "-Fifth", "-Fourth", "-Third", "-Second",
                                   "Unison",  "+Second",  "+Third", "+Fourth", "+Fifth",  "+Sixth", "+Seventh",
                                   "+Octave" };

/** Cents of item k (0 an octave down, 7 unison, 14 an octave up) from the key note of a scale
    with these seven steps in semitones. */
float itemCents (const int steps[7], int k)
{
    int semitones = 0;
    if (k > 7)
        for (int d = 0; d < k - 7; ++d)
            semitones += steps[d];
    for (int d = 0; d < 7 - k; ++d)
        semitones -= steps[6 - d];
    return 100.0f * (float) semitones;
}

/** The value an output of a module carries at the end of the last rendered sub-block. */
float lastOutput (const Module& m, int lastLength)
{
    const auto& o = m.outputs[0];
    if (o.zero)
        return 0.0f;
    return o.isStatic ? o.buffer[0] : o.buffer[lastLength - 1];
}

std::vector<float> sawtooth (float hz, int n)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = 0.3f * (2.0f * (float) std::fmod ((double) i * hz / kRate, 1.0) - 1.0f);
    return s;
}
} // namespace

TEST (ProcessorDiatonicItems, ValuesNextToEveryItemPlayTheItemExactly)
{
    constexpr int kBlock = 64;
    EffectHarness h (kRate, 2, 2, kBlock);
    ASSERT_TRUE (h.ok);
    ProcessorDescriber describer (h.process);
    h.params.setValueDescriber (&describer);
    h.setItem (PI::TrackKey, 0, 12); // C
    h.setItem (voiceParameterIndex (1, VP::ShiftMode), 2, 3); // Diatonic
    const int tune = voiceParameterIndex (1, VP::DiatonicTune);

    const auto note = sawtooth (261.63f, (int) kRate); // C4: every interval counts from the key note
    int at = 0;
    auto play = [&] (int n)
    {
        h.render (note.data() + at, note.data() + at, nullptr, nullptr, n);
        at = (at + n) % ((int) note.size() - n);
    };
    play (kBlock * 64); // the tracker has found the note

    auto* ratio = dynamic_cast<NoteRatio*> (h.engine->getModule (kVoiceChain, kNoteRatioModule));
    const Module* sum = h.engine->getModule (kVoiceChain, kIntervalSumModule);
    ASSERT_NE (ratio, nullptr);
    ASSERT_NE (sum, nullptr);

    const struct
    {
        const char* scale;
        int item;
        int steps[7];
    } scales[] = { { "Major", 0, { 2, 2, 1, 2, 2, 2, 1 } }, { "Dorian", 1, { 2, 1, 2, 2, 2, 1, 2 } } };

    for (const auto& s : scales)
    {
        h.setItem (PI::TrackScale, s.item, 10);
        for (int k = 0; k <= 14; ++k)
        {
            const double exact = k / 14.0;
            // The knob's detents, as the editor sets them.
            const double detent = k <= 7 ? k * 100.0 / 1401.0 : 1.0 - (14 - k) * 100.0 / 1401.0;
            std::vector<float> values = { (float) exact, std::nextafter ((float) exact, 0.0f),
                                          std::nextafter ((float) exact, 1.0f), (float) detent,
                                          (float) (std::floor (exact * 1.0e7) / 1.0e7), // seven digits, under
                                          (float) (std::ceil (exact * 1.0e7) / 1.0e7),  // seven digits, over
                                          (float) (exact - 2.0e-5), (float) (exact + 2.0e-5) };
            for (float v : values)
            {
                if (v < 0.0f || v > 1.0f)
                    continue;
                const std::string what = std::string (s.scale) + " item " + std::to_string (k) + " at "
                                         + std::to_string (v);
                // a change under a millionth is ignored: go away from the item first
                h.set (tune, k < 7 ? 0.96f : 0.04f);
                play (kBlock * 4);
                h.set (tune, v);
                play (kBlock * 8);

                // the interval from the key note, and nothing added to what the voice holds
                EXPECT_EQ (ratio->getTableEntry (0), itemCents (s.steps, k)) << what;
                EXPECT_EQ (lastOutput (*sum, kBlock), ratio->getHeld()) << what << ": a fine offset";
                EXPECT_EQ (h.params.getValueTextFor (tune, v), juce::String (kItemNames[k])) << what;
            }
        }
    }
}
