#pragma once
// The host's callback as JUCE's VST wrapper calls it.
//
// JUCE's wrapper keeps the callback it is given for each instance and calls it with the
// instance's AEffect. It is given one callback for every instance (forJuce), which passes each
// call on to the callback the host made that instance with, looked up in the instance's record
// (Vst2Instance): a process may hold instances made with different callbacks (a scanner's beside
// the host's own, or one per instance), and each gets its own host's calls, held or not.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <vector>

namespace Vst2HostCalls
{
/** The callback to give JUCE's wrapper, for every instance. */
audioMasterCallback forJuce() noexcept;

/** While an instance is being made (one at a time, under the entry point's lock), JUCE's calls
    for an instance not yet registered (the version question, with no AEffect) go to the
    callback the host is making it with. */
class Making
{
public:
    explicit Making (audioMasterCallback host);
    ~Making();
    Making (const Making&) = delete;
    Making& operator= (const Making&) = delete;
};

/** Held notifications, for the Linux editor's idle calls.

    An idle call runs JUCE's messages while it holds the editor's thread scope, which the calls
    making, opening or closing an editor wait for (Vst2EditorThread). JUCE's messages call the
    host: automation and gestures from the editor, a display update after a load. A host whose
    callback waits for its own main thread (to pass the call on to its window code) while that
    thread waits in effEditGetRect for the scope would hang both. So the notifications that answer
    nothing (audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit,
    audioMasterUpdateDisplay, audioMasterIOChanged) made on the thread while one of these exists
    are held, in their order, and made on the same thread when it goes (after the idle call has
    left the scope), each to its own instance's host, for the instances still open. Every other
    call goes to the host at once. */
class HeldNotifications
{
public:
    HeldNotifications();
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
    HeldNotifications* const previous;
    std::vector<Call> calls;
};
} // namespace Vst2HostCalls
