#include "editor/toolkit/WidgetManager.h"

#include "editor/toolkit/ParameterWidgetBindings.h"
#include "editor/toolkit/Widget.h"

#include <juce_events/juce_events.h>

#include <vector>

WidgetManager::WidgetManager() = default;

WidgetManager::~WidgetManager()
{
    const juce::ScopedLock sl (lock);
    for (auto& [id, entry] : widgets)
        entry.widget->context.widgets = nullptr;
}

void WidgetManager::setContext (const WidgetFactoryMap* f, ParameterWidgetBindings* b, const WidgetContext& c)
{
    const juce::ScopedLock sl (lock);
    factories = f;
    bindings = b;
    context = c;
    context.widgets = this;
}

Widget* WidgetManager::createWidget (int parentId, int typeId, int widgetId, const int* parameters, int x, int y,
                                     int width, int height, bool visible)
{
    const juce::MessageManagerLock mml;
    const juce::ScopedLock sl (lock);

    const bool anonymous = widgetId == Widget::kAnonymousId;

    // A second widget under a registered id could never be found, polled or removed, and its
    // bindings would reach the first one: refuse it.
    if (! anonymous && widgets.find (widgetId) != widgets.end())
    {
        jassertfalse;
        return nullptr;
    }

    if (factories == nullptr)
        return nullptr;
    const auto type = factories->find (typeId);
    if (type == factories->end() || type->second == nullptr)
        return nullptr;

    Widget* w = type->second();
    if (w == nullptr)
        return nullptr;

    w->setWidgetId (widgetId);
    w->setContext (context);
    if (anonymous)
        w->context.widgets = nullptr; // never registered, so nothing to forget

    if (parameters != nullptr && ! anonymous)
    {
        for (int i = 0; i < kMaxParameters && parameters[i] != -1; ++i)
        {
            if (bindings != nullptr)
                bindings->add (parameters[i], widgetId);
            if (i == 0)
                w->setPrimaryParameter (parameters[i]);
            else
                w->addParameter (parameters[i]);
        }
    }

    if (! anonymous)
    {
        widgets[widgetId] = { parentId, w };
        if (w->wantsPoll())
            pollList[widgetId] = w;
    }

    if (parentId != 0)
    {
        const auto parent = widgets.find (parentId);
        if (parent != widgets.end() && parent->second.widget != w)
        {
            parent->second.widget->addChildComponent (w, -1);
            w->setVisible (visible);
            if (w->hasFixedSize())
                w->setBounds (x, y, w->getFixedWidth(), w->getFixedHeight());
            else
                w->setBounds (x, y, width, height);
        }
    }

    w->initialiseFromModel();
    return w;
}

Widget* WidgetManager::findWidget (int widgetId) const
{
    const juce::ScopedLock sl (lock);
    const auto it = widgets.find (widgetId);
    return it != widgets.end() ? it->second.widget : nullptr;
}

int WidgetManager::getParentId (int widgetId) const
{
    const juce::ScopedLock sl (lock);
    const auto it = widgets.find (widgetId);
    return it != widgets.end() ? it->second.parentId : 0;
}

int WidgetManager::getNumWidgets() const
{
    const juce::ScopedLock sl (lock);
    return (int) widgets.size();
}

void WidgetManager::removeWidget (int widgetId)
{
    const juce::MessageManagerLock mml;
    const juce::ScopedLock sl (lock);

    const auto it = widgets.find (widgetId);
    if (it == widgets.end())
        return;

    // The widget's destructor forgets it (and each child forgets itself).
    delete it->second.widget;
}

void WidgetManager::forgetWidget (Widget& widget)
{
    const juce::ScopedLock sl (lock);

    const int id = widget.getWidgetId();
    const auto it = widgets.find (id);
    if (it == widgets.end() || it->second.widget != &widget)
        return;

    pollList.erase (id);
    if (bindings != nullptr)
        bindings->removeWidget (id);
    widgets.erase (it);
    widget.context.widgets = nullptr;
}

void WidgetManager::pollWidgets()
{
    const juce::MessageManagerLock mml;

    // The polls run outside the registry's lock: a poll reads the core (the program name under the
    // preset store's lock), and the preset store's lock comes first (the editor is made, and its
    // widgets registered, while the core holds it). Widgets die only under the message-manager
    // lock, which this thread holds, so a widget found here lives through its poll. A poll may
    // create or remove widgets: walk the ids as they were, finding each anew.
    std::vector<int> pollIds;
    {
        const juce::ScopedLock sl (lock);
        pollIds.reserve (pollList.size());
        for (const auto& [id, w] : pollList)
            pollIds.push_back (id);
    }

    for (const int id : pollIds)
    {
        Widget* widget = nullptr;
        {
            const juce::ScopedLock sl (lock);
            const auto it = pollList.find (id);
            if (it != pollList.end())
                widget = it->second;
        }
        if (widget != nullptr)
            widget->poll();
    }
}
