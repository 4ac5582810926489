#pragma once
// The learnt MIDI controller of every parameter as the editor last saw it. On each change
// message of the core's learn broadcaster it asks for the widgets of every parameter whose
// controller changed to be redrawn (their controller captions), through one Refresh UI event per
// parameter; repeated changes before the editor's next tick coalesce into that one event.
// Message thread only.

#include <vector>

class IEventQueueAccessor;
class IGetParameterValue;
class IGetStateValue;

class MidiMappingCache
{
public:
    /** Reads the controller of every exposed parameter (-1 none); the count stays fixed. */
    void initialise (IEventQueueAccessor* editor, IGetParameterValue* model, IGetStateValue* state);

    /** Posts a Refresh by parameter for every parameter whose controller changed. */
    void refresh();

    /** The cached controller, -1 for none or outside the exposed parameters. */
    int getController (int parameterIndex) const;

private:
    IEventQueueAccessor* editor = nullptr;
    IGetStateValue* state = nullptr;
    std::vector<int> controllers;
};
