// The factory bank and partsets: the built resources match their source and the README, the
// bank has what a user expects of it, and every program and partset, loaded through the core
// as a user loads it, plays a sung phrase with drum hits cleanly and dies away afterwards.

#include "core/FactoryData.h"
#include "core/PluginCore.h"
#include "core/PresetXml.h"
#include "presets/PartsetRegistry.h"
#include "processor/ParameterTable.h"
#include "tools/factorygen/FactorySource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Checks the factory sounds at three levels: the source texts and the files generated from them,
// the values that reach the core on loading, and the audio that comes out. The sound tests make a
// core with makeCore, load a program and perhaps a partset, then call render, whose result
// expectPlaysCleanly judges through measure. render and changeDb both read the one signal held by
// phrase, so output and input can be compared sample by sample. Two later tests use renderSine and
// toneDb instead, to look for single pitches.
const juce::File sourceRoot (TARVO2_SOURCE_DIR);

// A file that can't be read comes back as an empty string, so a wrong path shows up as a failed
// parse or comparison rather than as an error here.
juce::String readSource (const char* relativePath)
{
    return sourceRoot.getChildFile (relativePath).loadFileAsString();
}

FactorySource::Parsed programSource() { return FactorySource::parse (readSource ("resources/factory/programs.txt")); }
FactorySource::Parsed partsetSource() { return FactorySource::parse (readSource ("resources/factory/partsets.txt")); }

juce::String builtIn (const char* name)
{
    juce::MemoryBlock block;
    FactoryData::loadFactoryResource (name, "xml", block);
    return block.toString();
}

//==============================================================================
// The test signal: 44.1 kHz stereo at 120 BPM, peak -12 dBFS. A sung-like sawtooth line, one
// note a beat with vibrato and soft edges, over drum-like noise bursts on every beat.

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kPhraseSamples = (int) (4.0 * kRate);
constexpr int kTailSamples = (int) (8.0 * kRate);
constexpr float kPeak = 0.25118864f; // -12 dBFS

struct Stereo
{
    std::vector<float> left, right;
};

// Voice and noise are mixed first and scaled at the end, so the 0.6 and 0.9 below set only their
// balance, and the peak is kPeak whatever they are.
Stereo makePhrase()
{
    static const int notes[] = { 60, 64, 67, 69, 67, 64, 62, 60 }; // C major line, one a beat
    const int beat = (int) (0.5 * kRate);
    Stereo s;
    s.left.assign ((size_t) kPhraseSamples, 0.0f);
    s.right.assign ((size_t) kPhraseSamples, 0.0f);

    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double phase = 0.0;

    for (int i = 0; i < kPhraseSamples; ++i)
    {
        // A beat is 22050 samples, so the phrase holds exactly eight, one for each entry of notes.
        // Sample 50000 is in beat 2, 5900 samples in.
        const int b = i / beat, inBeat = i % beat;
        const double t = i / kRate;
        const double vibrato = 0.25 * std::sin (2.0 * M_PI * 5.5 * t) * std::min (1.0, inBeat / (0.2 * kRate));
        // The vibrato is added in semitones before the conversion to Hz, so it is equally wide on
        // each note: at most a quarter semitone either way, reached 0.2 s into the beat.
        const double hz = 440.0 * std::pow (2.0, (notes[b % 8] + vibrato - 69.0) / 12.0);
        phase += hz / kRate;
        // Keeping the phase within one cycle is what makes the sawtooth: the line below maps 0 to
        // 1 onto -1 to 1, and the wrap is its falling edge.
        phase -= std::floor (phase);
        const double saw = 2.0 * phase - 1.0;
        const double attack = std::min (1.0, inBeat / (0.03 * kRate));
        // The voice fades to almost nothing over the last 2205 samples of a beat and rises again
        // over 1323, so the pitch changes while it is quiet.
        const double release = std::min (1.0, (beat - inBeat) / (0.05 * kRate));
        const double voice = 0.6 * saw * attack * release;

        // A kick-like burst on beats 1 and 3, a snare-like one on 2 and 4, leaning left and right.
        const double decay = (b % 2 == 0 ? 0.06 : 0.12) * kRate;
        const double hit = 0.9 * noise (random) * std::exp (-inBeat / decay);
        // The two gains add up to 1.8 on each beat: even beats get 0.8 left and 1.0 right, odd
        // beats the reverse. Left and right therefore differ, which a purely mono signal would not
        // test.
        const double lean = b % 2 == 0 ? 0.8 : 1.0;

        s.left[(size_t) i] = (float) (voice + hit * lean);
        s.right[(size_t) i] = (float) (voice + hit * (1.8 - lean));
    }

    // Both channels share one peak and one gain, so the lean of the drum hits is kept.
    float peak = 0.0f;
    for (auto* ch : { &s.left, &s.right })
        for (float v : *ch)
            peak = std::max (peak, std::abs (v));
    for (auto* ch : { &s.left, &s.right })
        for (auto& v : *ch)
            v *= kPeak / peak;
    return s;
}

