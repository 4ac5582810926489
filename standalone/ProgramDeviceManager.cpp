/*
 * Appends the JACK type after JUCE's own on Linux; the array then owns the object.
 */
#include "standalone/ProgramDeviceManager.h"

#include "standalone/JackAudioDeviceType.h"

void ProgramDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
   #if JUCE_LINUX
    types.add (new JackAudioDeviceType());
   #endif
}
