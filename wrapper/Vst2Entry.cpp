// The plug-in's VST 2.4 entry point, in front of JUCE's wrapper.
//
// JUCE's wrapper only stores a sample rate that a host sets, and applies it when the host next
// switches the plug-in on (effMainsChanged). Some hosts (Audacity 3.2 among them) switch it on
// first and set the track's rate afterwards, which left the plug-in at the previous rate. Here
// every rate a host sets is followed, whatever the order of its calls: a rate set while the
// plug-in is on restarts it at that rate, as a host's own off-and-on would; the host's audio
// thread is kept out of the restart meanwhile (Vst2BlockGate).
//
// Instances are made and closed one at a time. Hosts that load a session's plug-ins on worker
// threads, and plug-in scanners, make and close several at once; JUCE counts the users of its
// message manager in a plain int and tears the message manager down while other instances still
// use it, which crashed in the message thread or hung in effClose. Only the making (the entry
// point) and the closing are serialised: every other call, blocks included, runs as JUCE's
// wrapper runs it.
//
// Key presses that a host passes through the plug-in interface, which JUCE's wrapper leaves
// unanswered, are answered here too (Vst2EditorKeys).
//
// On Linux, JUCE's message thread is the host's thread that last called effEditIdle while an
// editor exists (from the effEditGetRect or effEditOpen that makes it to the effEditClose that
// takes it down; JUCE's own message thread is stopped meanwhile). Some hosts make, open and
// close the editor on another thread than their idle calls (which run on a timer thread of their
// own). Left to JUCE, the editor being made or taken down would wait for a thread that runs other
// messages (the editors' timers, which read the program), or none, or has ended; and an idle
// call meanwhile would take the message thread over and run timers and repaints beside the
// editor being made. So the thread that makes, opens or closes an editor is JUCE's message
// thread for the call (JUCE's own stopped, as an idle call has it), and these calls and the idle
// calls exclude each other: an idle call on another thread that comes meanwhile is left out (the
// next one runs what is due), and one under way is waited for. The host's notifications made
// during an idle call wait until it has left (Vst2HostCalls), so that a host whose callback waits
// for the thread that is making an editor does not hang. A host that closes an instance with its
// editor still open (effClose without effEditClose, as hosts do when they close a session with
// plug-in windows open) has the editor closed first, as effEditClose would, on the closing thread:
// left to JUCE, the editor went down in effClose with JUCE's own message thread started again
// beside it (which painted the window being destroyed), or effClose waited for a message thread
// that no longer ran (the host's idle thread, stopped before it).
//
// JUCE's wrapper answers effGetChunk with its one buffer of the instance, which the next
// effGetChunk or effSetChunk on any thread frees, and its timer two seconds later. A host that
// saves on one thread while another loads copied freed memory. Here each of the host's threads
// gets a buffer of its own, owned by the instance, that stays as it was handed out until that
// thread asks again or the instance closes (HostChunkCopy).
//
// The build renames JUCE's own entry point (see CMakeLists.txt), so this one is exported.

#undef VSTPluginMain

#if defined(__linux__) || defined(__FreeBSD__)
 // JUCE's stand-in for its message thread while a host drives the editor names JUCE's X11 layer.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "core/HostChunkCopy.h"
#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2EditorKeys.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
 #include "wrapper/Vst2HostCalls.h"
#endif

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

extern "C" AEffect* tarvo2JuceVstPluginMain (audioMasterCallback host);

