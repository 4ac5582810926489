// A host that sets the sample rate while its audio thread plays, as hosts do when the user picks
// another rate for a running session: one thread plays blocks of a tone (with a MIDI note before
// each) all along, another sets a new rate every 15 ms, for ten seconds, through the built
// plug-in. Every block must come back as sound or silence (finite, within a bound), never as what
// freed memory held; the effect must still play at the end; and the plug-in must never be
// switched on from the audio thread (JUCE's wrapper does that in a block that finds it off: its
// switching-on asks the host for MIDI, so the host sees on which thread it ran).

#include "tools/hostkit/HostKit.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;

namespace
{
/** What the host's callback saw: how often the plug-in was switched on, and how often that
    happened on the audio thread. */
struct SwitchingOn
{
    std::atomic<std::thread::id> audioThread {};
    std::atomic<int> times { 0 }, onTheAudioThread { 0 };
} switchingOn;

VstIntPtr countingHost (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterWantMidi)
    {
        ++switchingOn.times;
        if (std::this_thread::get_id() == switchingOn.audioThread.load())
            ++switchingOn.onTheAudioThread;
    }
    return 0;
}

/** One MIDI event, as a host hands the events of the next block. */
struct OneMidiEvent
{
    VstInt32 numEvents = 1;
    VstIntPtr reserved = 0;
    VstEvent* events[2] = {};
    VstMidiEvent event = {};

    OneMidiEvent (unsigned char status, unsigned char note, unsigned char velocity)
    {
        event.type = kVstMidiType;
        event.byteSize = sizeof (VstMidiEvent);
        event.midiData[0] = (char) status;
        event.midiData[1] = (char) note;
        event.midiData[2] = (char) velocity;
        events[0] = reinterpret_cast<VstEvent*> (&event);
    }
};

/** What the audio thread played. */
struct Played
{
    long blocks = 0, silentBlocks = 0, badSamples = 0;
    float loudest = 0.0f;
    std::string firstBad;
};

/** Plays blocks of a tone while more (the blocks played so far) says so, checking every output
    sample. */
template <typename More>
Played play (AEffect* effect, int blockSize, More&& more)
{
    // A 440 Hz tone at half scale on both inputs; no program of the effect makes it louder than
    // twice that, so a sample beyond kBound (or not finite) is garbage.
    constexpr float kBound = 8.0f;
    const int channels = std::max (effect->numInputs, effect->numOutputs);
    std::vector<std::vector<float>> in ((size_t) channels, std::vector<float> ((size_t) blockSize));
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) blockSize));
    std::vector<float*> inputs, outputs;
    for (int c = 0; c < channels; ++c)
    {
        inputs.push_back (in[(size_t) c].data());
        outputs.push_back (out[(size_t) c].data());
    }
    OneMidiEvent noteOn (0x90, 60, 100), noteOff (0x80, 60, 0);

    Played played;
    for (long t = 0; more (played.blocks); t += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                in[(size_t) c][(size_t) i] = 0.5f * (float) std::sin (6.283185307179586 * 440.0 * (double) (t + i) / 48000.0);
                out[(size_t) c][(size_t) i] = 1.0e30f; // what a block that writes nothing leaves
            }
        auto& events = played.blocks % 2 == 0 ? noteOn : noteOff;
        dispatch (effect, effProcessEvents, 0, 0, &events);
        effect->processReplacing (effect, inputs.data(), outputs.data(), blockSize);
        ++played.blocks;

        bool silent = true;
        for (int c = 0; c < effect->numOutputs; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = out[(size_t) c][(size_t) i];
                silent = silent && x == 0.0f;
                if (! std::isfinite (x) || std::abs (x) > kBound)
                {
                    if (played.badSamples++ == 0)
                        played.firstBad = "block " + std::to_string (played.blocks) + ", channel " + std::to_string (c)
                                        + ", sample " + std::to_string (i) + ": " + std::to_string (x);
                }
                else
                    played.loudest = std::max (played.loudest, std::abs (x));
            }
        played.silentBlocks += silent ? 1 : 0;
    }
    return played;
}

struct Case
{
    const char* name;
    int blockSize;
};

void PrintTo (const Case& c, std::ostream* out) { *out << "blocks of " << c.blockSize; }

class RateChangesWhilePlaying : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (RateChangesWhilePlaying, EveryBlockIsSoundOrSilenceAndTheEffectPlaysOn)
{
    const Case c = GetParam();
    switchingOn.times = 0;
    switchingOn.onTheAudioThread = 0;

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, countingHost, 48000.0f, c.blockSize, error);
    ASSERT_NE (effect, nullptr) << error;
    ASSERT_GE (effect->numOutputs, 2);

    std::atomic<bool> running { true };
    Played played;
    std::thread audio ([&] {
        switchingOn.audioThread = std::this_thread::get_id();
        played = play (effect, c.blockSize, [&] (long) { return running.load(); });
    });

    // The rates a host offers, one after another 15 ms apart, for ten seconds of the clock and
    // at least forty changes (a restart takes the plug-in a good part of the 15 ms or more: a
    // busy machine, or the emulator that runs the 32-bit build, makes fewer in ten seconds).
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 48000.0f, 44100.0f, 96000.0f };
    constexpr int kLeastChanges = 40;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int changes = 0;
    while (changes < kLeastChanges || std::chrono::steady_clock::now() < end)
    {
        dispatch (effect, effSetSampleRate, 0, 0, nullptr, rates[changes++ % std::size (rates)]);
        std::this_thread::sleep_for (std::chrono::milliseconds (15)); // 15 ms apart: by design (above)
    }
    running = false;
    audio.join();
    const int timesOn = switchingOn.times.load();

    // The effect still plays the tone, at the last rate: half a second of it, on a new audio
    // thread.
    const long blocksAfter = (long) (rates[(changes - 1) % std::size (rates)] / 2.0f) / c.blockSize;
    Played after;
    std::thread again ([&] {
        switchingOn.audioThread = std::this_thread::get_id();
        after = play (effect, c.blockSize, [&] (long blocks) { return blocks < blocksAfter; });
    });
    again.join();
    closePlugin (effect);

    std::printf ("%d rate changes, %ld blocks played, %ld of them silent\n", changes, played.blocks, played.silentBlocks);
    EXPECT_GT (played.blocks, (long) changes) << "the audio thread hardly played";
    EXPECT_EQ (played.badSamples, 0) << "first: " << played.firstBad;
    EXPECT_GT (played.loudest, 0.05f) << "nothing but silence";
    EXPECT_GE (timesOn, changes) << "not every rate change restarted the plug-in";
    EXPECT_EQ (switchingOn.onTheAudioThread.load(), 0) << "switched on from the audio thread";
    EXPECT_EQ (after.badSamples, 0) << "afterwards, first: " << after.firstBad;
    EXPECT_EQ (after.silentBlocks, 0) << "of " << after.blocks << " blocks afterwards";
}

INSTANTIATE_TEST_SUITE_P (Blocks, RateChangesWhilePlaying,
                          testing::Values (Case { "of512", 512 }, Case { "of64", 64 }, Case { "of2048", 2048 },
                                           Case { "of256", 256 }),
                          [] (const auto& info) { return std::string (info.param.name); });
