/*
 * Puts the preset browser's questions and reports into modal alerts through one shared instance.
 */
#include "presets/AlertAsker.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool AlertAsker::confirm (const juce::String& text)
{
    // Without a callback the call blocks until the box closes; true means OK.
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Tarvo2", text, "OK", "Cancel",
                                               nullptr, nullptr);
}

void AlertAsker::report (const juce::String& text)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::NoIcon, "Tarvo2", text, "OK");
}

PresetBrowserAsker& AlertAsker::getDefault()
{
    static AlertAsker asker;
    return asker;
}
