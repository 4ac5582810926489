// The factory programs' output level: a drum loop and a sung tone, each peaking at -3 dBFS,
// through every factory program loaded as a user loads it, never peak above -1 dBFS.
// TARVO2_FACTORY_REPORT=1 prints each program's peaks.

#include "core/PluginCore.h"
#include "tools/factorygen/FactorySource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Feeds two synthesised signals through a freshly made PluginCore for each program and checks the
// loudest output sample against a fixed ceiling. drumLoop and sungTone each build four seconds of
// stereo and end in normalise, so both go in at the same peak. The test parses the program source,
// loads each program by its number and hands core and signal to peakThrough. Limits are compared
// as linear sample values; dbOf only serves the messages and the report.
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr float kInputPeak = 0.70794578f; // -3 dBFS
constexpr float kMostOutput = 0.89125094f; // -1 dBFS

struct Stereo
{
    std::vector<float> left, right;
};

// One gain, taken from the loudest sample of either channel, goes to both, so the stereo balance
// survives. At least one sample must be non-zero, because the gain divides by that peak.
void normalise (Stereo& s, float peak)
{
    float most = 0.0f;
    for (auto* ch : { &s.left, &s.right })
        for (float v : *ch)
            most = std::max (most, std::abs (v));
    for (auto* ch : { &s.left, &s.right })
        for (auto& v : *ch)
            v *= peak / most;
}

/** Two bars of a rock beat at 120 BPM: kick on 1 and 3 (and the "and" of 3), snare on 2 and
    4, closed hi-hats on every eighth; kick and snare in the middle, the hats to the right. */
Stereo drumLoop()
{
    const int beat = (int) (0.5 * kRate);
    const int length = 8 * beat;
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    // Snares and hats draw from this one generator in call order, so moving or adding a call
    // changes the noise of the hits after it. The fixed seed keeps the loop repeatable.
    std::mt19937 random (31);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    const auto addKick = [&] (int at)
    {
        double phase = 0.0;
        for (int i = 0; i < (int) (0.35 * kRate) && at + i < length; ++i)
        {
            const double t = i / kRate;
            // The phase is summed in cycles because the pitch falls while the drum rings, from 135
            // Hz at the hit towards 45 Hz; the momentary frequency times t would give another
            // sweep.
            phase += (45.0 + 90.0 * std::exp (-t / 0.03)) / kRate;
            const float v = (float) (std::sin (2.0 * M_PI * phase) * std::exp (-t / 0.12));
            s.left[(size_t) (at + i)] += v;
            s.right[(size_t) (at + i)] += v;
        }
    };
    const auto addSnare = [&] (int at)
    {
        for (int i = 0; i < (int) (0.25 * kRate) && at + i < length; ++i)
        {
            const double t = i / kRate;
            const float v = (float) (0.6 * noise (random) * std::exp (-t / 0.06)
                                     + 0.5 * std::sin (2.0 * M_PI * 185.0 * t) * std::exp (-t / 0.04));
            s.left[(size_t) (at + i)] += v;
            s.right[(size_t) (at + i)] += v;
        }
    };
    const auto addHat = [&] (int at)
    {
        float previous = 0.0f;
        for (int i = 0; i < (int) (0.06 * kRate) && at + i < length; ++i)
        {
            const float n = noise (random);
            const float v = (float) (0.25 * (n - previous) * std::exp (-(i / kRate) / 0.015)); // bright
            previous = n;
            s.left[(size_t) (at + i)] += 0.6f * v;
            s.right[(size_t) (at + i)] += v;
        }
    };
    for (int bar = 0; bar < 2; ++bar)
    {
        const int start = bar * 4 * beat;
        addKick (start);
        addKick (start + 2 * beat);
        addKick (start + 2 * beat + beat / 2);
        addSnare (start + beat);
        addSnare (start + 3 * beat);
        // Eighths lie 11025 samples apart. The last hat starts at 165375 and rings for about 2646
        // samples, so it ends inside the loop's 176400.
        for (int e = 0; e < 8; ++e)
            addHat (start + e * beat / 2);
    }
    normalise (s, kInputPeak);
    return s;
}

/** A sung vowel: four held notes of a second each (A3, C4, E4, A4) with vibrato, each a sum
    of harmonics shaped by two formants, rising in and dying out. In the middle. */
