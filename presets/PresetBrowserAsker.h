#pragma once
// How the preset browser asks the user a question or tells of a failure. The browser's
// components take one of these, so their logic runs without a display; the product passes
// the toolkit's alerts (titled "Tarvo2", OK and Cancel).

#include <juce_core/juce_core.h>

class PresetBrowserAsker
{
public:
    virtual ~PresetBrowserAsker() = default;
    /** Shows the text with OK and Cancel; true for OK. Message thread. */
    virtual bool confirm (const juce::String& text) = 0;
    /** Shows the text with OK only. Message thread. */
    virtual void report (const juce::String& text) = 0;

protected:
    PresetBrowserAsker() = default;
};
