// The plug-in's VST 2.4 entry point, in front of JUCE's wrapper.
//
// JUCE's wrapper only stores a sample rate that a host sets, and applies it when the host next
// switches the plug-in on (effMainsChanged). Some hosts (Audacity 3.2 among them) switch it on
// first and set the track's rate afterwards, which left the plug-in at the previous rate. Here
// every rate a host sets is followed, whatever the order of its calls: a rate set while the
// plug-in is on restarts it at that rate, as a host's own off-and-on would.
//
// Key presses that a host passes through the plug-in interface, which JUCE's wrapper leaves
// unanswered, are answered here too (Vst2EditorKeys).
//
// The build renames JUCE's own entry point (see CMakeLists.txt), so this one is exported.

#undef VSTPluginMain

#include "wrapper/Vst2EditorKeys.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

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
};

std::mutex stateLock;
std::map<AEffect*, RateState> states;
AEffectDispatcherProc juceDispatcher = nullptr;

VstIntPtr callJuce (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return juceDispatcher (effect, opcode, index, value, ptr, opt);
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
            auto& keys = keysOf (effect);
            keys.beforeEditorOpens();
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            keys.afterEditorOpened();
            return result;
        }
        case effEditClose:
        {
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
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
            return callJuce (effect, opcode, index, value, ptr, opt);
        }
        default:
            return callJuce (effect, opcode, index, value, ptr, opt);
    }
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    AEffect* effect = tarvo2JuceVstPluginMain (host);
    if (effect != nullptr)
    {
        juceDispatcher = effect->dispatcher;
        effect->dispatcher = followingDispatcher;
    }
    return effect;
}
