#pragma once
// The effect's engine graph: input stage, pitch tracking, four LFOs and the noise source in
// the main chain; five identical voice chains; mixers, output gains and meters in the output
// chain. Plain C++ (no JUCE): the processor, the tests and the bench build the same graph.
// Its module ids are named in processor/GraphSlots.h.

class AudioStreamHandle;

/** Length of the fade that closes a voice switched off, in ms. */
constexpr float kVoiceFadeMs = 10.0f;

namespace ProcessGraph
{
/** Builds the whole graph once, queues its initial events and activates the engine.
    Inputs that parameters select stay unconnected until the handlers link them. */
bool build (AudioStreamHandle& engine);

/** Re-links the input and output stage for the host's channel counts (1/1, 1/2, else 2/2)
    and tells every balance module whether the output is mono. Not for the audio thread. */
void linkChannels (AudioStreamHandle& engine, int numInputs, int numOutputs);

/** The gain from the host's input to its output along the dry path: input, dry and output
    volume as they stand for the next sample. On the audio thread, or while it is kept out. */
float dryPathGain (const AudioStreamHandle& engine) noexcept;
} // namespace ProcessGraph
