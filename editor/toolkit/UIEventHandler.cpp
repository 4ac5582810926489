/*
 * Drains the event queue once per pass and applies each event to the widget or parameter it
 * targets. Handlers return true to be called again in the next pass and keep their progress inside
 * the event itself, so the handler object holds no state between passes. Widgets are looked up by
 * id at each handling, so one that disappears halfway through a move or flash simply ends the
 * event.
 */
#include "editor/toolkit/UIEventHandler.h"

#include "editor/toolkit/IClipIndicator.h"
#include "editor/toolkit/IImageDisplay.h"
#include "editor/toolkit/ParameterWidgetBindings.h"
#include "editor/toolkit/RepaintIteratorFunc.h"
#include "editor/toolkit/UIEventQueue.h"
#include "editor/toolkit/Widget.h"
#include "editor/toolkit/WidgetManager.h"

UIEventHandler::UIEventHandler (UIEventQueue& q, WidgetManager& w, ParameterWidgetBindings& b) noexcept
    : queue (q), widgets (w), bindings (b)
{
}

void UIEventHandler::processUIEvents()
{
    UIEvent e;
    while (queue.pop (e))
        if (handleUIEvent (e))
            queue.postDeferred (e);

    queue.requeueDeferred();
}

bool UIEventHandler::handleUIEvent (UIEvent& e)
{
    // Components may only be touched with the message thread's lock; on the message thread itself
    // it is granted at once.
    const juce::MessageManagerLock mml;

    switch (static_cast<UIEventKind> (e.kind))
    {
        case UIEventKind::refresh:
            if (e.byParameter != 0)
            {
                RepaintIteratorFunc repaint (e.target, widgets);
                bindings.forEach (repaint);
            }
            else if (auto* w = widgets.findWidget (e.target))
            {
                w->poll();
            }
            return false;

        case UIEventKind::moveTo:
            return moveTo (e);

        case UIEventKind::setVisible:
            // Only the low byte counts: a payload of 256 hides the widget.
            if (auto* w = widgets.findWidget (e.target))
                w->setVisible ((e.payload[0] & 0xff) != 0);
            return false;

        case UIEventKind::flashImage:
            return flashImage (e);

        case UIEventKind::clearClip:
            // The cast gives null both for a missing widget and for one without a clip light.
            if (auto* meter = dynamic_cast<IClipIndicator*> (widgets.findWidget (e.target)))
                meter->clearClip();
            return false;

        case UIEventKind::toFront:
            if (auto* w = widgets.findWidget (e.target))
                w->toFront (false);
            return false;
    }

    // kind is a plain integer, so values outside the enum can get here; they are dropped.
    return false;
}

bool UIEventHandler::moveTo (UIEvent& e)
{
    auto* w = widgets.findWidget (e.target);
    if (w == nullptr)
        return false;

    const int s = e.step;
    if (s >= kMoveHandlings - 1)
    {
        // The last handling sets the destination itself, so rounding in the steps before can't
        // leave the widget a pixel off.
        w->setTopLeftPosition (e.payload[0], e.payload[1]);
        return false;
    }

    if (s == 0)
    {
        // The start is read at the first handling, not when posting, so the move begins where the
        // widget is by then.
        e.payload[2] = w->getX();
        e.payload[3] = w->getY();
    }

    // The factor is about 1/15. Moving from x = 100 to 250, step 0 stays at 100, step 1 gives 110,
    // step 14 gives 240, and step 15 takes the branch above.
    const float fraction = (float) s * 0.06666667f;
    const int x = e.payload[2] + (int) ((float) (e.payload[0] - e.payload[2]) * fraction);
    const int y = e.payload[3] + (int) ((float) (e.payload[1] - e.payload[3]) * fraction);
    w->setTopLeftPosition (x, y);
    e.step = s + 1;
    return true;
}

bool UIEventHandler::flashImage (UIEvent& e)
{
    auto* w = widgets.findWidget (e.target);
    auto* display = dynamic_cast<IImageDisplay*> (w);
    if (display == nullptr)
        return false;

    bool changed = false;
    if (e.step == 0)
    {
        display->showImage (e.payload[0]);
        changed = true;
    }

    e.step += 1;
    // With 3 ticks the flash image appears in the first handling and the rest image in the third.
    // With 1 or less both are set in the same handling, and the rest image is what remains.
    const bool done = e.step >= e.payload[2];
    if (done)
    {
        display->showImage (e.payload[1]);
        changed = true;
    }

    // w can't be null here, because display was cast from it.
    if (changed)
        w->poll();
    return ! done;
}
