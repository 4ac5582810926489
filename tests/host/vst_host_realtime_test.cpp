// The audio callback as a host drives it: no heap allocation inside processReplacing, with
// every voice on, host automation and MIDI arriving between blocks.

#include "malloc_counter.h"
#include "processor/ParameterTable.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 256;
} // namespace

TEST (VstHostRealTime, ProcessingAllocatesNothing)
{
    // Never dlclose: JUCE's message thread may outlive effClose.
    const tarvo2::hostkit::PluginLibrary library (TARVO2_VST_PATH);
    ASSERT_TRUE (library.isLoaded()) << library.error();
    auto entry = library.entry();
    ASSERT_NE (entry, nullptr);
    AEffect* effect = entry (tarvo2::hostkit::versionOnlyCallback);
    ASSERT_NE (effect, nullptr);
    auto dispatch = [effect] (VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    { return effect->dispatcher (effect, opcode, 0, value, ptr, opt); };

    dispatch (effOpen);
    for (int voice = 1; voice <= kNumVoices; ++voice)
        effect->setParameter (effect, voiceParameterIndex (voice, VoiceParameter::On), 1.0f);
    dispatch (effSetSampleRate, 0, nullptr, 48000.0f);
    dispatch (effSetBlockSize, kBlock);
    dispatch (effMainsChanged, 1);

    {
        // The counter sees what the plug-in allocates: a state chunk is built on the heap.
        MallocScope scope;
        void* data = nullptr;
        EXPECT_GT (dispatch (effGetChunk, 0, &data), 0);
        EXPECT_GT (scope.count(), 0u);
    }

    std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
    VstMidiEvent controller {};
    controller.type = kVstMidiType;
    controller.byteSize = sizeof (VstMidiEvent);
    struct
    {
        VstInt32 numEvents = 1;
        VstIntPtr reserved = 0;
        VstEvent* events[1];
    } midi;
    midi.events[0] = reinterpret_cast<VstEvent*> (&controller);

    std::size_t allocations = 0;
    bool finite = true;
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const int t = block * kBlock + i;
            inL[(size_t) i] = 0.5f * std::sin (0.0576f * (float) t);
            inR[(size_t) i] = (t % 4800) < 10 ? 0.9f : 0.0f;
        }
        // Hosts call these on the audio thread, right before the block.
        effect->setParameter (effect, ParameterIndex::OutputVolume, 0.6f + 0.3f * std::sin (0.05f * (float) block));
        controller.deltaFrames = block % kBlock;
        controller.midiData[0] = (char) 0xB0;
        controller.midiData[1] = 1;
        controller.midiData[2] = (char) (block % 128);

        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        MallocScope scope;
        dispatch (effProcessEvents, 0, &midi);
        effect->processReplacing (effect, inputs, outputs, kBlock);
        allocations += scope.count();
        for (int i = 0; i < kBlock; ++i)
            finite = finite && std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]);
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);

    dispatch (effMainsChanged, 0);
    dispatch (effClose);
}
