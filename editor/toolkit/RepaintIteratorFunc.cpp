/*
 * Picks the pairs of one parameter out of a walk over the bindings and polls their widgets.
 */
#include "editor/toolkit/RepaintIteratorFunc.h"

#include "editor/toolkit/Widget.h"
#include "editor/toolkit/WidgetManager.h"

void RepaintIteratorFunc::operator() (int parameterIndex, int widgetId)
{
    if (parameterIndex != target)
        return;
    if (auto* w = widgets.findWidget (widgetId))
        w->poll();
}