// Built on the first call and kept for the rest of the run, so the many renderings don't
// synthesise it again and the reference stays valid.
const Stereo& phrase()
{
    static const Stereo s = makePhrase();
    return s;
}

//==============================================================================
struct Rendered
{
    Stereo out;
    bool finite = true;
    float peak = 0.0f;
};

/** The phrase, then silence, through the core in host blocks. */
Rendered render (PluginCore& core)
{
    const auto& in = phrase();
    // 529200 samples don't divide into blocks of 512: the last of 1034 blocks carries 304 samples
    // of the signal, and n below is that remainder.
    const int total = kPhraseSamples + kTailSamples;
    Rendered r;
    r.out.left.assign ((size_t) total, 0.0f);
    r.out.right.assign ((size_t) total, 0.0f);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += kBlock)
    {
        const int n = std::min (kBlock, total - done);
        for (int i = 0; i < n; ++i)
        {
            const int k = done + i;
            buffer.setSample (0, i, k < kPhraseSamples ? in.left[(size_t) k] : 0.0f);
            buffer.setSample (1, i, k < kPhraseSamples ? in.right[(size_t) k] : 0.0f);
        }
        // The buffer still holds the previous block's output, so the unused end of the last block
        // has to be cleared or that output would go back in as input.
        for (int i = n; i < kBlock; ++i)
            buffer.setSample (0, i, 0.0f), buffer.setSample (1, i, 0.0f);
        core.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            const float l = buffer.getSample (0, i), rr = buffer.getSample (1, i);
            // Non-finite samples need their own flag: comparing with NaN is false, so std::max
            // passes over one and the peak alone would not show it. Once false, the flag stays
            // false.
            r.finite = r.finite && std::isfinite (l) && std::isfinite (rr);
            r.peak = std::max ({ r.peak, std::abs (l), std::abs (rr) });
            r.out.left[(size_t) (done + i)] = l;
            r.out.right[(size_t) (done + i)] = rr;
        }
    }
    return r;
}

// Mean power over both channels, in dB; the range must lie inside the signal. A steady 0.1 on both
// sides has a mean square of 0.01 and gives -20 dB. The floor of 1e-24 turns pure silence into
// -240 dB instead of minus infinity.
double rmsDb (const Stereo& s, int start, int length)
{
    double acc = 0.0;
    for (int i = start; i < start + length; ++i)
        acc += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
    return 10.0 * std::log10 (std::max (acc / (2.0 * length), 1.0e-24));
}

/** The level of what the effect adds or changes against the plain input, over the phrase. */
double changeDb (const Stereo& out)
{
    const auto& in = phrase();
    double acc = 0.0;
    for (int i = 0; i < kPhraseSamples; ++i)
    {
        // The dry signal cancels only where the output carries it at the same level and the same
        // sample position. An untouched copy gives the floor of -240 dB, while a copy at half
        // level leaves half the input, 6 dB below the input's own level.
        const double l = out.left[(size_t) i] - in.left[(size_t) i], r = out.right[(size_t) i] - in.right[(size_t) i];
        acc += l * l + r * r;
    }
    return 10.0 * std::log10 (std::max (acc / (2.0 * kPhraseSamples), 1.0e-24));
}

