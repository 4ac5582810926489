#pragma once
// Lets a processor add elements of its own to stored programs.

#include <juce_core/juce_core.h>

class IPresetMeta
{
public:
    virtual ~IPresetMeta() = default;
    /** After the program's "Parameters" child has been written. */
    virtual void writeProgramExtras (juce::XmlElement& program) = 0;
    /** After the program's parameters have been read. */
    virtual void readProgramExtras (juce::XmlElement& program) = 0;
    /** When the program is initialised. */
    virtual void resetProgramExtras() = 0;
};
