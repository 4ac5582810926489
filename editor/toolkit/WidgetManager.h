#pragma once
// The editor's registry of widgets by widget id. It makes widgets by type id through the
// editor's factory map, hands them the editor's services and the core's interfaces, binds them
// to their parameters, places them in their parent widget, finds, removes and polls them. It does
// not own the widgets: they are child components of their parents and die with them (a widget
// that dies leaves the registry by itself).
//
// Locks: createWidget, removeWidget and pollWidgets take JUCE's message-manager lock and then the
// registry's own lock; findWidget takes only the registry's lock. pollWidgets holds the registry's
// lock only while it looks widgets up, never during a poll: polls read the core under its own
// locks, which come before the registry's.

#include "editor/toolkit/WidgetContext.h"
#include "editor/toolkit/WidgetFactory.h"

#include <juce_core/juce_core.h>

#include <map>

class ParameterWidgetBindings;
class Widget;

class WidgetManager
{
public:
    /** How many parameter indices createWidget reads at most. */
    static constexpr int kMaxParameters = 16;

    WidgetManager();
    /** Deletes no widget; widgets still registered are detached from this manager. */
    ~WidgetManager();

    /** Given once by the editor: its widget types, its bindings and what every widget is handed
        (the context's manager is this one). */
    void setContext (const WidgetFactoryMap* factories, ParameterWidgetBindings* bindings, const WidgetContext& context);

    /** Makes a widget of the type and registers it under widgetId (or, for Widget::kAnonymousId,
        registers nothing, binds nothing and hands the widget no manager: such decorations are
        only placed and shown). The parameter list ends at the first -1 or after 16
        entries; null means none. Under a registered parent it is added as a child, shown or hidden
        and placed at (x, y, width, height), or at its fixed size. With parent id 0 or an unknown
        parent it stays unplaced and invisible: the caller places it.
        Returns null, registering nothing, for an unknown type, a failed allocation or a widget id
        that is already registered. Any thread. */
    Widget* createWidget (int parentId, int typeId, int widgetId, const int* parameters, int x, int y, int width,
                          int height, bool visible);

    /** The widget of that id, or null. Any thread. */
    Widget* findWidget (int widgetId) const;

    /** Deletes the widget (and its children) and forgets it with its bindings; an unknown id does
        nothing. */
    void removeWidget (int widgetId);

    /** Calls Widget::poll on every widget that asked for it at creation, in ascending id order. */
    void pollWidgets();

    /** The parent id the widget was created with, or 0 for an unknown widget. */
    int getParentId (int widgetId) const;
    int getNumWidgets() const;

private:
    friend class Widget;
    /** A registered widget is being deleted: drop it, its poll entry and its bindings. */
    void forgetWidget (Widget& widget);

    struct Entry
    {
        int parentId;
        Widget* widget;
    };

    const WidgetFactoryMap* factories = nullptr;
    ParameterWidgetBindings* bindings = nullptr;
    WidgetContext context;

    juce::CriticalSection lock;
    std::map<int, Entry> widgets;
    std::map<int, Widget*> pollList;

    JUCE_DECLARE_NON_COPYABLE (WidgetManager)
};