// All levels are RMS in dB. The tail fields cover one second each, counted from the moment the
// input stops, so they can be compared directly.
struct SoundCheck
{
    double phraseDb, changedDb, firstTailDb, lastTailDb, loudestLaterTailDb;
};

// The tail is cut into eight one-second windows. The first and the last are measured on their own;
// windows 1 to 7, the last included, give the loudest later one.
SoundCheck measure (const Rendered& r)
{
    const int second = (int) kRate;
    SoundCheck c {};
    c.phraseDb = rmsDb (r.out, 0, kPhraseSamples);
    c.changedDb = changeDb (r.out);
    c.firstTailDb = rmsDb (r.out, kPhraseSamples, second);
    c.lastTailDb = rmsDb (r.out, kPhraseSamples + kTailSamples - second, second);
    // Starts at the floor of rmsDb, so the first window measured replaces it or equals it.
    c.loudestLaterTailDb = -240.0;
    for (int s = 1; s < kTailSamples / second; ++s)
        c.loudestLaterTailDb = std::max (c.loudestLaterTailDb, rmsDb (r.out, kPhraseSamples + s * second, second));
    return c;
}

/** Checks one rendering; what identifies it goes into the failure messages. */
void expectPlaysCleanly (const Rendered& r, const juce::String& what)
{
    const auto c = measure (r);
    // Setting the variable to anything turns the report on, even an empty value or 0, since only
    // its presence is looked at.
    if (std::getenv ("TARVO2_FACTORY_REPORT") != nullptr)
        std::printf ("%-44s peak %6.1f dBFS  phrase %6.1f  change %6.1f  tail %6.1f -> %6.1f dB\n", what.toRawUTF8(),
                     20.0 * std::log10 (std::max (r.peak, 1.0e-12f)), c.phraseDb, c.changedDb, c.firstTailDb,
                     c.lastTailDb);

    // EXPECT rather than ASSERT, so one bad rendering reports each limit it breaks and the loops
    // in the callers go on to the next entry.
    EXPECT_TRUE (r.finite) << what;
    EXPECT_LT (r.peak, 1.0f) << what << ": peak at or above 0 dBFS";
    EXPECT_GT (c.phraseDb, -40.0) << what << ": silent";
    EXPECT_GT (c.changedDb, -50.0) << what << ": sounds like the plain input";
    // Echoes die away: after eight seconds they are gone, or at least 20 dB down on the first
    // second after the input stopped, and no later second is louder than that first one.
    EXPECT_TRUE (c.lastTailDb < -70.0 || c.lastTailDb < c.firstTailDb - 20.0)
        << what << ": tail " << c.firstTailDb << " dB -> " << c.lastTailDb << " dB";
    // The 1 dB allows for an even tail that wavers: with a first second at -40 dB, a later one at
    // -39.5 passes and one at -38.5 fails.
    EXPECT_LE (c.loudestLaterTailDb, c.firstTailDb + 1.0) << what << ": the tail grows";
}

/** A core in stereo at 44.1 kHz, 120 BPM (no play head). */
std::unique_ptr<PluginCore> makeCore()
{
    auto core = std::make_unique<PluginCore>();
    core->setBusesLayout (core->getBusesLayout()); // stereo in, stereo out
    // The rate and block size must be those the render functions use, as they compute times from
    // kRate and send blocks of kBlock samples.
    core->prepareToPlay (kRate, kBlock);
    return core;
}

// Whatever is neither grain nor tracking falls through to 3, which the tests use for voice. A
// further kind needs its own case here and in baseProgramOf.
int partsetIdOf (const juce::String& kind) { return kind == "grain" ? 0 : kind == "tracking" ? 1 : 3; }

/** The program a partset of the kind is played over: one that uses what the kind changes. */
int baseProgramOf (const juce::String& kind) { return kind == "grain" ? 39 : kind == "tracking" ? 31 : 1; }

} // namespace