namespace
{
/** What the host last asked of one plug-in instance. */
struct InstanceState
{
    bool on = false;
    float setRate = 44100.0f;     // JUCE's wrapper starts at 44100 Hz
    float appliedRate = 44100.0f; // the rate the plug-in was last switched on with
    bool editorMade = false;      // from the effEditGetRect or effEditOpen that makes it to effEditClose
    Vst2EditorKeys::Forwarder keys;
    std::map<std::thread::id, std::vector<std::uint8_t>> chunks; // the last one handed to each thread
};

std::mutex stateLock;
std::map<AEffect*, InstanceState> states;
// Written by every entry call, read by every dispatcher call, on any of the host's threads.
std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

/** Held while an instance is made or closed. Recursive: a host may answer a callback made
    during either by calling in again on the same thread. */
std::recursive_mutex& lifeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

VstIntPtr callJuce (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return juceDispatcher.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}

#if JUCE_LINUX || JUCE_BSD
/** Held by every call that makes, opens or closes an editor and by every idle call, for all
    instances: JUCE has one message thread. Recursive: a host may call in again from a callback
    made during one of them, on the same thread. */
std::recursive_mutex& editorThreadLock()
{
    static std::recursive_mutex lock;
    return lock;
}

/** For one call that makes, opens or closes an editor: no idle call runs JUCE's messages
    meanwhile, and the calling thread is JUCE's message thread, JUCE's own stopped. */
class EditorCallScope
{
public:
    EditorCallScope() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }

private:
    std::lock_guard<std::recursive_mutex> exclusive { editorThreadLock() };
    // Made after the lock is taken and gone before it is left. While one exists, JUCE's own
    // message thread is stopped; the last one to go starts it again.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> hostDrivenLoop;
};

bool isOpen (AEffect* effect)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return states.count (effect) != 0;
}

/** An idle call runs JUCE's messages unless another thread is making, opening or closing an
    editor. The host's notifications made meanwhile are made once it has left the lock. */
VstIntPtr idle (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    const Vst2HostCalls::HeldNotifications heldUntilTheLockIsLeft (isOpen);
    const std::unique_lock<std::recursive_mutex> exclusive (editorThreadLock(), std::try_to_lock);
    return exclusive.owns_lock() ? callJuce (effect, opcode, index, value, ptr, opt) : 0;
}

audioMasterCallback passedToJuce (audioMasterCallback host) { return Vst2HostCalls::forJuce (host); }

/** An editor still open at effClose goes first, as at effEditClose, on the closing thread. */
constexpr bool editorGoesBeforeClose = true;
#else
/** Elsewhere the host's window thread runs JUCE's messages: nothing to do. */
struct EditorCallScope
{
    EditorCallScope() {}
};

VstIntPtr idle (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return callJuce (effect, opcode, index, value, ptr, opt);
}

audioMasterCallback passedToJuce (audioMasterCallback host) { return host; }

/** The host's window thread takes an editor down in JUCE's effClose as it always did. */
constexpr bool editorGoesBeforeClose = false;
#endif

/** The instance's key forwarder; it lives until effClose (map nodes do not move). */
Vst2EditorKeys::Forwarder& keysOf (AEffect* effect)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return states[effect].keys;
}

void setEditorMade (AEffect* effect, bool made)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    if (const auto found = states.find (effect); found != states.end())
        found->second.editorMade = made;
}

VstIntPtr closeEditor (AEffect* effect)
{
    const EditorCallScope editorCall;
    const auto result = callJuce (effect, effEditClose, 0, 0, nullptr, 0.0f);
    keysOf (effect).editorClosed();
    setEditorMade (effect, false);
    return result;
}

/** effGetChunk: the chunk JUCE's wrapper writes on this thread, handed out in this thread's own
    buffer of the instance. */
VstIntPtr getChunk (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    std::vector<std::uint8_t> written;
    VstIntPtr size = 0;
    {
        const HostChunkCopy::Scope copy (written);
        size = callJuce (effect, opcode, index, value, ptr, opt);
    }
    if (ptr == nullptr || size <= 0 || written.size() != (size_t) size)
        return size; // nothing written, or not by the plug-in's state code: JUCE's answer as it is

    const std::lock_guard<std::mutex> lock (stateLock);
    const auto found = states.find (effect);
    if (found == states.end())
        return 0; // closed on another thread meanwhile: no buffer is left to hand out
    auto& handedOut = found->second.chunks[std::this_thread::get_id()];
    handedOut.swap (written); // the chunk this thread had before goes with written
    *static_cast<void**> (ptr) = handedOut.data();
    return size;
}

