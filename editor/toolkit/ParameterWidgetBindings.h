#pragma once
// Which widget shows which parameter: pairs (parameter index, widget id) in the order they were
// made; one pair may appear more than once. The widget manager adds a pair for every parameter of
// a new widget and removes a widget's pairs with it. Notifications reach the widgets on the
// message thread.
//
// Widgets are called with no lock of the bindings held, over the pairs as they were when the
// notification began: a widget may add or remove pairs (or have another thread do so) while it is
// being told of a change; such edits apply from the next notification on.

#include "editor/toolkit/ListenerIteratorFunc.h"

#include <juce_core/juce_core.h>

#include <vector>

class ClosedParameterInternal;
class IEventQueueAccessor;
class WidgetManager;

class ParameterWidgetBindings
{
public:
    struct Binding
    {
        int parameterIndex;
        int widgetId;
        bool operator== (const Binding& other) const noexcept
        {
            return parameterIndex == other.parameterIndex && widgetId == other.widgetId;
        }
    };

    ParameterWidgetBindings();
    ~ParameterWidgetBindings();

    /** Where widget ids are looked up and where UI events go; set once by the editor. */
    void setTargets (WidgetManager* widgets, IEventQueueAccessor* queueAccessor) noexcept;

    /** Appends a pair. Any thread. */
    void add (int parameterIndex, int widgetId);
    /** Removes every pair of the widget, keeping the order of the rest. Any thread. */
    void removeWidget (int widgetId);

    /** Calls f with every pair, in list order. */
    void forEach (ListenerIteratorFunc& f);

    /** Tells every widget bound to the parameter (a widget bound twice is told twice), in list
        order. Ids without a widget are skipped. Message thread. */
    void notifyValueChanged (int parameterIndex, float normalisedValue);
    /** The same for a closed parameter's state. */
    void notifyStateChanged (int parameterIndex, const ClosedParameterInternal& state);

    /** A copy of the pairs, in list order. */
    std::vector<Binding> getBindings() const;

private:
    std::vector<int> widgetsBoundTo (int parameterIndex) const;

    WidgetManager* widgets = nullptr;
    IEventQueueAccessor* queueAccessor = nullptr;
    juce::CriticalSection lock;
    std::vector<Binding> list;

    JUCE_DECLARE_NON_COPYABLE (ParameterWidgetBindings)
};
