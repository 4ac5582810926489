// The records the editor's meters and pitch display read belong to modules the core builds
// once: loading programs, states and fresh programs (each of which posts an engine rebuild)
// keeps every record where it was, so an open editor never reads freed memory.

#include <gtest/gtest.h>

#include "core/PluginCore.h"
#include "engine/module/mox_ug_meter.h"

#include <map>
#include <utility>

namespace
{
using Slot = std::pair<int, int>;
const Slot kSlots[] = { { 3, 19 }, { 4, 9 }, { 4, 10 }, { 4, 11 }, { 4, 12 } };

void playLoud (PluginCore& core)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, i % 2 == 0 ? 1.5f : -1.5f);
    juce::MidiBuffer midi;
    core.processBlock (buffer, midi);
}
} // namespace

TEST (EngineModuleRecords, StayInPlaceAcrossProgramLoadsAndRebuilds)
{
    juce::MessageManager::getInstance();
    PluginCore core;
    core.prepareToPlay (44100.0, 256);

    std::map<Slot, const void*> before;
    for (const auto& slot : kSlots)
    {
        before[slot] = core.queryModule (slot.first, slot.second);
        EXPECT_NE (before[slot], nullptr) << slot.first << "/" << slot.second;
    }

    // The input meters see the clipping input: the records are the live ones.
    playLoud (core);
    const auto* inputLeft = static_cast<const LevelRecord*> (before[Slot (4, 9)]);
    EXPECT_GT (inputLeft->getPeak(), 1.0f);
    EXPECT_TRUE (inputLeft->clip.load());

    juce::MemoryBlock state;
    core.getStateInformation (state);
    core.initialiseProgram();
    playLoud (core);
    core.setStateInformation (state.getData(), (int) state.getSize());
    playLoud (core);
    core.releaseResources();
    core.prepareToPlay (48000.0, 512);
    playLoud (core);

    for (const auto& slot : kSlots)
        EXPECT_EQ (core.queryModule (slot.first, slot.second), before[slot]) << slot.first << "/" << slot.second;
}

TEST (EngineModuleRecords, SlotsWithoutAModuleGiveNull)
{
    juce::MessageManager::getInstance();
    PluginCore core;
    for (const auto& [chain, module] : { Slot (4, 200), Slot (3, 255), Slot (2, 9), Slot (10, 9), Slot (4, -1), Slot (4, 256) })
        EXPECT_EQ (core.queryModule (chain, module), nullptr) << chain << "/" << module;
}

TEST (EngineModuleRecords, MetersFallToSilenceWhenTheAudioStopsAndKeepTheirClip)
{
    // A host that suspends the plug-in, or a device that stops, sends no more blocks: the
    // meters must not hold the last level.
    juce::MessageManager::getInstance();
    PluginCore core;
    core.prepareToPlay (44100.0, 256);
    playLoud (core);
    for (int m : { 9, 10, 11, 12 })
    {
        const auto* record = static_cast<const LevelRecord*> (core.queryModule (4, m));
        ASSERT_NE (record, nullptr);
        EXPECT_GT (record->getPeak(), 0.0f) << m;
    }
    core.releaseResources();
    for (int m : { 9, 10, 11, 12 })
        EXPECT_EQ (static_cast<const LevelRecord*> (core.queryModule (4, m))->getPeak(), 0.0f) << m;
    const auto* inputLeft = static_cast<const LevelRecord*> (core.queryModule (4, 9));
    EXPECT_TRUE (inputLeft->clip.load()); // the user still sees that the input clipped

    // Audio that starts again starts from silence, not from the level before.
    core.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> quiet (2, 256);
    quiet.clear();
    quiet.setSample (0, 0, 0.01f);
    juce::MidiBuffer midi;
    core.processBlock (quiet, midi);
    EXPECT_LE (inputLeft->getPeak(), 0.011f);
}