//==============================================================================
TEST (FactoryPrograms, SourcesParseAndTheCheckedInFilesAreUpToDate)
{
    const auto programs = programSource();
    const auto partsets = partsetSource();
    ASSERT_TRUE (programs.ok()) << programs.errors.joinIntoString ("\n");
    ASSERT_TRUE (partsets.ok()) << partsets.errors.joinIntoString ("\n");

    for (const auto& [name, text] : FactorySource::buildResources (programs, partsets))
    {
        EXPECT_EQ (sourceRoot.getChildFile ("resources/" + name).loadFileAsString(), text)
            << name << " is out of date: run tarvo2_factorygen";
        // The resource built into the program is the checked-in file.
        EXPECT_EQ (builtIn (name.upToFirstOccurrenceOf (".", false, false).toRawUTF8()), text) << name;
    }

    // Writing the generated section into the README must change nothing. Comparing whole texts
    // this way needs no code here to find where the section begins and ends.
    const auto readme = readSource ("README.md");
    EXPECT_EQ (FactorySource::replaceReadmeSection (readme, FactorySource::buildReadmeSection (programs)), readme)
        << "README.md's program list is out of date: run tarvo2_factorygen";
}

// Guards the exact text form of the four resource files, not only their values, because the check
// above compares them character by character.
TEST (FactoryPrograms, TextFormIsOneLineWithoutDeclarationAndNinePlaceNumbers)
{
    for (const char* name : { "default", "grain", "voice", "tracking" })
    {
        const auto text = readSource ((juce::String ("resources/") + name + ".xml").toRawUTF8());
        EXPECT_FALSE (text.containsChar ('\n')) << name;
        EXPECT_FALSE (text.startsWith ("<?xml")) << name;
        auto root = PresetXml::parse (text);
        ASSERT_NE (root, nullptr) << name;
        EXPECT_EQ (root->getTagName(), juce::String (name) == "default" ? "Bank" : "Partsets");

        for (auto* child : root->getChildIterator())
        {
            EXPECT_EQ (child->getStringAttribute ("Application"), "Tarvo2");
            EXPECT_EQ (child->getIntAttribute ("Version"), 2);
            auto* parameters = PresetXml::findChild (*child, "Parameters");
            ASSERT_NE (parameters, nullptr);
            for (int a = 0; a < parameters->getNumAttributes(); ++a)
            {
                const auto value = parameters->getAttributeValue (a);
                // The text goes to double, is narrowed to float and is formatted again, and must
                // come back unchanged. A value written with other digits than formatNumber gives
                // fails, even if it reads as the same float.
                const double v = value.getDoubleValue();
                EXPECT_TRUE (v >= 0.0 && v <= 1.0) << name << " " << parameters->getAttributeName (a);
                EXPECT_EQ (PresetXml::formatNumber ((double) (float) v), value) << parameters->getAttributeName (a);
            }
        }
    }
}

TEST (FactoryPrograms, BankCoversEveryCategoryAndStartsWithStereoPitchEcho)
{
    const auto programs = programSource();
    const auto list = programs.ofKind ("program");
    // Comes before the list is indexed: entry 38 is program 39, as numbers start at 1, and a
    // shorter list would be read past its end.
    ASSERT_GE (list.size(), 64u);
    EXPECT_EQ (list[38]->number, 39);
    EXPECT_EQ (list[38]->name, "Stereo Pitch Echo");

    for (const auto& category : FactorySource::categories())
    {
        int tagged = 0;
        // A program with several tags counts once in each of its categories, so the counts may add
        // up to more than the number of programs.
        for (const auto* p : list)
            tagged += p->tags.contains (category) ? 1 : 0;
        EXPECT_GE (tagged, 5) << category;
    }

    const auto partsets = partsetSource();
    EXPECT_GE (partsets.ofKind ("grain").size(), 8u);
    EXPECT_GE (partsets.ofKind ("tracking").size(), 8u);
    EXPECT_GE (partsets.ofKind ("voice").size(), 16u);
}

