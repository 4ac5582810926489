#pragma once
// The preset browser's questions and reports as the toolkit's alerts titled "Tarvo2": OK and
// Cancel for a question (asked and answered before anything happens), OK alone for a report.

#include "presets/PresetBrowserAsker.h"

class AlertAsker final : public PresetBrowserAsker
{
public:
    bool confirm (const juce::String& text) override;
    void report (const juce::String& text) override;

    /** The one the browsers use unless they are given another. */
    static PresetBrowserAsker& getDefault();
};
