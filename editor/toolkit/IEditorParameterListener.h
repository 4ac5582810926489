#pragma once
// The editor's side of a model change: told after the widgets bound to the parameter were.

#include <juce_core/juce_core.h>

class ClosedParameterInternal;

class IEditorParameterListener
{
public:
    virtual ~IEditorParameterListener() = default;
    /** An exposed parameter moved by 1e-6 or more. Message thread. */
    virtual void parameterChanged (int parameterIndex, float normalisedValue) = 0;
    /** A closed parameter's state changed. Message thread. */
    virtual void parameterStateChanged (int parameterIndex, const ClosedParameterInternal& state) = 0;

protected:
    IEditorParameterListener() = default;
};