// Each case holds one mistake and a piece of the message it must cause, so rewording a message in
// the parser means changing it here too. The errors are joined before the search, so further
// messages don't fail a case.
TEST (FactoryPrograms, SourceErrorsAreReportedWithTheirLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        { "program 1: A\nauthor: x\ntags: Echo\nnotes: Fine.\n  Feedback1 = 120 %\n", "line 5" },
        { "program 1: A\nauthor: x\ntags: Echo\nnotes: Fine.\n  ShiftMode1 = Sideways\n", "not an item" },
        { "program 1: A\nauthor: x\ntags: Echo\nnotes: Fine.\n  DelayTime1 = 20 st\n", "unit" },
        { "program 1: A\nauthor: x\ntags: Echo\nnotes: Fine.\n  Nonsense1 = 1\n", "names no parameter" },
        { "program 1: A\nauthor: x\ntags: Bells\nnotes: Fine.\n", "not a category" },
        { "program 1: A\nauthor: x\ntags: Echo\nnotes: Two. Sentences.\n", "one sentence" },
        { "program 2: A\nauthor: x\ntags: Echo\nnotes: Fine.\n", "should be number 1" },
        { "grain 1: G\n  Size = 5 ms\n", "outside" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = FactorySource::parse (c.text);
        EXPECT_TRUE (parsed.errors.joinIntoString ("\n").contains (c.error)) << c.text << "\n-> "
                                                                              << parsed.errors.joinIntoString ("\n");
    }

    // The counterpart to the cases above: one entry with several notations that must parse without
    // error. Its notes also show that the point in 1.5 doesn't count as the end of a sentence.
    const auto good = FactorySource::parse ("program 1: A\nauthor: x\ntags: Echo Pitch\nnotes: Fine, 1.5 beats.\n"
                                            "  Tune2 = -700 cents\n  Pan2 = L 35%\n  SyncTime2 = 1/8.\n"
                                            "  DiatonicTune2 = +Fifth\n  DryVolume = Off\n  FilterType2 = HP\n");
    ASSERT_TRUE (good.ok()) << good.errors.joinIntoString ("\n");
    const auto& v = good.entries[0].values;
    // Values are stored normalised from 0 to 1. -700 cents in a range of -1200 to 1200 is 500 of
    // 2400, or 5/24; L 35% below is -35 in -100 to 100, so 65 of 200.
    EXPECT_FLOAT_EQ (v.at (voiceParameterIndex (2, VoiceParameter::Tune)), 5.0f / 24.0f);
    EXPECT_FLOAT_EQ (v.at (voiceParameterIndex (2, VoiceParameter::Pan)), 65.0f / 200.0f);
    // The trailing dot in 1/8. makes it a dotted eighth, 0.75 of a quarter-note beat, and the
    // expected value is that over 8.
    EXPECT_FLOAT_EQ (v.at (voiceParameterIndex (2, VoiceParameter::SyncTime)), 0.75f / 8.0f);
    EXPECT_FLOAT_EQ (v.at (voiceParameterIndex (2, VoiceParameter::DiatonicTune)), 1100.0f / 1400.0f);
    EXPECT_FLOAT_EQ (v.at (ParameterIndex::DryVolume), 0.0f);
    // A choice is stored as the middle of its slot, not its edge: 3.5 of 4 is the centre of the
    // last quarter, so a small rounding error can't tip it into a neighbour.
    EXPECT_FLOAT_EQ (v.at (voiceParameterIndex (2, VoiceParameter::FilterType)), 3.5f / 4.0f);
}

//==============================================================================
TEST (FactoryPrograms, StartUpProgramIsProgram39)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto core = makeCore();
    ASSERT_TRUE (core->isSetUp());
    EXPECT_EQ (core->getPresetStore().getProgramName(), "Stereo Pitch Echo");
    EXPECT_EQ (core->getPresetStore().getPath(), "[Fact]/39");
}

