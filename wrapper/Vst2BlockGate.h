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
// starts. The audio thread never waits and never takes a lock: the gate is two atomics in the
// instance's record (Vst2Instance), which the audio thread finds without allocation or lock.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>

namespace Vst2BlockGate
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
    std::atomic<int> closers { 0 }; // restarts under way, one more once shut for good
    std::atomic<int> inside { 0 };  // calls of the audio path in JUCE's wrapper now

    bool enter();
    void leave();
    void close();
    void open();
};

/** Puts the gated processReplacing and processDoubleReplacing in front of JUCE's. Called once
    per instance, once its record is made and before the host has it. */
void install (AEffect* effect);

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
    Gate* const gate;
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
    Gate* const gate;
    bool entered = false;
};
} // namespace Vst2BlockGate
