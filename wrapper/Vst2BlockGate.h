#pragma once
// Keeps the host's audio thread out of an instance while the plug-in restarts it on the host's
// other threads (a new sample rate set while the plug-in is on).
//
// JUCE's wrapper switches the plug-in off and on again by freeing and making again the channel
// lists, temporary buffers and MIDI buffer that a block in processReplacing is using; a host
// that sets a rate while its audio thread plays (as hosts do when the user picks another rate)
// crashed the plug-in within a few changes. Each instance has a gate in front of its blocks:
// while the gate is closed, a block plays silence on every output instead of going into JUCE's
// wrapper, and the restart waits (on the host's thread) until no block is inside before it
// starts. The audio thread never waits and never takes a lock: the gate is two atomics, and an
// instance's gate is found in a fixed table of slots without allocation or lock.

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace Vst2BlockGate
{
/** Gives a new instance a gate and puts the gated processReplacing and processDoubleReplacing in
    front of JUCE's. Called once per instance, before the host has it. An instance that finds no
    free slot (more instances open at once than the table holds) keeps JUCE's calls as they are. */
void install (AEffect* effect);

/** Frees the instance's slot, once JUCE has closed it (its gate shut for good before that). */
void remove (AEffect* effect);

/** Shuts the instance's gate for good, before JUCE closes the instance: a block that a host
    still plays while it closes the instance gets silence. Waits for blocks inside to leave. */
void shutForGood (AEffect* effect);

/** While one exists, the instance's blocks are kept out: made once no block is inside. Several
    at once (restarts on two of the host's threads) keep the gate closed until the last goes. */
class Closed
{
public:
    explicit Closed (AEffect* effect);
    ~Closed();
    Closed (const Closed&) = delete;
    Closed& operator= (const Closed&) = delete;

private:
    void* const gate;
};

/** A call of the audio path (a block, the events for the next block) through the gate: inside()
    says whether it may go on into JUCE's wrapper. */
class Passage
{
public:
    explicit Passage (AEffect* effect);
    ~Passage();
    Passage (const Passage&) = delete;
    Passage& operator= (const Passage&) = delete;

    bool inside() const { return entered; }

private:
    void* const gate;
    bool entered = false;
};
} // namespace Vst2BlockGate
