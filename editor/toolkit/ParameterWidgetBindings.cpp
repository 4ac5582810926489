/*
 * Keeps pairs of parameter index and widget id, and passes value and state changes on to the
 * widgets paired with a parameter. The lock covers the list alone: callbacks run on a copy after
 * it is released. Widgets are kept by id and looked up at each notification, so an id that finds
 * no widget is skipped. Until setTargets supplies a widget manager, notifications do nothing.
 */
#include "editor/toolkit/ParameterWidgetBindings.h"

#include "editor/toolkit/Widget.h"
#include "editor/toolkit/WidgetManager.h"

#include <algorithm>

ParameterWidgetBindings::ParameterWidgetBindings() = default;
ParameterWidgetBindings::~ParameterWidgetBindings() = default;

void ParameterWidgetBindings::setTargets (WidgetManager* w, IEventQueueAccessor* q) noexcept
{
    widgets = w;
    queueAccessor = q;
}

void ParameterWidgetBindings::add (int parameterIndex, int widgetId)
{
    const juce::ScopedLock sl (lock);
    // Duplicates are kept: a pair added twice is notified twice.
    list.push_back ({ parameterIndex, widgetId });
}

void ParameterWidgetBindings::removeWidget (int widgetId)
{
    const juce::ScopedLock sl (lock);
    list.erase (std::remove_if (list.begin(), list.end(), [widgetId] (const Binding& b) { return b.widgetId == widgetId; }),
                list.end());
}

std::vector<ParameterWidgetBindings::Binding> ParameterWidgetBindings::getBindings() const
{
    const juce::ScopedLock sl (lock);
    return list;
}

void ParameterWidgetBindings::forEach (ListenerIteratorFunc& f)
{
    // The loop walks a copy, so the functor may add or remove bindings; the change shows in the
    // next walk.
    for (const auto& b : getBindings())
        f (b.parameterIndex, b.widgetId);
}

std::vector<int> ParameterWidgetBindings::widgetsBoundTo (int parameterIndex) const
{
    // With pairs (3, 10), (5, 11), (3, 12), parameter 3 gives 10 and 12, in the order added.
    std::vector<int> ids;
    const juce::ScopedLock sl (lock);
    for (const auto& b : list)
        if (b.parameterIndex == parameterIndex)
            ids.push_back (b.widgetId);
    return ids;
}

void ParameterWidgetBindings::notifyValueChanged (int parameterIndex, float normalisedValue)
{
    if (widgets == nullptr)
        return;
    for (const int id : widgetsBoundTo (parameterIndex))
        if (auto* w = widgets->findWidget (id))
            w->parameterValueChanged (parameterIndex, normalisedValue);
}

void ParameterWidgetBindings::notifyStateChanged (int parameterIndex, const ClosedParameterInternal& state)
{
    if (widgets == nullptr)
        return;
    for (const int id : widgetsBoundTo (parameterIndex))
        if (auto* w = widgets->findWidget (id))
            w->parameterStateChanged (parameterIndex, state);
}