Stereo sungTone()
{
    static const double notes[] = { 57.0, 60.0, 64.0, 69.0 };
    const int noteLength = (int) kRate;
    const int length = 4 * noteLength;
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const int k = i / noteLength, inNote = i % noteLength;
        const double t = i / kRate;
        const double depth = std::min (1.0, inNote / (0.3 * kRate));
        // Notes are MIDI numbers with 69 at 440 Hz, so 57 gives 220 Hz. The vibrato sways up to
        // 0.3 semitone either way.
        const double hz = 440.0 * std::pow (2.0, (notes[k] + 0.3 * depth * std::sin (2.0 * M_PI * 5.5 * t) - 69.0) / 12.0);
        phase += hz / kRate;
        // Dropping whole cycles makes no click: harmonic h loses h full turns, which leaves its
        // sine unchanged.
        phase -= std::floor (phase);
        double v = 0.0;
        // The 8 kHz limit keeps the harmonics below half the sample rate, so none folds back. A
        // steady 220 Hz gets 36 of them, the last at 7920 Hz.
        for (int h = 1; h * hz < 8000.0; ++h)
        {
            const double f = h * hz;
            const double formants = 1.0 / (1.0 + std::pow ((f - 700.0) / 150.0, 2.0))
                                    + 0.5 / (1.0 + std::pow ((f - 1200.0) / 200.0, 2.0)) + 0.02;
            v += formants / h * std::sin (2.0 * M_PI * h * phase);
        }
        // The smallest term wins: a 2205-sample rise, full level, then an equal fall, so the pitch
        // jumps between notes happen near silence.
        const double envelope = std::min ({ 1.0, inNote / (0.05 * kRate), (noteLength - inNote) / (0.05 * kRate) });
        s.left[(size_t) i] = s.right[(size_t) i] = (float) (v * envelope);
    }
    normalise (s, kInputPeak);
    return s;
}

/** The signal, played twice over, then two seconds of silence, through the core; the
    loudest output sample. */
float peakThrough (PluginCore& core, const Stereo& in)
{
    // The second pass follows without a gap, so it meets the echoes of the first. With the silence
    // that makes 441000 samples, run as 862 whole blocks.
    const int played = 2 * (int) in.left.size();
    const int total = played + (int) (2.0 * kRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int done = 0; done < total; done += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const int k = done + i;
            const size_t at = (size_t) k % in.left.size();
            buffer.setSample (0, i, k < played ? in.left[at] : 0.0f);
            buffer.setSample (1, i, k < played ? in.right[at] : 0.0f);
        }
        // The core writes its output over the input in the same buffer, so the input is filled in
        // anew for each block.
        core.processBlock (buffer, midi);
        for (int i = 0; i < kBlock; ++i)
            peak = std::max ({ peak, std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)) });
    }
    return peak;
}

double dbOf (float v) { return 20.0 * std::log10 (std::max (v, 1.0e-12f)); }
} // namespace

TEST (FactoryLevels, NoProgramPeaksAboveMinusOneDbfsForADrumLoopOrASungTone)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto programs = FactorySource::parse (juce::File (TARVO2_SOURCE_DIR)
                                                    .getChildFile ("resources/factory/programs.txt")
                                                    .loadFileAsString());
    ASSERT_TRUE (programs.ok());
    // Adding or removing a program means changing this count; it also stops a short list from
    // passing the loop below unnoticed.
    ASSERT_EQ (programs.ofKind ("program").size(), 72u);
    const bool report = std::getenv ("TARVO2_FACTORY_REPORT") != nullptr;
    const Stereo signals[] = { drumLoop(), sungTone() };
    const char* signalNames[] = { "drum loop", "sung tone" };

    for (const auto* p : programs.ofKind ("program"))
    {
        double peaks[2] {};
        for (int s = 0; s < 2; ++s)
        {
            // A new core for each signal keeps the drum loop's echoes out of the sung tone's peak.
            auto core = std::make_unique<PluginCore>();
            core->setBusesLayout (core->getBusesLayout());
            core->prepareToPlay (kRate, kBlock);
            ASSERT_TRUE (core->loadPreset ("[Fact]/" + juce::String (p->number), false)) << p->number;
            const float peak = peakThrough (*core, signals[s]);
            peaks[s] = dbOf (peak);
            EXPECT_LE (peak, kMostOutput) << "program " << p->number << " \"" << p->name << "\" peaks at "
                                          << peaks[s] << " dBFS for the " << signalNames[s];
        }
        if (report)
            std::printf ("program %2d %-28s drum loop %6.2f dBFS  sung tone %6.2f dBFS\n", p->number,
                         p->name.toRawUTF8(), peaks[0], peaks[1]);
    }
}
