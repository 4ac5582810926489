/*
 * Builds the text of a device error and passes it to the installed handler, or to an alert box
 * when none is set.
 */
#include "standalone/DeviceErrorMessage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KUVAudioDeviceSelector
{
namespace
{
std::function<void (const juce::String&)>& handlerSlot()
{
    // Made at first use and shared by setDeviceErrorHandler() and showDeviceError(), so it exists
    // whichever of them runs first.
    static std::function<void (const juce::String&)> handler;
    return handler;
}
} // namespace

juce::String deviceErrorText (const juce::String& error)
{
    return "Error when trying to open audio device: " + error;
}

void showDeviceError (const juce::String& error)
{
    const auto text = deviceErrorText (error);
    if (auto& handler = handlerSlot())
        handler (text);
    else
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::NoIcon, "Tarvo2", text, "OK");
}

void setDeviceErrorHandler (std::function<void (const juce::String&)> handler)
{
    handlerSlot() = std::move (handler);
}
} // namespace KUVAudioDeviceSelector
