#pragma once
// The standalone program's audio device manager: JUCE's own device types, with the program's
// JACK type (standalone/JackAudioDeviceType.h) on Linux.

#include <juce_audio_devices/juce_audio_devices.h>

class ProgramDeviceManager : public juce::AudioDeviceManager
{
public:
    ProgramDeviceManager() = default;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
