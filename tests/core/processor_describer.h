/*
 * Adapts a PluginProcess to the describer interface by forwarding each text request along with the
 * caller's string.
 */
#pragma once
// What the core does for the parameter model: value texts from the processor's describers.

#include "core/ParameterManager.h"
#include "processor/PluginProcess.h"

struct ProcessorDescriber : IParameterValueDescriber
{
    // Held by reference, not owned: the processor must outlive this describer.
    PluginProcess& p;
    explicit ProcessorDescriber (PluginProcess& pp) : p (pp) {}
    int getNumSteps (int) override { return 0; }
    juce::String& describeValue (juce::String& out, int index, int value) override
    {
        return p.describeIntValue (out, index, value);
    }
    juce::String& describeFloatValue (juce::String& out, int index, float value) override
    {
        return p.describeFloatValue (out, index, value);
    }
    juce::String& describeShortValue (juce::String& out, int index, int value) override
    {
        // The full text is built in a separate local, so out is not also the scratch string for
        // the unabbreviated form.
        juce::String text;
        return p.abbreviateValueText (out, index, p.describeIntValue (text, index, value));
    }
};
