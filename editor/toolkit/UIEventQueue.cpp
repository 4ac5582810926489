/*
 * Keeps two lists, each with its own lock: the main queue that pop empties from the front, and the
 * deferred events that wait for the next pass. requeueDeferred joins them and has to run after the
 * popping loop, or unfinished events would come round again in the same pass.
 */
#include "editor/toolkit/UIEventQueue.h"

#include "editor/toolkit/IEventQueueAccessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

UIEventQueue::UIEventQueue()
{
    queue.reserve (kReserved);
    deferred.reserve (kReserved);
}

UIEventQueue::~UIEventQueue() = default;

void UIEventQueue::post (const UIEvent& e)
{
    const juce::ScopedLock sl (mainLock);

    // A linear scan finds the event to merge with, so the queue holds at most one event for each
    // pair of target and kind.
    for (auto& queued : queue)
    {
        if (queued.kind == e.kind && queued.target == e.target)
        {
            // The step is replaced too: a new move posted over a running one restarts at step 0,
            // from the widget's current position.
            queued.step = e.step;
            for (int i = 0; i < 4; ++i)
                queued.payload[i] = e.payload[i];
            return;
        }
    }

    queue.push_back (e);
}

void UIEventQueue::postDeferred (const UIEvent& e)
{
    const juce::ScopedLock sl (deferredLock);
    deferred.push_back (e);
}

bool UIEventQueue::pop (UIEvent& out)
{
    const juce::ScopedLock sl (mainLock);

    if (queue.empty())
        return false;

    out = queue.front();
    queue.erase (queue.begin());
    return true;
}

void UIEventQueue::requeueDeferred()
{
    // The only place that holds both locks, always main first.
    const juce::ScopedLock main (mainLock);
    const juce::ScopedLock def (deferredLock);

    // post takes mainLock again, which works because juce::CriticalSection is re-entrant.
    for (const auto& e : deferred)
        post (e);

    deferred.clear();
}

int UIEventQueue::getNumQueued() const
{
    const juce::ScopedLock sl (mainLock);
    return (int) queue.size();
}

bool UIEventQueue::postToEditor (juce::Component* editor, const UIEvent& e)
{
    // The cast of a null editor gives null, so a closed editor needs no check of its own.
    auto* accessor = dynamic_cast<IEventQueueAccessor*> (editor);
    auto* queue = accessor != nullptr ? accessor->getEventQueue() : nullptr;
    if (queue == nullptr)
        return false;
    queue->post (e);
    return true;
}
