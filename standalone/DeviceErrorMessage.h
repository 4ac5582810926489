#pragma once
// The device settings' error message: a modal "OK" alert titled with the program's name.

#include <juce_core/juce_core.h>

#include <functional>

namespace KUVAudioDeviceSelector
{
/** "Error when trying to open audio device: " followed by the device manager's error text. */
juce::String deviceErrorText (const juce::String& error);
/** Shows deviceErrorText (error) to the user; message thread. */
void showDeviceError (const juce::String& error);
/** Replaces the alert (tests record the texts instead); an empty function restores it. */
void setDeviceErrorHandler (std::function<void (const juce::String& text)> handler);
} // namespace KUVAudioDeviceSelector
