// The plug-in's VST 2.4 entry point, in front of JUCE's wrapper: every call goes on to JUCE's
// dispatcher, through the instance's record (Vst2Instance) and the thread rule of
// Vst2ThreadRule.h, which says on which thread each call comes, what it goes through and what
// it may wait for.
//
// The build renames JUCE's own entry point (see CMakeLists.txt), so this one is exported.

#undef VSTPluginMain

#include "core/HostChunkCopy.h"
#include "editor/toolkit/ModalLoops.h"
#include "editor/toolkit/XEventsLeftInQueue.h"
#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2EditorClosing.h"
#include "wrapper/Vst2EditorKeys.h"
#include "wrapper/Vst2EditorThread.h"
#include "wrapper/Vst2HostCalls.h"
#include "wrapper/Vst2Instance.h"
#include "wrapper/Vst2ModalClose.h"
#include "wrapper/Vst2ThreadRule.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern "C" AEffect* tarvo2JuceVstPluginMain (audioMasterCallback host);

namespace
{
using EditorScope = Vst2EditorThread::Scope;
using Entry = Vst2EditorThread::Scope::Entry;
using Life = Vst2Instance::Life;
using InJuce = Vst2Instance::InJuce;

// Written by every entry call, read by every dispatcher call, on any of the host's threads.
std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

/** Held while JUCE makes or closes an instance, and only then (the close's waits come before
    it). Hosts that load a session's plug-ins on worker threads, and plug-in scanners, make and
    close several at once; JUCE counts the users of its message manager in a plain int and tore
    the message manager down while other instances still used it. Recursive: a host may answer
    a callback made during either by calling in again on the same thread. */
std::recursive_mutex& lifeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

VstIntPtr callJuce (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return juceDispatcher.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}

/** JUCE's answer to effClose (its wrapper's, whether it closes now or later). */
constexpr VstIntPtr kClosed = 1;

/** An editor still open at effClose is closed first, as at effEditClose, on the closing thread
    (hosts close a session with plug-in windows open): left to JUCE, on Linux it went down in
    effClose with JUCE's own message thread started again beside it, which painted the window
    being destroyed, or effClose waited for a message thread that no longer ran (the host's idle
    thread); on Windows an alert it had up stayed on the screen after the instance had gone. */
constexpr bool editorGoesBeforeClose = true;

bool editorMade (Vst2Instance& instance)
{
    const std::lock_guard<std::mutex> l (instance.lock);
    return instance.state.editorMade;
}

void setEditorMade (Vst2Instance& instance, bool made)
{
    const std::lock_guard<std::mutex> l (instance.lock);
    instance.state.editorMade = made;
}

/** The editor goes now: its own modal windows end first, inside the scope, and JUCE deletes the
    editor at this call (the other instances' windows stay up: JUCE's calls see only this
    editor's, Vst2EditorClosing). JUCE's wrapper only marks an editor that has a modal window up
    for deletion at a later idle, which happened with JUCE's own message thread running again and
    repainted the windows being destroyed. Only on a thread outside JUCE: no modal loop of the
    editor runs beneath. When another thread is inside the scope in a modal loop (another
    instance's alert or menu), that thread runs the close from its messages. */
VstIntPtr closeEditorNow (Vst2Instance& instance)
{
    AEffect* const effect = instance.effect.load();
    auto& keys = *instance.keys;
    VstIntPtr result = 0;
    bool stillMade = true;
    EditorScope::runInScope ([&] (EditorScope& scope) {
        auto* const window = keys.editorWindow();
        if (ModalLoops::runningForOnThisThread (window))
        {
            // On the thread inside, above a loop of this editor's: it unwinds first.
            scope.endModalWindows (window);
            return false;
        }
        // JUCE's close deletes the editor unless a modal window of it is up; one that a message
        // opened meanwhile is ended in the next round.
        for (int round = 0; round < 4 && (round == 0 || keys.hasEditorWindow()); ++round)
        {
            scope.endModalWindows (window);
            Vst2ModalClose::endModalWindows (window);
            const Vst2EditorClosing::Scope closing (window);
            result = callJuce (effect, effEditClose, 0, 0, nullptr, 0.0f);
        }
        stillMade = keys.hasEditorWindow();
        return true;
    });
    setEditorMade (instance, stillMade);
    if (! stillMade)
        keys.editorClosed();
    return result;
}

/** A modal loop that runs beneath on this thread (inside its idle call, in the editor's scope) is
    told to end the instance's windows, so that it unwinds; one on another thread runs the close
    itself (closeEditorNow). */
void endModalLoopsBeneath (Vst2Instance& instance)
{
    if (! EditorScope::insideIdleCall())
        return;
    EditorScope scope (Entry::wait);
    scope.endModalWindows (instance.keys->editorWindow());
}

/** effEditClose, and an editor left open at effClose. On a thread inside JUCE (a host that
    closes the editor from one of JUCE's queries, or from a modal loop's messages), the editor's
    modal windows are told to end and the editor goes once the thread has left JUCE. */
VstIntPtr closeEditor (Vst2Instance& instance)
{
    // On Windows, from inside one of the plug-in's own modal loops: carried out once it unwound.
    const auto later = [effect = instance.effect.load()] {
        if (const Vst2Instances::Use record { effect }; record && record->isOpen())
            closeEditor (*record);
    };
    if (Vst2ModalClose::putOff (instance.effect.load(), instance.keys->editorWindow(), later))
        return 0;
    if (! InJuce::onThisThread())
        return closeEditorNow (instance);
    endModalLoopsBeneath (instance);
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        instance.state.editorCloseWaiting = true;
        instance.state.editorOpenWaiting = false;
    }
    instance.whenThisThreadLeavesJuce ([] (Vst2Instance& i) {
        bool wanted = false;
        {
            const std::lock_guard<std::mutex> l (i.lock);
            wanted = std::exchange (i.state.editorCloseWaiting, false) && i.state.editorMade;
        }
        if (wanted && i.isOpen())
            closeEditorNow (i);
    });
    return 0;
}

