#pragma once
// The "JACK" device type of the standalone program: the clients of a running server that offer
// audio ports, as input devices (clients with output ports) and output devices (clients with
// input ports), the program's own client left out. Offers nothing when JACK is not installed or
// no server runs.

#include "standalone/JackLibrary.h"

#if JUCE_LINUX
 #include <juce_audio_devices/juce_audio_devices.h>

class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    JackAudioDeviceType();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE (JackAudioDeviceType)
};

#endif
