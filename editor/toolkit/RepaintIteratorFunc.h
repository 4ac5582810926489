#pragma once
// Polls (redraws) every widget bound to one parameter: the by-parameter Refresh UI event.

#include "editor/toolkit/ListenerIteratorFunc.h"

class WidgetManager;

class RepaintIteratorFunc final : public ListenerIteratorFunc
{
public:
    RepaintIteratorFunc (int parameterIndex, WidgetManager& registry) noexcept
        : target (parameterIndex), widgets (registry)
    {
    }

    void operator() (int parameterIndex, int widgetId) override;

private:
    int target;
    WidgetManager& widgets;
};