/** JUCE's close of the instance: it deletes JUCE's wrapper, the editor if one is still there
    (dismissing only its menus on its way) and the plug-in. */
void closeInJuce (Vst2Instance& instance)
{
    AEffect* const effect = instance.effect.load();
    {
        const std::lock_guard<std::recursive_mutex> life (lifeLock());
        const Vst2EditorClosing::Scope closing (instance.keys->editorWindow());
        callJuce (effect, effClose, 0, 0, nullptr, 0.0f);
    }
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        instance.state.life = Life::closed;
    }
    Vst2Instances::withdraw (instance);
}

/** The close: the editor goes, the blocks are kept out (a host that still plays while it closes
    gets silence), and JUCE's close runs now, or, while a call of another thread is still inside
    JUCE for the instance, on that thread once it has left. That call may be an idle call whose
    modal loop (another instance's dialog or menu: JUCE's messages are every editor's) waits for
    the user: the close waits for no answer. From here on nothing of the instance's reaches the
    host (Vst2HostCalls), and no other call enters JUCE for it. */
VstIntPtr finishClose (Vst2Instance& instance)
{
    if (editorGoesBeforeClose && editorMade (instance))
        closeEditorNow (instance);
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        instance.state.life = Life::closing;
    }
    instance.gate.shutForGood();
    if (! instance.handToLastThreadInJuce (closeInJuce))
        closeInJuce (instance);
    return kClosed;
}

/** effClose: from its start no call goes into JUCE and no notice to the host (those waiting are
    dropped); it waits for nothing a host callback may be waiting for. */
VstIntPtr closeInstance (Vst2Instance& instance)
{
    if (instance.closing.exchange (true))
        return 0; // closed already, or closing beneath this call
    instance.notices.clear();
    // On Windows, from inside one of the plug-in's own modal loops: the instance stays until the
    // loop has unwound, and is closed then, the record held meanwhile.
    instance.users.fetch_add (1);
    const bool putOff = Vst2ModalClose::putOff (instance.effect.load(), instance.keys->editorWindow(), [&instance] {
        finishClose (instance);
        instance.users.fetch_sub (1);
    });
    if (putOff)
        return kClosed;
    instance.users.fetch_sub (1);
    if (! InJuce::onThisThread())
        return finishClose (instance);
    // Inside JUCE on this thread: a modal loop may run beneath, which is told to end, and JUCE's
    // close runs once the thread has left JUCE.
    endModalLoopsBeneath (instance);
    instance.whenThisThreadLeavesJuce ([] (Vst2Instance& i) { finishClose (i); });
    return kClosed;
}

/** effEditIdle runs JUCE's messages unless another thread is inside the editor's scope (the next
    idle runs what is due). The notices JUCE made meanwhile go to the host once the call is
    out of JUCE. */
