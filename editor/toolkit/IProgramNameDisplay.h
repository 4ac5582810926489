#pragma once
// The widget that shows the program's name (widget 100003, the toolkit's program-name display).

#include <juce_core/juce_core.h>

class IProgramNameDisplay
{
public:
    virtual ~IProgramNameDisplay() = default;
    virtual void setName (const juce::String& name) = 0;

protected:
    IProgramNameDisplay() = default;
};
