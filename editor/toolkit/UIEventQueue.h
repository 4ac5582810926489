#pragma once
// The editor's queue of UI events. Any thread may post; the editor carries the events out on
// the message thread (UIEventHandler). Events of the same target and kind coalesce, so a burst
// of requests for one widget costs one action.

#include "editor/toolkit/UIEvent.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace juce
{
class Component;
}

class UIEventQueue
{
public:
    /** Room reserved in each list; both grow beyond it. */
    static constexpr size_t kReserved = 512;

    UIEventQueue();
    ~UIEventQueue();

    /** Any thread. A queued event of the same target and kind takes e's step counter and payload
        (keeping its place and by-parameter flag); otherwise e is appended. */
    void post (const UIEvent& e);

    /** Keeps an event for the next pass: appended to the deferred list. Any thread. */
    void postDeferred (const UIEvent& e);

    /** Takes the oldest event out of the queue; false when the queue is empty. */
    bool pop (UIEvent& out);

    /** Posts every deferred event back into the main queue (coalescing as post does). */
    void requeueDeferred();

    /** Posts e to the queue of an open editor, found by casting it to IEventQueueAccessor (how the
        core reaches the editor it created); false when there is no editor or no queue. */
    static bool postToEditor (juce::Component* editor, const UIEvent& e);

    /** Number of events in the main queue. */
    int getNumQueued() const;

private:
    juce::CriticalSection mainLock, deferredLock;
    std::vector<UIEvent> queue, deferred;

    JUCE_DECLARE_NON_COPYABLE (UIEventQueue)
};
