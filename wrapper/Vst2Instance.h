#pragma once
// One plug-in instance as the VST entry point knows it: the host callback it was made with, what
// the host last asked of its rate and power, its editor, its key forwarder and its state chunks.
// The record is made once, when the entry point makes the instance, and every later call looks
// it up; no call makes one. It goes from the registry when effClose has closed the instance, and
// lives on (shared) while a call that found it before is still under way.

#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2ChunkBuffers.h"
#include "wrapper/Vst2EditorKeys.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct Vst2Instance
{
    Vst2Instance (AEffect* e, audioMasterCallback h) : effect (e), host (h) {}

    AEffect* const effect;
    /** The callback the host made this instance with: every call JUCE's wrapper makes for the
        instance goes to it (Vst2HostCalls). */
    const audioMasterCallback host;

    /** Guards the rate, power and chunk fields below. */
    std::mutex lock;
    bool on = false;
    float setRate = 44100.0f;     // JUCE's wrapper starts at 44100 Hz
    float appliedRate = 44100.0f; // the rate the plug-in was last switched on with
    Vst2ChunkBuffers chunks;

    /** Keeps the host's audio thread out of a restart at a new rate (Vst2BlockGate). */
    Vst2BlockGate::Gate gate;

    // Written only inside the editor's thread scope (Vst2EditorThread).
    /** Whether JUCE's wrapper holds an editor: from the effEditGetRect or effEditOpen that makes
        one until a close that JUCE really carried out. */
    std::atomic<bool> editorMade { false };
    /** A close asked for by a host callback made during the instance's idle call on the same
        thread, carried out once that idle call has unwound out of the editor. */
    std::atomic<bool> closeDeferred { false };
    Vst2EditorKeys::Forwarder keys;

    /** Idle calls under way for the instance, and whether effClose has begun, when idle calls do
        nothing: effClose waits for those under way before JUCE closes the instance (a host's
        idle timer may tick once more while its main thread closes). */
    std::atomic<int> idleCalls { 0 };
    std::atomic<bool> refusingIdle { false };

    /** Calls the host for this instance unless it is closing. The check and the call are one
        step: beginClose waits until such calls under way on other threads have returned. */
    VstIntPtr callHostUnlessClosing (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    /** From now on callHostUnlessClosing calls nobody; returns once the calls under way on other
        threads have returned. One under way on this thread (a host that closes the instance from
        inside its callback) is not waited for, as it waits for this. */
    void beginClose();

private:
    std::mutex lifeLock;
    std::condition_variable callsEnded;
    bool closing = false;
    std::vector<std::thread::id> callingThreads; // one entry per call under way
};

namespace Vst2Instances
{
/** Registers the instance the entry point has just made. An instance with the address of a
    closed one is a new one: nothing of the closed one's record is kept. */
std::shared_ptr<Vst2Instance> add (AEffect* effect, audioMasterCallback host);

/** The instance's record; null when it is not (or no longer) registered. Never makes one. */
std::shared_ptr<Vst2Instance> find (AEffect* effect);

/** The same without a lock or an allocation, for the host calls JUCE's wrapper makes on any
    thread, the audio thread among them. Only for an instance that cannot be closed meanwhile:
    JUCE calls the host for an instance only while it is open. */
Vst2Instance* findWhileOpen (AEffect* effect) noexcept;

/** Takes the instance out once effClose has closed it. */
void remove (AEffect* effect);
} // namespace Vst2Instances
