#pragma once
// A functor over the (parameter index, widget id) pairs of ParameterWidgetBindings.

class ListenerIteratorFunc
{
public:
    virtual ~ListenerIteratorFunc() = default;
    virtual void operator() (int parameterIndex, int widgetId) = 0;

protected:
    ListenerIteratorFunc() = default;
};
