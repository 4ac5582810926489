#pragma once
// Keeps the host's audio thread out of JUCE's wrapper while an instance is off, restarting or
// closing, without a lock or an allocation on the audio thread (the thread rule:
// Vst2ThreadRule.h).
//
// JUCE's wrapper switches the plug-in off and on again by freeing and making again the channel
// lists, temporary buffers and MIDI buffer that a block in processReplacing is using, and a
// block that finds it off switches it on again itself, on the audio thread. A host that sets a
// rate or block size, or switches the plug-in off and on, from its main thread while its audio
// thread plays (as hosts do at stop and at a device change) crashed the plug-in within a few
// blocks. Each instance has a gate in front of its blocks: while it is closed, a block plays
// silence on every output instead of going into JUCE's wrapper, and a restart waits (on the
// host's thread that restarts) until no block is inside before it starts.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>

struct Vst2Instance;

namespace Vst2BlockGate
{
/** One instance's gate.
    A block enters by counting itself in (inside + 1) and only then looking at closers and off;
    one that finds the gate closed counts itself out again and stays outside. A restart closes
    by counting itself in closers (closers + 1) and only then waiting for inside to be 0. All of
    these are sequentially consistent, so of a block and a restart that come at the same moment
    at least one sees the other: either the block sees the gate closed, or the restart sees the
    block inside and waits for it (Dekker's way). The block never waits; the restart waits,
    yielding, on the host's thread that restarts. The parameter calls, which JUCE's restart does
    not disturb, are counted apart and kept out only once the instance closes. */
struct Gate
{
    std::atomic<int> closers { 0 };      // restarts under way, one more once shut for good
    std::atomic<int> inside { 0 };       // blocks and MIDI events in JUCE's wrapper now
    std::atomic<int> parameterCalls { 0 };
    /** Switched off by the host. A host that never switches the plug-in on gets JUCE's own
        behaviour (its first block switches it on), as hosts that forget it rely on. */
    std::atomic<bool> off { false };
    std::atomic<bool> shut { false };
    /** The instance's outputs, for the silence of a block kept out (the AEffect is not read). */
    std::atomic<int> outputs { 0 };

    bool enterBlock() noexcept;
    void leaveBlock() noexcept;
    bool enterParameterCall() noexcept;
    void leaveParameterCall() noexcept;
    /** Keeps blocks out and waits for those inside. */
    void close() noexcept;
    void open() noexcept;
    /** Keeps every call out for good and waits for those inside: before JUCE closes. */
    void shutForGood() noexcept;
    /** A gate as new, for a record used again; only when nobody uses it. */
    void reset (int numOutputs) noexcept;
};

/** Puts the gated processReplacing, processDoubleReplacing, setParameter and getParameter in
    front of JUCE's. Called once per instance, before the host has it. */
void install (AEffect* effect);

/** While one exists, the instance's blocks are kept out: made once no block is inside. Several
    at once (restarts on two of the host's threads) keep the gate closed until the last goes. */
class Closed
{
public:
    explicit Closed (Gate& gate);
    ~Closed();
    Closed (const Closed&) = delete;
    Closed& operator= (const Closed&) = delete;

private:
    Gate& gate;
};

/** The host's MIDI events for the next block, which go into the buffer a restart makes again:
    JUCE's call when the gate lets blocks in, dropped when not. */
VstIntPtr processEvents (Vst2Instance& instance, AEffect* effect, VstEvents* events,
                         AEffectDispatcherProc juceDispatcher);
} // namespace Vst2BlockGate
