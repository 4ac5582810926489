// The plug-in's VST 2.4 entry point, in front of JUCE's wrapper.
//
// JUCE's wrapper only stores a sample rate that a host sets, and applies it when the host next
// switches the plug-in on (effMainsChanged). Some hosts (Audacity 3.2 among them) switch it on
// first and set the track's rate afterwards, which left the plug-in at the previous rate. Here
// every rate a host sets is followed, whatever the order of its calls: a rate set while the
// plug-in is on restarts it at that rate, as a host's own off-and-on would.
//
// Instances are made and closed one at a time. Hosts that load a session's plug-ins on worker
// threads, and plug-in scanners, make and close several at once; JUCE counts the users of its
// message manager in a plain int and tears the message manager down while other instances still
// use it, which crashed in the message thread or hung in effClose. Only the making (the entry
// point) and the closing are serialised: every other call, blocks included, runs as before.
//
// Key presses that a host passes through the plug-in interface, which JUCE's wrapper leaves
// unanswered, are answered here too (Vst2EditorKeys).
//
// On Linux, JUCE's message thread is the host's thread that last called effEditIdle while the
// editor is open. A host that opens or closes the editor on another thread (its idle calls on a
// timer thread of their own, say) then made the editor wait, while it was made or taken down,
// for a thread that no longer runs JUCE's messages, or has ended: effEditClose hung when a
// browser was still open. While the editor is open, the thread that closes it, or opens it
// again, is taken as the message thread for the call, as each idle call takes its own.
//
// The build renames JUCE's own entry point (see CMakeLists.txt), so this one is exported.

#undef VSTPluginMain

#include "wrapper/Vst2EditorKeys.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <map>
#include <mutex>

extern "C" AEffect* tarvo2JuceVstPluginMain (audioMasterCallback host);

namespace
{
/** What the host last asked of one plug-in instance. */
struct RateState
{
    bool on = false;
    float setRate = 44100.0f;     // JUCE's wrapper starts at 44100 Hz
    float appliedRate = 44100.0f; // the rate the plug-in was last switched on with
    Vst2EditorKeys::Forwarder keys;
    bool editorOpen = false;
};

std::mutex stateLock;
std::map<AEffect*, RateState> states;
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

void setEditorOpen (AEffect* effect, bool open)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    states[effect].editorOpen = open;
}

/** While the instance's editor is open, makes the calling thread JUCE's message thread, as JUCE's
    wrapper does for each effEditIdle. (JUCE's own message thread is stopped meanwhile; with the
    editor closed, it runs and keeps the part.) */
void becomeMessageThreadWhileTheEditorIsOpen ([[maybe_unused]] AEffect* effect)
{
#if JUCE_LINUX || JUCE_BSD
    bool open = false;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        open = states[effect].editorOpen;
    }
    if (open)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
#endif
}

/** The instance's key forwarder; it lives until effClose (map nodes do not move). */
Vst2EditorKeys::Forwarder& keysOf (AEffect* effect)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return states[effect].keys;
}

/** Passes every call on to JUCE; only the sample rate, power, editor, key and close calls are
    looked at (none of them comes from the audio thread, so the lock never meets a block). */
VstIntPtr followingDispatcher (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
{
    switch (opcode)
    {
        case effEditOpen:
        {
            becomeMessageThreadWhileTheEditorIsOpen (effect);
            auto& keys = keysOf (effect);
            keys.beforeEditorOpens();
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            setEditorOpen (effect, result != 0);
            keys.afterEditorOpened();
            return result;
        }
        case effEditClose:
        {
            becomeMessageThreadWhileTheEditorIsOpen (effect);
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            setEditorOpen (effect, false);
            keysOf (effect).editorClosed();
            return result;
        }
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
        case effClose:
        {
            {
                const std::lock_guard<std::mutex> lock (stateLock);
                states.erase (effect);
            }
            const std::lock_guard<std::recursive_mutex> life (lifeLock());
            return callJuce (effect, opcode, index, value, ptr, opt);
        }
        default:
            return callJuce (effect, opcode, index, value, ptr, opt);
    }
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    const std::lock_guard<std::recursive_mutex> life (lifeLock());
    AEffect* effect = tarvo2JuceVstPluginMain (host);
    if (effect != nullptr)
    {
        // Every instance has the same JUCE dispatcher; the store only ever writes that one value.
        juceDispatcher.store (effect->dispatcher, std::memory_order_release);
        effect->dispatcher = followingDispatcher;
    }
    return effect;
}
