#pragma once
// The host's callback as JUCE's VST wrapper calls it (the thread rule: Vst2ThreadRule.h).
//
// JUCE's wrapper keeps the callback it is given for each instance and calls it with the
// instance's AEffect. It is given one callback for every instance (forJuce), which finds the
// instance's record (Vst2Instance) and then:
// - keeps a notice (audioMasterAutomate, BeginEdit, EndEdit, UpdateDisplay, IOChanged) in the
//   instance's queue, to be delivered on the host's own thread once it is out of JUCE's code
//   (Vst2Notices); JUCE reads no answer to these;
// - passes every other call (JUCE's queries: the time, the host's version and abilities, a
//   window size) on at once to the callback the host made that instance with: a process may
//   hold instances made with different callbacks (a scanner's beside the host's own, or one per
//   instance), and each gets its own host's calls.

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace Vst2HostCalls
{
/** The callback to give JUCE's wrapper, for every instance. */
audioMasterCallback forJuce() noexcept;

/** While an instance is being made on this thread, JUCE's calls for an instance not yet
    registered (the version question, with no AEffect) go to the callback the host is making it
    with. Nestable: an instance made from a host callback during another's making restores the
    outer one's callback when it is done. */
class Making
{
public:
    explicit Making (audioMasterCallback host);
    ~Making();
    Making (const Making&) = delete;
    Making& operator= (const Making&) = delete;

private:
    const audioMasterCallback previous;
};
} // namespace Vst2HostCalls