// Three steps for each program, each on a new core so that no sound or value is left from the one
// before: load by path, compare the parameters with the bank, then render and judge the sound.
TEST (FactoryPrograms, EveryProgramLoadsAndPlaysCleanly)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto programs = programSource();
    ASSERT_TRUE (programs.ok());
    auto bank = PresetXml::parse (builtIn ("default"));
    ASSERT_NE (bank, nullptr) << "no factory bank built in";

    for (const auto* p : programs.ofKind ("program"))
    {
        const auto what = "program " + juce::String (p->number) + " \"" + p->name + "\"";
        auto core = makeCore();
        ASSERT_TRUE (core->loadPreset ("[Fact]/" + juce::String (p->number), false)) << what;
        EXPECT_EQ (core->getPresetStore().getProgramName(), p->name) << what;
        EXPECT_FALSE (core->getPresetStore().isModified()) << what;

        // Every value arrived as the bank stores it.
        auto* parameters = PresetXml::findChild (*bank->getChildElement (p->number - 1), "Parameters");
        ASSERT_NE (parameters, nullptr);
        // Compared exactly, without a tolerance, once the bank's double is narrowed to the float
        // the core returns. An attribute missing from the bank reads as 0.
        auto& pm = core->getParameterManager();
        for (int i = 0; i < kNumProductParameters; ++i)
            ASSERT_EQ (pm.getNormalised (i), (float) parameters->getDoubleAttribute (pm.getName (i))) << what << " "
                                                                                                  << pm.getName (i);

        expectPlaysCleanly (render (*core), what);
    }
}

// A partset covers only the parameters its definition maps, so a base program is loaded first and
// the partset over it. The order matters: the checks read the values after the second load.
TEST (FactoryPrograms, EveryPartsetLoadsAndPlaysCleanly)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto partsets = partsetSource();
    ASSERT_TRUE (partsets.ok());

    for (const char* kind : { "grain", "tracking", "voice" })
    {
        auto file = PresetXml::parse (builtIn (kind));
        ASSERT_NE (file, nullptr) << "no " << kind << " partsets built in";

        for (const auto* e : partsets.ofKind (kind))
        {
            const auto what = juce::String (kind) + " partset " + juce::String (e->number) + " \"" + e->name + "\"";
            auto core = makeCore();
            const int id = partsetIdOf (kind);
            ASSERT_TRUE (core->loadPreset ("[Fact]/" + juce::String (baseProgramOf (kind)), false)) << what;
            ASSERT_TRUE (core->loadPartset (id, "[FPrt]/" + juce::String (e->number))) << what;

            const auto& definition = core->getPartsetRegistry().findById (id);
            // Partset numbers start at 1 and child elements at 0, so the file must list its
            // partsets in number order without gaps.
            auto* values = PresetXml::findChild (*file->getChildElement (e->number - 1), "Parameters");
            ASSERT_NE (values, nullptr);
            // Goes through the definition's mappings, each of which links a name in the file to a
            // parameter index in the core. Parameters outside the mappings aren't compared.
            for (int m = 0; m < definition.getNumMappings(); ++m)
            {
                const auto& mapping = definition.mappingAt (m);
                // Within the model's 1e-6: a smaller change leaves the value as it was.
                EXPECT_NEAR (core->getParameterManager().getNormalised (mapping.parameterIndex),
                             (float) values->getDoubleAttribute (mapping.parameterName), 1.0e-6)
                    << what << " " << mapping.parameterName;
            }
            expectPlaysCleanly (render (*core), what);
        }
    }
}

//==============================================================================
namespace
{
/** Hann-windowed level of one frequency in s[start, start + length). */
double toneDb (const std::vector<float>& s, int start, int length, double hz)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1));
        re += w * s[(size_t) (start + i)] * std::cos (2.0 * M_PI * hz * i / kRate);
        im += w * s[(size_t) (start + i)] * std::sin (2.0 * M_PI * hz * i / kRate);
        wsum += w;
    }
    return 20.0 * std::log10 (std::max (2.0 * std::sqrt (re * re + im * im) / wsum, 1.0e-12));
}