VstIntPtr idle (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    const InJuce call (instance);
    if (! call.entered())
        return 0;
    const EditorScope scope (Entry::idle);
    if (! scope.entered())
        return 0;
    const auto result = callJuce (instance.effect.load(), opcode, index, value, ptr, opt);
    // What JUCE's loop left in Xlib's queue (a click that came while it painted) is taken now.
    XEventsLeftInQueue::dispatch();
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
        size = callJuce (instance.effect.load(), opcode, index, value, ptr, opt);
    }
    if (ptr == nullptr || size <= 0 || written.size() != (size_t) size)
        return size; // nothing written, or not by the plug-in's state code: JUCE's answer as it is

    const std::lock_guard<std::mutex> lock (instance.lock);
    // The chunk this thread had before, or the one of the thread that asked longest ago, comes
    // back in written and is freed with it.
    *static_cast<void**> (ptr) = instance.chunks.keep (std::this_thread::get_id(), written);
    return size;
}

/** The calls that make JUCE free or make what a block reads run with the instance's blocks kept
    out, one restart of the instance at a time, whichever thread asks.
    - effMainsChanged: JUCE's suspend frees the channel lists a block reads; while the plug-in is
      off, blocks play silence (JUCE's own block would switch it on again on the audio thread).
    - effSetSampleRate and effSetBlockSize: JUCE only stores them and applies them at the next
      switch on. Some hosts (Audacity 3.2 among them) switch the plug-in on first and set the
      track's rate afterwards; here every rate and block size a host sets is followed, whatever
      the order of its calls: one set while the plug-in is on restarts it, as the host's own
      off-and-on would.
    - effSetSpeakerArrangement and effSetProcessPrecision change the channels and buffers a block
      uses. */
