#pragma once
// A small request to change the editor's components, posted from outside the editor's timer
// and carried out on the message thread at the next tick (see UIEventQueue, UIEventHandler).

#include <cstdint>

/** What a UIEvent asks for. Values outside this list are dropped without action. */
enum class UIEventKind : int32_t
{
    refresh = 1,    // poll the target widget, or every widget bound to a parameter
    moveTo = 3,     // payload 0, 1: destination; 2, 3: start, filled in at the first step
    setVisible = 4, // payload 0: visible (low byte)
    flashImage = 5, // payload 0: flash image id; 1: rest image id; 2: number of ticks
    clearClip = 6,  // target: a meter with a clip light
    toFront = 7     // brings the widget to the front without taking the keyboard focus
};

/** Eight 32-bit words: target, kind, by-parameter flag, step counter and four payload words. */
struct UIEvent
{
    int32_t target = 0;
    int32_t kind = 0;
    /** Only a refresh reads it: 1 makes the target a parameter index. */
    int32_t byParameter = 0;
    /** 0 when posted; kinds that last several ticks count their handlings here. */
    int32_t step = 0;
    int32_t payload[4] = { 0, 0, 0, 0 };

    /** Redraws one widget. */
    static UIEvent refresh (int32_t widgetId) noexcept { return make (widgetId, UIEventKind::refresh); }

    /** Redraws every widget bound to the parameter. */
    static UIEvent refreshParameter (int32_t parameterIndex) noexcept
    {
        auto e = make (parameterIndex, UIEventKind::refresh);
        e.byParameter = 1;
        return e;
    }

    /** Moves the widget to (x, y) in 16 ticks, keeping its size. */
    static UIEvent moveTo (int32_t widgetId, int32_t x, int32_t y) noexcept
    {
        auto e = make (widgetId, UIEventKind::moveTo);
        e.payload[0] = x;
        e.payload[1] = y;
        return e;
    }

    static UIEvent setVisible (int32_t widgetId, bool visible) noexcept
    {
        auto e = make (widgetId, UIEventKind::setVisible);
        e.payload[0] = visible ? 1 : 0;
        return e;
    }

    /** Shows flashImage at once and restImage after the given number of ticks. */
    static UIEvent flashImage (int32_t widgetId, int32_t flashImageId, int32_t restImageId, int32_t ticks) noexcept
    {
        auto e = make (widgetId, UIEventKind::flashImage);
        e.payload[0] = flashImageId;
        e.payload[1] = restImageId;
        e.payload[2] = ticks;
        return e;
    }

    static UIEvent clearClip (int32_t widgetId) noexcept { return make (widgetId, UIEventKind::clearClip); }
    static UIEvent toFront (int32_t widgetId) noexcept { return make (widgetId, UIEventKind::toFront); }

private:
    static UIEvent make (int32_t target, UIEventKind kind) noexcept
    {
        UIEvent e;
        e.target = target;
        e.kind = static_cast<int32_t> (kind);
        return e;
    }
};

static_assert (sizeof (UIEvent) == 8 * sizeof (int32_t), "a UI event is eight 32-bit words");