/** A sine of the given length at -12 dBFS on both inputs, then silence, through the core. */
Stereo renderSine (PluginCore& core, double hz, int toneSamples, int totalSamples)
{
    Stereo out;
    out.left.assign ((size_t) totalSamples, 0.0f);
    out.right.assign ((size_t) totalSamples, 0.0f);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int done = 0; done < totalSamples; done += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const int k = done + i;
            // The sine runs on the absolute sample index, so it has no break between blocks. It
            // stops without a fade at toneSamples, which adds a short click there.
            const float v = k < toneSamples ? kPeak * (float) std::sin (2.0 * M_PI * hz * k / kRate) : 0.0f;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        core.processBlock (buffer, midi);
        // Blocks are always sent whole; what the last one yields beyond totalSamples is dropped.
        for (int i = 0; i < kBlock && done + i < totalSamples; ++i)
        {
            out.left[(size_t) (done + i)] = buffer.getSample (0, i);
            out.right[(size_t) (done + i)] = buffer.getSample (1, i);
        }
    }
    return out;
}
} // namespace

TEST (FactoryPrograms, PitchProgramsSoundTheirInterval)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Each program gets a pure tone and must sound the second frequency. The two always differ, so
    // the unshifted tone passing through can't satisfy the check.
    const struct
    {
        int program;
        double inHz, outHz;
    } cases[] = {
        { 11, 220.0, 440.0 },    // Octave Up
        { 12, 440.0, 220.0 },    // Octave Down
        { 13, 220.0, 329.628 },  // Fifth Up
        { 19, 440.0, 220.0 },    // Sub Octave Thickener
        { 30, 261.626, 329.628 }, // Third Above in C: C4 gets E4
        { 32, 391.995, 246.942 }, // Sixth Below in G: G4 gets B3
    };
    for (const auto& c : cases)
    {
        auto core = makeCore();
        ASSERT_TRUE (core->loadPreset ("[Fact]/" + juce::String (c.program), false));
        const auto out = renderSine (*core, c.inHz, (int) (2.0 * kRate), (int) (2.0 * kRate));
        // After the onset, where the tracker has settled; the two grains of the shifter beat
        // against each other on a pure tone, so the level is the mean power over 1.5 s.
        double power = 0.0;
        // Six windows of 0.25 s start at 0.5 s and end exactly at 2 s, the end of the rendering.
        // Each level goes from dB back to power before the sum, since averaging dB would let one
        // beat minimum pull the result far down.
        for (int w = 0; w < 6; ++w)
            power += std::pow (10.0, toneDb (out.left, (int) ((0.5 + 0.25 * w) * kRate), (int) (0.25 * kRate), c.outHz) / 10.0);
        const double shifted = 10.0 * std::log10 (power / 6.0);
        // The input is at -12 dBFS, so the wanted tone may lie up to 20 dB below it. Only the left
        // channel is measured.
        EXPECT_GT (shifted, -32.0) << "program " << c.program << " has no " << c.outHz << " Hz";
    }
}

TEST (FactoryPrograms, StartUpProgramEchoesAnOctaveUpLeftAndAFifthUpRight)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto core = makeCore();
    // A 300 ms burst of 220 Hz: a dotted eighth (375 ms) later an octave up on the left, a
    // quarter (500 ms) later a fifth up on the right, and not before.
    const auto out = renderSine (*core, 220.0, (int) (0.3 * kRate), (int) (1.2 * kRate));
    const auto at = [] (double ms) { return (int) (ms * kRate / 1000.0); };
    // The shifter reads an upward shift ahead, so the octave echo starts up to a grain early.
    const int length = at (200.0);
    const double octaveLeft = toneDb (out.left, at (350.0), length, 440.0);
    const double octaveRight = toneDb (out.right, at (350.0), length, 440.0);
    const double fifthRight = toneDb (out.right, at (520.0), length, 329.628);
    const double fifthLeft = toneDb (out.left, at (520.0), length, 329.628);
    // Covers 200 to 400 ms, which ends 100 ms before the quarter-note echo is due and so leaves
    // room for an early grain.
    const double fifthTooEarly = toneDb (out.right, at (200.0), length, 329.628);
    EXPECT_GT (octaveLeft, -40.0);
    // 6 dB is about twice the amplitude, so each echo must clearly belong to its own side; being
    // audible there isn't enough.
    EXPECT_GT (octaveLeft, octaveRight + 6.0);
    EXPECT_GT (fifthRight, -40.0);
    EXPECT_GT (fifthRight, fifthLeft + 6.0);
    EXPECT_LT (fifthTooEarly, fifthRight - 12.0);
}
