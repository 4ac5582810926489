#include "presets/AlertAsker.h"

#include "editor/toolkit/Messages.h"

bool AlertAsker::confirm (const juce::String& text) { return showMessage (text, true); }

void AlertAsker::report (const juce::String& text) { showMessage (text, false); }

PresetBrowserAsker& AlertAsker::getDefault()
{
    static AlertAsker asker;
    return asker;
}
