#pragma once
// One plug-in instance as the VST entry knows it (the thread rule: Vst2ThreadRule.h).
//
// The record is made when the entry makes the instance, and every later call finds it in
// constant time from the AEffect the host passes, without a lock (Vst2Instances::Use). It holds
// the instance's one state under one lock; the audio thread reads only its atomics. Records are
// never freed: once an instance is closed and nobody uses its record any more, the record is
// used again for the next instance made, so a thread that still holds one (a host callback that
// returns after the close, a block a host makes after effClose) finds it closed, never freed.

#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2ChunkBuffers.h"
#include "wrapper/Vst2EditorKeys.h"
#include "wrapper/Vst2Notices.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct Vst2Instance
{
    /** The instance the record is for now; null while the record is free. */
    std::atomic<AEffect*> effect { nullptr };
    /** The callback the host made this instance with: every call JUCE's wrapper makes for the
        instance goes to it (Vst2HostCalls). */
    std::atomic<audioMasterCallback> host { nullptr };
    /** Threads that found the record and still hold it (Vst2Instances::Use). */
    std::atomic<int> users { 0 };
    /** Set when effClose begins: from then on no call goes into JUCE and no notice to the host. */
    std::atomic<bool> closing { false };

    Vst2BlockGate::Gate gate;
    Vst2Notices notices;

    /** Held through a restart (switching off and on, a new rate, block size, speaker arrangement
        or precision), so that restarts asked for on two threads run one after the other. */
    std::mutex restartLock;

    enum class Life
    {
        open,
        closing, // effClose has begun; JUCE's close has not yet run
        closed
    };

    /** Guards `state`, `chunks` and the list of calls inside JUCE. Never held while JUCE or the
        host is called. */
    std::mutex lock;
    struct State
    {
        Life life = Life::open;
        bool on = false;
        float setRate = 44100.0f;     // JUCE's wrapper starts at 44100 Hz
        float appliedRate = 44100.0f; // the rate the plug-in was last switched on with
        VstIntPtr setBlockSize = 1024;
        VstIntPtr appliedBlockSize = 1024;
        /** Whether JUCE's wrapper holds an editor: from the effEditGetRect or effEditOpen that
            makes one until a close that JUCE really carried out. */
        bool editorMade = false;
        /** An effEditClose that waits for its thread to leave JUCE; an effEditOpen meanwhile
            takes it back. */
        bool editorCloseWaiting = false;
        /** An effEditOpen that waits for its thread to leave JUCE, and the host's window it is
            for; an effEditClose meanwhile takes it back. */
        bool editorOpenWaiting = false;
        void* editorOpenWindow = nullptr;
    } state;
    Vst2ChunkBuffers chunks;

    /** Only inside the editor's thread scope on Linux; the host's window thread elsewhere. */
    std::optional<Vst2EditorKeys::Forwarder> keys;

    /** Whether the instance is open and this host call may go into JUCE. */
    bool isOpen() const noexcept { return ! closing.load(); }

    /** Delivers the notices waiting (Vst2Notices), on the host's thread that calls this, outside
        JUCE. withDisplay: false on the audio thread. */
    void deliverNotices (bool withDisplay);

    /** A host call of this thread inside JUCE's wrapper for the instance: counted, so that
        JUCE's close runs after it, on its thread once it has left JUCE, whether the close came
        from another thread or from this one. entered() is false once the instance closes: the
        call does nothing then. */
    class InJuce
    {
    public:
        explicit InJuce (Vst2Instance& instance);
        ~InJuce();
        InJuce (const InJuce&) = delete;
        InJuce& operator= (const InJuce&) = delete;

        bool entered() const noexcept { return isIn; }

        /** Whether this thread is inside JUCE's wrapper in any host call, for any instance: a
            modal loop of any editor may be running beneath. */
        static bool onThisThread() noexcept;

    private:
        Vst2Instance& instance;
        bool isIn = false;
    };

    /** Runs once this thread is outside JUCE's wrapper again: at once when it is outside now,
        else when its outermost host call inside JUCE ends. The record is held until then. */
    using Deferred = void (*) (Vst2Instance&);
    void whenThisThreadLeavesJuce (Deferred what);

    /** For JUCE's close, which may not run while another thread is inside JUCE's wrapper for the
        instance (an idle call whose modal loop, another instance's dialog or menu, waits for the
        user's answer): false when no other thread is inside, and the caller runs `what` itself;
        else true, and the last of those threads runs `what` once it has left JUCE (when no call
        is inside JUCE for the instance any more; once the instance is closing, no call enters). */
    bool handToLastThreadInJuce (Deferred what);

    /** Ready for a new instance; only for a free record nobody uses. */
    void reset (AEffect* newEffect, audioMasterCallback newHost);

private:
    std::vector<std::thread::id> threadsInJuce; // one entry per call inside JUCE, under lock
    Deferred whenNoneInJuce = nullptr;          // under lock: handToLastThreadInJuce's `what`
};

namespace Vst2Instances
{
/** A free record, or a new one, for the instance being made (under the entry's life lock). */
Vst2Instance& make (AEffect* effect, audioMasterCallback host);

/** From now on the record is found for its effect. */
void publish (Vst2Instance& instance);

/** The record is no longer found, and free for another instance once nobody uses it. */
void withdraw (Vst2Instance& instance);

/** The record of an instance, held while this exists: in constant time, without a lock or an
    allocation, on any thread, the audio thread among them. Empty when the effect has no record
    (closed, or never ours). */
class Use
{
public:
    explicit Use (AEffect* effect) noexcept;
    explicit Use (Vst2Instance& instance) noexcept;
    ~Use();
    Use (const Use&) = delete;
    Use& operator= (const Use&) = delete;

    explicit operator bool() const noexcept { return record != nullptr; }
    Vst2Instance& operator*() const noexcept { return *record; }
    Vst2Instance* operator->() const noexcept { return record; }

private:
    Vst2Instance* record = nullptr;
};
} // namespace Vst2Instances
