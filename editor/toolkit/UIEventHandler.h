#pragma once
// Carries out the editor's queued UI events on the message thread, once per timer tick. Events
// that last several ticks (moves, flashes) are kept for the next pass; events that a handler
// posts during a pass are carried out in the same pass.

#include "editor/toolkit/UIEvent.h"

class ParameterWidgetBindings;
class UIEventQueue;
class WidgetManager;

class UIEventHandler
{
public:
    /** A move takes this many handlings: 15 steps on the way and the last one at the destination. */
    static constexpr int kMoveHandlings = 16;

    UIEventHandler (UIEventQueue& queue, WidgetManager& widgets, ParameterWidgetBindings& bindings) noexcept;

    /** One pass: carries out every queued event, then puts the kept ones back. Message thread. */
    void processUIEvents();

    /** Carries out one event, updating its step counter and start position in place; true keeps
        it for the next pass. Missing targets, targets of the wrong class and unknown kinds drop
        the event without action. */
    bool handleUIEvent (UIEvent& e);

private:
    bool moveTo (UIEvent& e);
    bool flashImage (UIEvent& e);

    UIEventQueue& queue;
    WidgetManager& widgets;
    ParameterWidgetBindings& bindings;
};
