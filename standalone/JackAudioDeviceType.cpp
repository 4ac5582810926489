/*
 * Turns the port list of a JACK server into device names, and the chosen names into a device. A
 * scan replaces both stored lists; the name, index and creation calls read only those lists, so
 * they know nothing until scanForDevices has run.
 */
#include "standalone/JackAudioDeviceType.h"

#if JUCE_LINUX
 #include "standalone/JackAudioDevice.h"

namespace
{
void addClients (juce::StringArray& names, const juce::StringArray& ports)
{
    for (const auto& port : ports)
    {
        // "system:capture_1" gives "system", and a client with several ports is listed once.
        const auto client = port.upToFirstOccurrenceOf (":", false, false);
        if (client != JUCE_JACK_CLIENT_NAME)
            names.addIfNotAlreadyThere (client);
    }
}
} // namespace

JackAudioDeviceType::JackAudioDeviceType() : juce::AudioIODeviceType ("JACK") {}

void JackAudioDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();

    const auto* jack = JackLibrary::get();
    if (jack == nullptr)
        return;

    // A short-lived client of its own, so that the scan never disturbs an open device.
    jack_status_t status {};
    const auto scanName = juce::String (JUCE_JACK_CLIENT_NAME) + "Scan";
    if (auto* client = jack->client_open (scanName.toRawUTF8(), JackNoStartServer, &status))
    {
        // The directions cross over: what another client puts out is what this program can take
        // in.
        addClients (inputNames, jack->portNames (client, JackPortIsOutput));
        addClients (outputNames, jack->portNames (client, JackPortIsInput));
        jack->client_close (client);
    }
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool) const { return 0; }

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* d = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (d->inputName) : outputNames.indexOf (d->outputName);
    return -1;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String& inputDeviceName)
{
    const auto* jack = JackLibrary::get();
    // One known name is enough, so a device can have an input side or an output side alone. The
    // callback captures this type, which must therefore outlive the device.
    if (jack == nullptr || (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName)))
        return nullptr;
    return new JackAudioDevice (*jack, inputDeviceName, outputDeviceName, [this] { callDeviceChangeListeners(); });
}

#endif
