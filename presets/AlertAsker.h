#pragma once
// The preset browser's questions and reports as modal alerts titled "Tarvo2" without an icon:
// OK and Cancel for a question, OK alone for a report.

#include "presets/PresetBrowserAsker.h"

class AlertAsker final : public PresetBrowserAsker
{
public:
    bool confirm (const juce::String& text) override;
    void report (const juce::String& text) override;

    /** The one the browsers use unless they are given another. */
    static PresetBrowserAsker& getDefault();
};
