#pragma once
// The host's callback as JUCE's VST wrapper calls it, for the Linux editor's idle calls.
//
// An idle call runs JUCE's messages while it holds the lock that the calls making, opening or
// closing an editor take (Vst2Entry.cpp). JUCE's messages call the host: automation and
// gestures from the editor, a display update after a load. A host whose callback waits for its
// own main thread (to pass the call on to its window code) while that thread waits in
// effEditGetRect for the lock would hang both. So the notifications that answer nothing
// (audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit, audioMasterUpdateDisplay,
// audioMasterIOChanged) made during an idle call are held, in their order, and made on the same
// thread once the idle call has left the lock, before it returns to the host. Every other call
// goes to the host at once, as before.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <vector>

namespace Vst2HostCalls
{
/** The callback to give JUCE's wrapper for an instance the host makes with this callback: one
    that passes every call on to it. The first callback a process sees is the one passed
    through; an instance made with another one (two hosts in one process) is given its own,
    whose calls are never held. */
audioMasterCallback forJuce (audioMasterCallback host);

/** While one exists on a thread, the notifications above made on it are held; they are made
    when it goes, for each instance that stillOpen says is open. */
class HeldNotifications
{
public:
    explicit HeldNotifications (bool (*stillOpen) (AEffect*));
    ~HeldNotifications();
    HeldNotifications (const HeldNotifications&) = delete;
    HeldNotifications& operator= (const HeldNotifications&) = delete;

    struct Call
    {
        AEffect* effect;
        VstInt32 opcode, index;
        VstIntPtr value;
        float opt;
    };

    /** Holds the call; false when it is not one that is held. */
    bool hold (const Call& call);

private:
    bool (*const isOpen) (AEffect*);
    HeldNotifications* const previous;
    std::vector<Call> calls;
};
} // namespace Vst2HostCalls
