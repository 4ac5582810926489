// The plug-in's VST 2.4 entry point, in front of JUCE's wrapper: every call goes on to JUCE's
// dispatcher, and the calls below are looked at on the way. Each instance has one record
// (Vst2Instance), made here when the instance is made, that every call looks up.
//
// The build renames JUCE's own entry point (see CMakeLists.txt), so this one is exported.

#undef VSTPluginMain

#include "core/HostChunkCopy.h"
#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2EditorKeys.h"
#include "wrapper/Vst2EditorThread.h"
#include "wrapper/Vst2HostCalls.h"
#include "wrapper/Vst2Instance.h"
#include "wrapper/Vst2ModalClose.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" AEffect* tarvo2JuceVstPluginMain (audioMasterCallback host);

namespace
{
using EditorScope = Vst2EditorThread::Scope;
using Entry = Vst2EditorThread::Scope::Entry;

// Written by every entry call, read by every dispatcher call, on any of the host's threads.
std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

/** Held while an instance is made or closed. Hosts that load a session's plug-ins on worker
    threads, and plug-in scanners, make and close several at once; JUCE counts the users of its
    message manager in a plain int and tore the message manager down while other instances still
    used it, which crashed in the message thread or hung in effClose. Only the making and the
    closing are serialised: every other call, blocks included, runs as JUCE's wrapper runs it.
    Recursive: a host may answer a callback made during either by calling in again on the same
    thread. */
std::recursive_mutex& lifeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

VstIntPtr callJuce (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return juceDispatcher.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}

/** An editor still open at effClose is closed first, as at effEditClose, on the closing thread
    (hosts close a session with plug-in windows open): left to JUCE, on Linux it went down in
    effClose with JUCE's own message thread started again beside it, which painted the window
    being destroyed, or effClose waited for a message thread that no longer ran (the host's idle
    thread); on Windows an alert it had up stayed on the screen after the instance had gone. */
constexpr bool editorGoesBeforeClose = true;

/** effEditClose, and an editor left open at effClose. JUCE's wrapper only marks an editor that
    has a modal window up (an alert, a dialog, a menu) for deletion at a later idle, and that
    later deletion happened with JUCE's own message thread running again, which repainted the
    windows being destroyed; and the alert it left on screen had an OK that did nothing. So the
    editor's modal windows end first, inside the scope (a thread running one in a modal loop is
    asked to end it and waited for), and JUCE deletes the editor at this call. Called from a host
    callback during this thread's own idle call, the modal loop beneath may still use the editor:
    the windows are told to end and the close is carried out when the idle call unwinds. */
VstIntPtr closeEditor (Vst2Instance& instance)
{
    // On Windows, from inside one of the plug-in's own modal loops: carried out once it unwound.
    const auto later = [effect = instance.effect] {
        if (const auto record = Vst2Instances::find (effect))
            closeEditor (*record);
    };
    if (Vst2ModalClose::putOff (instance.effect, later))
        return 0;
    EditorScope scope (instance.editorMade ? Entry::waitEndingModalWindows : Entry::wait);
    if (EditorScope::insideIdleCall())
    {
        scope.endModalWindows();
        instance.closeDeferred = instance.editorMade.load();
        return 0;
    }
    VstIntPtr result = 0;
    // JUCE's close deletes the editor unless a modal window is up; one that a message opened
    // meanwhile is ended in the next round.
    for (int round = 0; round < 4 && (round == 0 || instance.keys.hasEditorWindow()); ++round)
    {
        scope.endModalWindows();
        Vst2ModalClose::endModalWindows();
        result = callJuce (instance.effect, effEditClose, 0, 0, nullptr, 0.0f);
    }
    instance.editorMade = instance.keys.hasEditorWindow();
    instance.closeDeferred = false;
    if (! instance.editorMade)
        instance.keys.editorClosed();
    return result;
}

/** An idle call runs JUCE's messages unless another thread is inside the editor's scope. The
    host's notifications made meanwhile are made once it has left the scope (Vst2HostCalls). */
VstIntPtr idle (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    struct Counted
    {
        explicit Counted (std::atomic<int>& c) : count (c) { ++count; }
        ~Counted() { --count; }
        std::atomic<int>& count;
    } const underWay (instance.idleCalls);
    if (instance.refusingIdle)
        return 0;
    const Vst2HostCalls::HeldNotifications heldUntilTheScopeIsLeft;
    VstIntPtr result = 0;
    {
        const EditorScope scope (Entry::idle);
        if (! scope.entered())
            return 0;
        result = callJuce (instance.effect, opcode, index, value, ptr, opt);
    }
    if (instance.closeDeferred && ! EditorScope::insideIdleCall())
        closeEditor (instance);
    return result;
}

/** effGetChunk: the chunk JUCE's wrapper writes on this thread, handed out in this thread's own
    buffer of the instance (Vst2ChunkBuffers). */
VstIntPtr getChunk (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    std::vector<std::uint8_t> written;
    VstIntPtr size = 0;
    {
        const HostChunkCopy::Scope copy (written);
        size = callJuce (instance.effect, opcode, index, value, ptr, opt);
    }
    if (ptr == nullptr || size <= 0 || written.size() != (size_t) size)
        return size; // nothing written, or not by the plug-in's state code: JUCE's answer as it is

    const std::lock_guard<std::mutex> lock (instance.lock);
    // The chunk this thread had before, or the one of the thread that asked longest ago, comes
    // back in written and is freed with it.
    *static_cast<void**> (ptr) = instance.chunks.keep (std::this_thread::get_id(), written);
    return size;
}

/** JUCE's wrapper only stores a sample rate that a host sets, and applies it when the host next
    switches the plug-in on (effMainsChanged). Some hosts (Audacity 3.2 among them) switch it on
    first and set the track's rate afterwards, which left the plug-in at the previous rate. Here
    every rate a host sets is followed, whatever the order of its calls: a rate set while the
    plug-in is on restarts it at that rate, as a host's own off-and-on would. */
VstIntPtr setSampleRate (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    AEffect* const effect = instance.effect;
    const auto result = callJuce (effect, opcode, index, value, ptr, opt);
    bool restart = false;
    {
        const std::lock_guard<std::mutex> lock (instance.lock);
        instance.setRate = opt;
        restart = instance.on && opt > 0.0f && opt != instance.appliedRate;
        if (restart)
            instance.appliedRate = opt;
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

VstIntPtr mainsChanged (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    const auto result = callJuce (instance.effect, opcode, index, value, ptr, opt);
    const std::lock_guard<std::mutex> lock (instance.lock);
    instance.on = value != 0;
    if (instance.on)
        instance.appliedRate = instance.setRate;
    return result;
}

/** effClose: idle calls for the instance do nothing from now on (a host's idle timer may tick
    once more while its main thread closes), the editor goes, the idle calls and held
    notifications still under way on other threads are waited for (none is made after), and
    then JUCE closes the instance. */
VstIntPtr closeInstance (AEffect* effect, const std::shared_ptr<Vst2Instance>& instance, int opcode, int index,
                         VstIntPtr value, void* ptr, float opt)
{
    if (instance != nullptr)
    {
        instance->refusingIdle = true;
        // On Windows, from inside one of the plug-in's own modal loops: the instance stays until
        // the loop has unwound, and is closed then (JUCE's answer to effClose is 1).
        if (Vst2ModalClose::putOff (effect, [=] { closeInstance (effect, instance, opcode, index, value, ptr, opt); }))
            return 1;
        if (editorGoesBeforeClose && (instance->editorMade || instance->closeDeferred))
            closeEditor (*instance);
        // An idle call that came before is waited for; one from a host callback made during this
        // thread's own idle call is the caller of this one.
        if (! EditorScope::insideIdleCall())
            while (instance->idleCalls.load() > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        instance->beginClose();
    }
    const std::lock_guard<std::recursive_mutex> life (lifeLock());
    // A block the host still plays while the instance closes gets silence; the gate goes with
    // the record once JUCE is done, before another instance (made under the same lock) can take
    // the address.
    Vst2BlockGate::shutForGood (effect);
    const auto result = callJuce (effect, opcode, index, value, ptr, opt);
    Vst2Instances::remove (effect);
    return result;
}

/** Passes every call on to JUCE; only the sample rate, power, editor, idle, key, chunk and close
    calls are looked at (none of them comes from the audio thread, so the locks never meet a
    block), and the host's MIDI events pass the instance's block gate (no lock). A call for an
    instance with no record (closed) goes to JUCE as it is. */
VstIntPtr followingDispatcher (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
{
    const auto looksAt = [] (int op) {
        switch (op)
        {
            case effEditGetRect: case effEditOpen: case effEditClose: case effEditIdle:
            case Vst2EditorKeys::kKeyDownOpcode: case Vst2EditorKeys::kKeyUpOpcode:
            case effSetSampleRate: case effMainsChanged: case effGetChunk: case effClose:
                return true;
            default:
                return false;
        }
    };
    if (opcode == effProcessEvents)
    {
        // The events go into the MIDI buffer that a restart makes again: dropped while one runs.
        const Vst2BlockGate::Passage events (effect);
        return events.inside() ? callJuce (effect, opcode, index, value, ptr, opt) : 0;
    }
    if (! looksAt (opcode))
        return callJuce (effect, opcode, index, value, ptr, opt);
    const auto instance = Vst2Instances::find (effect);
    if (instance == nullptr)
        return callJuce (effect, opcode, index, value, ptr, opt);

    switch (opcode)
    {
        case effEditGetRect:
        {
            const EditorScope scope (Entry::wait);
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            if (result != 0)
                instance->editorMade = true;
            return result;
        }
        case effEditOpen:
        {
            if (! Vst2ModalClose::beforeEditorOpens (effect))
                return 0;
            const EditorScope scope (Entry::wait);
            auto& keys = instance->keys;
            keys.beforeEditorOpens();
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            keys.afterEditorOpened();
            instance->editorMade = result != 0;
            return result;
        }
        case effEditClose:
            return closeEditor (*instance);
        case effEditIdle:
            return idle (*instance, opcode, index, value, ptr, opt);
        case Vst2EditorKeys::kKeyDownOpcode:
        {
            // Inside the scope when it is free; else the thread inside runs the key through
            // JUCE's message-manager lock (Vst2EditorKeys).
            const EditorScope scope (Entry::ifFree);
            return instance->keys.keyDown (index, (int) value, (int) opt);
        }
        case Vst2EditorKeys::kKeyUpOpcode:
            return instance->keys.keyUp ((int) value);
        case effSetSampleRate:
            return setSampleRate (*instance, opcode, index, value, ptr, opt);
        case effMainsChanged:
            return mainsChanged (*instance, opcode, index, value, ptr, opt);
        case effGetChunk:
            return getChunk (*instance, opcode, index, value, ptr, opt);
        case effClose:
            return closeInstance (effect, instance, opcode, index, value, ptr, opt);
        default:
            return callJuce (effect, opcode, index, value, ptr, opt);
    }
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    if (host == nullptr)
        return nullptr;
    const std::lock_guard<std::recursive_mutex> life (lifeLock());
    AEffect* effect = nullptr;
    {
        // JUCE's wrapper is given one callback for every instance, which passes each call on to
        // the callback this instance is made with (Vst2HostCalls).
        const Vst2HostCalls::Making making (host);
        effect = tarvo2JuceVstPluginMain (Vst2HostCalls::forJuce());
        if (effect != nullptr)
            Vst2Instances::add (effect, host);
    }
    if (effect != nullptr)
    {
        // Every instance has the same JUCE dispatcher; the store only ever writes that one value.
        juceDispatcher.store (effect->dispatcher, std::memory_order_release);
        effect->dispatcher = followingDispatcher;
        Vst2BlockGate::install (effect);
    }
    return effect;
}
