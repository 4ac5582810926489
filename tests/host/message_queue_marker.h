#pragma once
// Proof that JUCE's own message thread, inside the plug-in, has run: "no call came" is read
// after it, not before it has had its turn. The host cannot post to that queue itself; a new
// instance of the plug-in, made with a callback of its own and given a program, can: JUCE posts
// the instance's display update to the queue, behind every message already there, and the
// plug-in tells its host at the host's next call once that message has run. Once that update has
// reached the callback, the messages before it have run.

#include "editor_host.h"
#include "tools/hostkit/HostKit.h"

#include <atomic>
#include <string>

namespace tarvo2::testhost
{
namespace marker
{
inline std::atomic<int> displayUpdates { 0 };

inline VstIntPtr host (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterUpdateDisplay)
        ++displayUpdates;
    return 0;
}
} // namespace marker

/** Waits until JUCE's message queue has run every message posted before the call, at most
    timeoutMs on a quiet machine (times the machine's time scale); false when it has not, or
    when no instance could be made to post the marker. `program` is a chunk the plug-in loads. */
inline bool juceMessagesBeforeRan (const tarvo2::hostkit::Chunk& program, int timeoutMs = 10000)
{
    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, marker::host, 44100.0f, 512, error);
    if (effect == nullptr)
        return false;
    marker::displayUpdates = 0;
    tarvo2::hostkit::setChunk (effect, program);
    // The host's calls that poll are the ones the notice comes back with.
    const bool ran = eventually (
        [effect] {
            tarvo2::hostkit::dispatch (effect, effGetProgram);
            return marker::displayUpdates.load() > 0;
        },
        timeoutMs);
    tarvo2::hostkit::closePlugin (effect);
    return ran;
}
} // namespace tarvo2::testhost
