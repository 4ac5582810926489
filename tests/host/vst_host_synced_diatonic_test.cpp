// A Diatonic voice whose echo is synced to the tempo, heard through the built plug-in from the
// moment the effect starts and from the moment a program is loaded while it plays: the program's
// delay holds from the first sample, so the echoes are in tune from the first one on. A move of
// the delay by the host still glides, bending the pitch on its way.

#include "tools/hostkit/HostKit.h"

#include "../support/tone_analysis.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr double kNoteHz = 415.3; // G#4

/** Voice 1 alone, wet only: Diatonic in G# major, an octave up or down, its delay synced to a
    sixteenth note (125 ms at the host's default 120 beats per minute), no feedback, filter or
    modulation. */
tarvo2::hostkit::Chunk syncedDiatonicProgram (int semitones)
{
    std::string p = "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Synced Diatonic\" Author=\"\" Notes=\"\" "
                    "Tags=\"\"><Parameters TempoSync=\"1\" DryVolume=\"0\" TrackKey=\"0.708333\" TrackScale=\"0\" "
                    "On1=\"1\" SyncTime1=\"0.03125\" DelayTime1=\"0\" Feedback1=\"0\" ShiftMode1=\"0.833333313\" "
                    "DiatonicTune1=\"";
    p += semitones > 0 ? "1" : "0";
    p += "\" FilterType1=\"0\" TimeModSrc1=\"0\" FeedbackModSrc1=\"0\" TuneModSrc1=\"0\" CutoffModSrc1=\"0\" "
         "ResModSrc1=\"0\" PanModSrc1=\"0\" VolModSrc1=\"0\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\"/></Program>";
    return tarvo2::hostkit::chunkOf (p);
}

/** A program that passes the input dry, every voice off. */
tarvo2::hostkit::Chunk dryProgram()
{
    return tarvo2::hostkit::chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Dry\" Author=\"\" Notes=\"\" "
                                      "Tags=\"\"><Parameters On1=\"0\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\"/></Program>");
}

struct Plugin
{
    Plugin()
    {
        std::string error;
        effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, kRate, kBlock, error);
        EXPECT_NE (effect, nullptr) << error;
    }
    ~Plugin() { tarvo2::hostkit::closePlugin (effect); }

    void load (const tarvo2::hostkit::Chunk& chunk)
    {
        tarvo2::hostkit::setChunk (effect, chunk);
    }

    int index (const std::string& name)
    {
        const int i = tarvo2::hostkit::parameterNamed (effect, name);
        if (i < 0)
            ADD_FAILURE() << name;
        return std::max (i, 0);
    }

    /** Plays the note from sample `from` of its own time for n samples; returns the left output. */
    std::vector<float> play (long from, int n)
    {
        std::vector<float> in ((size_t) kBlock), outL ((size_t) kBlock), outR ((size_t) kBlock), all;
        for (int done = 0; done < n; done += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
                in[(size_t) i] = (float) (0.5 * std::sin (2.0 * tone::kPi * kNoteHz * (double) (from + done + i) / kRate));
            float* inputs[] = { in.data(), in.data() };
            float* outputs[] = { outL.data(), outR.data() };
            effect->processReplacing (effect, inputs, outputs, kBlock);
            all.insert (all.end(), outL.begin(), outL.end());
        }
        all.resize ((size_t) n);
        return all;
    }

    AEffect* effect = nullptr;
};

/** The pitch of the output, in cents from the expected note, over 40 ms centred on `seconds`. */
double centsAt (const std::vector<float>& out, double seconds, double expected)
{
    const int len = (int) (0.04 * kRate);
    const int start = (int) (seconds * kRate) - len / 2;
    const auto fit = tone::fitTone (out, start, len, expected, kRate, 400.0);
    return tone::cents (fit.freq, expected);
}

const double kAt[] = { 0.2, 0.4, 0.6 };
} // namespace

TEST (VstHostSyncedDiatonic, EchoesAreInTuneFromTheStart)
{
    for (const int semitones : { 12, -12 })
    {
        Plugin plugin;
        ASSERT_NE (plugin.effect, nullptr);
        plugin.load (syncedDiatonicProgram (semitones));
        const auto out = plugin.play (0, (int) (0.8 * kRate));
        const double expected = kNoteHz * std::pow (2.0, semitones / 12.0);
        for (const double t : kAt)
            EXPECT_NEAR (centsAt (out, t, expected), 0.0, 5.0) << semitones << " semitones, " << t << " s after the start";
    }
}

TEST (VstHostSyncedDiatonic, EchoesAreInTuneFromAProgramLoadedWhilePlaying)
{
    for (const int semitones : { 12, -12 })
    {
        Plugin plugin;
        ASSERT_NE (plugin.effect, nullptr);
        plugin.load (dryProgram());
        const int before = 60 * kBlock;
        plugin.play (0, before);
        plugin.load (syncedDiatonicProgram (semitones));
        const auto out = plugin.play (before, (int) (0.8 * kRate));
        const double expected = kNoteHz * std::pow (2.0, semitones / 12.0);
        for (const double t : kAt)
            EXPECT_NEAR (centsAt (out, t, expected), 0.0, 5.0) << semitones << " semitones, " << t << " s after the load";
    }
}

// Doubling the synced delay through the host glides the read head back: the echo drops in pitch
// while the delay moves, then plays in tune again.
TEST (VstHostSyncedDiatonic, AHostsMoveOfTheDelayStillGlides)
{
    Plugin plugin;
    ASSERT_NE (plugin.effect, nullptr);
    plugin.load (syncedDiatonicProgram (12));
    const int before = (int) (1.0 * kRate) / kBlock * kBlock;
    plugin.play (0, before);
    plugin.effect->setParameter (plugin.effect, plugin.index ("SyncTime1"), 0.0625f); // an eighth note
    const auto out = plugin.play (before, (int) (1.2 * kRate));
    const double expected = kNoteHz * 2.0;
    EXPECT_LT (centsAt (out, 0.15, expected), -50.0);
    EXPECT_NEAR (centsAt (out, 1.1, expected), 0.0, 5.0);
}