/** Passes every call on to JUCE; only the sample rate, power, editor, idle, key, chunk and close
    calls are looked at (none of them comes from the audio thread, so the locks never meet a
    block), and the MIDI events pass the instance's block gate (no lock). */
VstIntPtr followingDispatcher (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
{
    switch (opcode)
    {
        case effEditGetRect:
        {
            const EditorCallScope editorCall;
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            if (result != 0)
                setEditorMade (effect, true);
            return result;
        }
        case effEditOpen:
        {
            const EditorCallScope editorCall;
            auto& keys = keysOf (effect);
            keys.beforeEditorOpens();
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            keys.afterEditorOpened();
            setEditorMade (effect, result != 0);
            return result;
        }
        case effEditClose:
            return closeEditor (effect);
        case effEditIdle:
            return idle (effect, opcode, index, value, ptr, opt);
        case Vst2EditorKeys::kKeyDownOpcode:
            return keysOf (effect).keyDown (index, (int) value, (int) opt);
        case Vst2EditorKeys::kKeyUpOpcode:
            return keysOf (effect).keyUp ((int) value);
        case effSetSampleRate:
        {
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            bool restart = false;
            {
                const std::lock_guard<std::mutex> lock (stateLock);
                auto& state = states[effect];
                state.setRate = opt;
                restart = state.on && opt > 0.0f && opt != state.appliedRate;
                if (restart)
                    state.appliedRate = opt;
            }
            if (restart)
            {
                // The host's audio thread may be in a block: it is kept out until the restart is done.
                const Vst2BlockGate::Closed blocksKeptOut (effect);
                callJuce (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
                callJuce (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
            }
            return result;
        }
        case effMainsChanged:
        {
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            const std::lock_guard<std::mutex> lock (stateLock);
            auto& state = states[effect];
            state.on = value != 0;
            if (state.on)
                state.appliedRate = state.setRate;
            return result;
        }
        case effGetChunk:
            return getChunk (effect, opcode, index, value, ptr, opt);
        case effClose:
        {
            bool editorMade = false;
            {
                const std::lock_guard<std::mutex> lock (stateLock);
                editorMade = states[effect].editorMade;
            }
            if (editorGoesBeforeClose && editorMade)
                closeEditor (effect);
            {
                const std::lock_guard<std::mutex> lock (stateLock);
                states.erase (effect);
            }
            const std::lock_guard<std::recursive_mutex> life (lifeLock());
            // A block the host still plays while the instance closes gets silence; the slot is freed
            // once JUCE is done, before another instance (made under the same lock) can take the
            // address.
            Vst2BlockGate::shutForGood (effect);
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            Vst2BlockGate::remove (effect);
            return result;
        }
        case effProcessEvents:
        {
            // The events go into the MIDI buffer that a restart makes again: dropped while one runs.
            const Vst2BlockGate::Passage events (effect);
            return events.inside() ? callJuce (effect, opcode, index, value, ptr, opt) : 0;
        }
        default:
            return callJuce (effect, opcode, index, value, ptr, opt);
    }
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    const std::lock_guard<std::recursive_mutex> life (lifeLock());
    AEffect* effect = tarvo2JuceVstPluginMain (passedToJuce (host));
    if (effect != nullptr)
    {
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            // Known from now on: its held notifications are made. A new instance may have the
            // address of a closed one, so nothing of that one's state is kept.
            states.erase (effect);
            states.try_emplace (effect);
        }
        // Every instance has the same JUCE dispatcher; the store only ever writes that one value.
        juceDispatcher.store (effect->dispatcher, std::memory_order_release);
        effect->dispatcher = followingDispatcher;
        Vst2BlockGate::install (effect);
    }
    return effect;
}
