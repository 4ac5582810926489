#include "wrapper/Vst2BlockGate.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
/** One instance's gate.

    A call of the audio path enters by counting itself in (inside + 1) and only then looking at
    closers; one that finds the gate closed counts itself out again and stays outside. A restart
    closes by counting itself in closers (closers + 1) and only then waiting for inside to be 0.
    All of these are sequentially consistent, so of a block and a restart that come at the same
    moment at least one sees the other: either the block sees the gate closed, or the restart
    sees the block inside and waits for it (Dekker's way). The block never waits; the restart
    waits, yielding, on the host's thread that restarts. */
struct Gate
{
    std::atomic<AEffect*> owner { nullptr }; // null: a free slot
    std::atomic<int> closers { 0 };          // restarts under way, one more once shut for good
    std::atomic<int> inside { 0 };           // calls of the audio path in JUCE's wrapper now

    bool enter()
    {
        inside.fetch_add (1);
        if (closers.load() == 0)
            return true;
        inside.fetch_sub (1);
        return false;
    }

    void leave() { inside.fetch_sub (1); }

    void close()
    {
        closers.fetch_add (1);
        while (inside.load() != 0)
            std::this_thread::yield();
    }

    void open() { closers.fetch_sub (1); }
};

// Far more instances than a session holds at once; a slot is free again once its instance closes.
constexpr int kSlots = 1024;
Gate gates[kSlots];
// One past the highest slot ever taken: the audio thread looks no further.
std::atomic<int> slotsInUse { 0 };

// JUCE's calls, the same for every instance (its wrapper's static functions).
std::atomic<AEffectProcessProc> juceProcess { nullptr };
std::atomic<AEffectProcessDoubleProc> juceProcessDouble { nullptr };

/** The instance's gate; null when it has none. No lock, no allocation: the audio thread calls it. */
Gate* gateOf (AEffect* effect)
{
    const int used = slotsInUse.load();
    for (int i = 0; i < used; ++i)
        if (gates[i].owner.load() == effect)
            return &gates[i];
    return nullptr;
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
void install (AEffect* effect)
{
    for (int i = 0; i < kSlots; ++i)
    {
        AEffect* free = nullptr;
        if (! gates[i].owner.compare_exchange_strong (free, effect))
            continue;
        // No block of this instance can come before the host has it, so the slot is set up
        // after it is taken: open, and seen by the audio thread's search.
        gates[i].closers.store (0);
        int used = slotsInUse.load();
        while (used < i + 1 && ! slotsInUse.compare_exchange_weak (used, i + 1)) {}

        // Every instance has the same two of JUCE's calls; the stores only ever write those.
        juceProcess.store (effect->processReplacing);
        juceProcessDouble.store (effect->processDoubleReplacing);
        effect->processReplacing = gated<float, juceProcess>;
        effect->processDoubleReplacing = gated<double, juceProcessDouble>;
        return;
    }
}

void remove (AEffect* effect)
{
    if (Gate* gate = gateOf (effect))
        gate->owner.store (nullptr);
}

void shutForGood (AEffect* effect)
{
    if (Gate* gate = gateOf (effect))
        gate->close();
}

Closed::Closed (AEffect* effect) : gate (gateOf (effect))
{
    if (gate != nullptr)
        static_cast<Gate*> (gate)->close();
}

Closed::~Closed()
{
    if (gate != nullptr)
        static_cast<Gate*> (gate)->open();
}

Passage::Passage (AEffect* effect) : gate (gateOf (effect))
{
    // An instance without a gate goes into JUCE's wrapper as it always did.
    entered = gate == nullptr || static_cast<Gate*> (gate)->enter();
}

Passage::~Passage()
{
    if (gate != nullptr && entered)
        static_cast<Gate*> (gate)->leave();
}
} // namespace Vst2BlockGate