VstIntPtr restart (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    AEffect* const effect = instance.effect.load();
    const std::lock_guard<std::mutex> oneAtATime (instance.restartLock);
    const Vst2BlockGate::Closed blocksKeptOut (instance.gate);
    const auto result = callJuce (effect, opcode, index, value, ptr, opt);

    bool again = false;
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        auto& s = instance.state;
        switch (opcode)
        {
            case effMainsChanged:
                s.on = value != 0;
                if (s.on)
                {
                    s.appliedRate = s.setRate;
                    s.appliedBlockSize = s.setBlockSize;
                }
                instance.gate.off = ! s.on;
                break;
            case effSetSampleRate:
                s.setRate = opt;
                again = s.on && opt > 0.0f && opt != s.appliedRate;
                break;
            case effSetBlockSize:
                s.setBlockSize = value;
                again = s.on && value > 0 && value != s.appliedBlockSize;
                break;
            default:
                break;
        }
        if (again)
        {
            s.appliedRate = s.setRate;
            s.appliedBlockSize = s.setBlockSize;
        }
    }
    if (again)
    {
        callJuce (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        callJuce (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    instance.gate.outputs = effect->numOutputs;
    return result;
}

/** Whether an effVendorSpecific call is the host's content scale ("PreS" "AeCs", the scale in
    opt), which JUCE applies to the editor. */
constexpr bool isContentScale (int index, VstIntPtr value)
{
    return index == 0x50726553 && value == 0x41654373;
}

/** effEditOpen, on a thread inside JUCE for the call (counted). JUCE's open first deletes the
    editor still there. */
VstIntPtr openEditorNow (Vst2Instance& instance, void* window)
{
    AEffect* const effect = instance.effect.load();
    if (! Vst2ModalClose::beforeEditorOpens (effect))
        return 0;
    const EditorScope scope (Entry::wait);
    {
        // A close still waiting for this thread to leave JUCE was for the editor before.
        const std::lock_guard<std::mutex> l (instance.lock);
        instance.state.editorCloseWaiting = false;
        instance.state.editorOpenWaiting = false;
    }
    auto& keys = *instance.keys;
    keys.beforeEditorOpens();
    VstIntPtr result = 0;
    {
        // JUCE's open first deletes an editor still there, and dismisses menus on its way.
        const Vst2EditorClosing::Scope closing (keys.editorWindow());
        result = callJuce (effect, effEditOpen, 0, 0, window, 0.0f);
    }
    keys.afterEditorOpened();
    setEditorMade (instance, result != 0);
    return result;
}

/** effEditOpen from a host call made inside JUCE (a host that answers JUCE's request to size its
    window by closing the editor and opening it again): JUCE's frames of the editor are still on
    this thread's stack, so JUCE's open, which deletes the editor, runs once the thread has left
    JUCE, before the host's outer call returns. A close or another open meanwhile takes the place
    of this one. */
VstIntPtr openEditorLater (Vst2Instance& instance, void* window)
{
    {
        const std::lock_guard<std::mutex> l (instance.lock);
        instance.state.editorCloseWaiting = false;
        instance.state.editorOpenWaiting = true;
        instance.state.editorOpenWindow = window;
    }
    instance.whenThisThreadLeavesJuce ([] (Vst2Instance& i) {
        void* to = nullptr;
        {
            const std::lock_guard<std::mutex> l (i.lock);
            if (! std::exchange (i.state.editorOpenWaiting, false))
                return;
            to = i.state.editorOpenWindow;
        }
        const InJuce call (i);
        if (call.entered())
            openEditorNow (i, to);
    });
    return 1;
}

/** A dispatcher call for an open instance of ours, inside JUCE (counted) and then out of it. */
VstIntPtr dispatch (Vst2Instance& instance, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    AEffect* const effect = instance.effect.load();
    switch (opcode)
    {
        case effClose:
            return closeInstance (instance);
        case effEditClose:
            return instance.isOpen() ? closeEditor (instance) : 0;
        case effEditIdle:
            return idle (instance, opcode, index, value, ptr, opt);
        case effProcessEvents:
            return Vst2BlockGate::processEvents (instance, effect, static_cast<VstEvents*> (ptr), juceDispatcher.load());
        default:
            break;
    }

    // Whether this thread was inside JUCE already: a host that answers one of JUCE's queries
    // by calling in again.
    const bool nested = InJuce::onThisThread();
    const InJuce call (instance);
    if (! call.entered())
        return 0;
    switch (opcode)
    {
        case effEditGetRect:
        {
            const EditorScope scope (Entry::wait);
            const auto result = callJuce (effect, opcode, index, value, ptr, opt);
            if (result != 0)
                setEditorMade (instance, true);
            return result;
        }
        case effEditOpen:
            return nested ? openEditorLater (instance, ptr) : openEditorNow (instance, ptr);
        case effVendorSpecific:
            if (isContentScale (index, value))
            {
                // The editor is sized again, and JUCE asks the host to fit its window to it: the
                // editor's own thread rule, as at effEditOpen.
                const EditorScope scope (Entry::wait);
                return callJuce (effect, opcode, index, value, ptr, opt);
            }
            return callJuce (effect, opcode, index, value, ptr, opt);
        case Vst2EditorKeys::kKeyDownOpcode:
        {
            // Inside the scope when it is free; else the thread inside runs the key through
            // JUCE's message-manager lock (Vst2EditorKeys).
            const EditorScope scope (Entry::ifFree);
            return instance.keys->keyDown (index, (int) value, (int) opt);
        }
        case Vst2EditorKeys::kKeyUpOpcode:
            return instance.keys->keyUp ((int) value);
        case effMainsChanged:
        case effSetSampleRate:
        case effSetBlockSize:
        case effSetSpeakerArrangement:
        case effSetProcessPrecision:
            return restart (instance, opcode, index, value, ptr, opt);
        case effGetChunk:
            return getChunk (instance, opcode, index, value, ptr, opt);
        default:
            return callJuce (effect, opcode, index, value, ptr, opt);
    }
}

/** Every call of the host for an instance. A call for an effect with no open record of ours
    (closed, or never ours) does nothing. The notices JUCE made during the call go to the host
    once it is out of JUCE, unless it is the audio thread's call for the next block's events. */
VstIntPtr followingDispatcher (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
{
    const Vst2Instances::Use instance (effect);
    if (! instance)
        return 0;
    const auto result = dispatch (*instance, opcode, index, value, ptr, opt);
    if (opcode != effClose && ! InJuce::onThisThread())
        instance->deliverNotices (opcode != effProcessEvents);
    return result;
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
    }
    if (effect == nullptr)
        return nullptr;
    auto& instance = Vst2Instances::make (effect, host);
    // Every instance has the same JUCE dispatcher; the store only ever writes that one value.
    juceDispatcher.store (effect->dispatcher, std::memory_order_release);
    effect->dispatcher = followingDispatcher;
    Vst2BlockGate::install (effect);
    Vst2Instances::publish (instance);
    return effect;
}
