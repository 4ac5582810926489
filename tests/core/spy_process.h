/*
 * Runs each parameter change through a handler table and logs what the handler was given.
 * parameterChanged dispatches to onValue or onValueSecond; both pass the call to record, and
 * onValue then sends the value on through the sender. declareHandlers has to run before a change
 * that should reach onValue. Mapping additions and removals go into a second log. Both logs have a
 * fixed length and drop what no longer fits.
 */
#pragma once
// A processor for core tests: records parameter changes and controller calls in fixed
// arrays (no allocation) and turns every change into one engine event through its handlers.

#include "core/ParameterManager.h"
#include "core/ProcessBase.h"

#include <array>

class SpyProcess : public ProcessBase
{
public:
    struct Call
    {
        int offset = 0, index = 0;
        float value = 0;
        int senderTime = -1;
        bool senderOpen = false;
        int handler = 0;
    };

    SpyProcess()
    {
        handlers.setOwner (this, nullptr);
    }

    /** Handlers for parameters 0 to count - 1, going to the given engine (may be null). */
    void declareHandlers (int count, AudioStreamHandle* engineHandle)
    {
        handlers.setOwner (this, engineHandle);
        // onValue uses the first two entries as the target of its event.
        const int route[6] = { kChainMain, 1, 0, 0, 0, 0 };
        for (int i = 0; i < count; ++i)
            handlers.add (i, &SpyProcess::onValue, route);
        // Sorting follows the last add, so it covers the whole set of handlers.
        handlers.sort();
    }

    void onValue (EventSender& sender, int offset, int index, float value, const int route[6])
    {
        // Recording comes first, so the logged time and open state are those the handler was
        // entered with, before setTarget and sendFloat touch the sender.
        record (sender, offset, index, value, 1);
        sender.setTarget (route[0], route[1]);
        sender.sendFloat (EngineEventType::SetValue, value);
    }

    void onValueSecond (EventSender& sender, int offset, int index, float value, const int[6])
    {
        record (sender, offset, index, value, 2);
    }

    void record (EventSender& sender, int offset, int index, float value, int handler)
    {
        // After 64 calls numCalls stays at 64, so a test cannot count further than that.
        if (numCalls < (int) calls.size())
            calls[(size_t) numCalls++] = { offset, index, value, sender.scratchEvent().time, sender.isOpen(), handler };
    }

    bool handleUICommand (int, int) override { return false; }
    void aboutToLoadState() override {}
    void channelsChanged (int, int) override {}
    void noteOn (EventSender&, int, int, int) override {}
    void noteOff (EventSender&, int, int) override {}
    void allNotesOff (EventSender&, int) override {}
    void controllerChanged (EventSender&, int, int, float) override {}
    void polyPressure (EventSender&, int, int, int, float) override {}
    void parameterChanged (int offset, int index, float value) override { handlers.dispatch (offset, index, value); }
    void closedParameterChanged (int, const ClosedParameterInternal*) override {}
    bool readPresetFile (const juce::String&, juce::String&, int) override { return false; }
    juce::XmlElement* createXmlFromState (const void*, int) override { return nullptr; }

    void mappingAdded (int source, int controller, int index) override
    {
        if (numMappingCalls < (int) mappingCalls.size())
            mappingCalls[(size_t) numMappingCalls++] = { 'a', source, controller, index };
    }
    void mappingRemoved (int index) override
    {
        // A removal carries only its index; source 0 and controller -1 are fillers.
        if (numMappingCalls < (int) mappingCalls.size())
            mappingCalls[(size_t) numMappingCalls++] = { 'r', 0, -1, index };
    }

    struct MappingCall
    {
        char kind;
        int source, controller, index;
    };

    ParameterHandlerTable<SpyProcess> handlers;
    std::array<Call, 64> calls {};
    int numCalls = 0;
    std::array<MappingCall, 32> mappingCalls {};
    int numMappingCalls = 0;
};
