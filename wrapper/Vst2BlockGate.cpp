#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2Instance.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// JUCE's calls, the same for every instance (its wrapper's static functions).
std::atomic<AEffectProcessProc> juceProcess { nullptr };
std::atomic<AEffectProcessDoubleProc> juceProcessDouble { nullptr };

/** The instance's gate; null when it has no record. No lock, no allocation: the audio thread
    calls it. */
Vst2BlockGate::Gate* gateOf (AEffect* effect)
{
    auto* instance = Vst2Instances::findWhileOpen (effect);
    return instance != nullptr ? &instance->gate : nullptr;
}

template <typename Sample>
void silence (AEffect* effect, Sample** outputs, VstInt32 frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int channel = 0; channel < effect->numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            std::fill (outputs[channel], outputs[channel] + frames, Sample (0));
}

/** A block through the gate: JUCE's call when it is open, silence on every output when not. */
template <typename Sample, auto& juceCall>
void gated (AEffect* effect, Sample** inputs, Sample** outputs, VstInt32 frames)
{
    const Vst2BlockGate::Passage block (effect);
    if (block.inside())
        juceCall.load() (effect, inputs, outputs, frames);
    else
        silence (effect, outputs, frames);
}
} // namespace

namespace Vst2BlockGate
{
bool Gate::enter()
{
    inside.fetch_add (1);
    if (closers.load() == 0)
        return true;
    inside.fetch_sub (1);
    return false;
}

void Gate::leave() { inside.fetch_sub (1); }

void Gate::close()
{
    closers.fetch_add (1);
    while (inside.load() != 0)
        std::this_thread::yield();
}

void Gate::open() { closers.fetch_sub (1); }

void install (AEffect* effect)
{
    // Every instance has the same two of JUCE's calls; the stores only ever write those.
    juceProcess.store (effect->processReplacing);
    juceProcessDouble.store (effect->processDoubleReplacing);
    effect->processReplacing = gated<float, juceProcess>;
    effect->processDoubleReplacing = gated<double, juceProcessDouble>;
}

void shutForGood (AEffect* effect)
{
    if (Gate* gate = gateOf (effect))
        gate->close();
}

Closed::Closed (AEffect* effect) : gate (gateOf (effect))
{
    if (gate != nullptr)
        gate->close();
}

Closed::~Closed()
{
    if (gate != nullptr)
        gate->open();
}

Passage::Passage (AEffect* effect) : gate (gateOf (effect))
{
    // An instance without a gate goes into JUCE's wrapper as it always did.
    entered = gate == nullptr || gate->enter();
}

Passage::~Passage()
{
    if (gate != nullptr && entered)
        gate->leave();
}
} // namespace Vst2BlockGate
