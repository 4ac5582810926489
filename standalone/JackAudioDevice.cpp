/*
 * Drives one JACK client as an audio device on Linux. The constructor opens the client and
 * registers its ports; open() activates it and connects the wanted ports, and start() publishes
 * the callback that process() calls on JACK's thread. Which channels are active is read back from
 * the actual connections by updateActivePorts(), not taken from the request. callbackLock keeps
 * the callback pointer and the channel masks from changing under the process thread. A null client
 * means that no server was reached or that it has gone.
 */
#include "standalone/JackAudioDevice.h"

#if JUCE_LINUX
 #include "standalone/CancellationHeldOff.h"

namespace
{
void ignoreJackError (const char*) {}
} // namespace

JackAudioDevice::JackAudioDevice (const JackLibrary& library, const juce::String& inName,
                                  const juce::String& outName, std::function<void()> onChannelsChanged)
    : juce::AudioIODevice (outName.isEmpty() ? inName : outName, "JACK"),
      inputName (inName),
      outputName (outName),
      jack (library),
      notifyChannelsChanged (std::move (onChannelsChanged))
{
    jack_status_t status {};
    jack_client_t* c = jack.client_open (JUCE_JACK_CLIENT_NAME, JackNoStartServer, &status);
    if (c == nullptr)
    {
        lastError = "No JACK client running";
        return;
    }
    jack.set_error_function (ignoreJackError);
    // Stored before the port loops, since channelNames() reads it to ask the server for the names.
    client = c;

    // A port for each channel the chosen clients offer, whether or not it is played. A port the
    // server refuses stays null and is never played.
    const auto ins = getInputChannelNames().size();
    // Null results are added too, so that index i in the array stays channel i. The port names
    // count from 1: channel 0 is "in_1".
    for (int i = 0; i < ins; ++i)
        inputPorts.add (jack.port_register (c, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    const auto outs = getOutputChannelNames().size();
    for (int i = 0; i < outs; ++i)
        outputPorts.add (jack.port_register (c, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    // Sized here so that process() need not allocate; the extra entry keeps the block non-empty
    // when there are no ports.
    inputs.calloc (inputPorts.size() + 1);
    outputs.calloc (outputPorts.size() + 1);
}

JackAudioDevice::~JackAudioDevice()
{
    cancelPendingUpdate();
    close();
    // close() above still needs the client to deactivate it. After a server shutdown the pointer
    // is already null and nothing is left to close.
    if (auto* c = client.exchange (nullptr))
        jack.client_close (c);
}

juce::StringArray JackAudioDevice::channelNames (const juce::String& clientName, bool forInput) const
{
    // A device's inputs are its source client's outputs, and the other way round.
    juce::StringArray names;
    // Full names have the form client:port, so "system:capture_1" gives "capture_1" for the client
    // "system". The order of this listing is the channel numbering that connectChannels() counts
    // by.
    for (const auto& port : jack.portNames (client.load(), forInput ? JackPortIsOutput : JackPortIsInput))
        if (port.upToFirstOccurrenceOf (":", false, false) == clientName)
            names.add (port.fromFirstOccurrenceOf (":", false, false));
    return names;
}

juce::StringArray JackAudioDevice::getInputChannelNames() { return channelNames (inputName, true); }
juce::StringArray JackAudioDevice::getOutputChannelNames() { return channelNames (outputName, false); }

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    // The one choice offered is the server's current rate. Buffer sizes are handled alike, and
    // open() ignores its arguments for both.
    juce::Array<double> rates;
    if (client.load() != nullptr)
        rates.add (getCurrentSampleRate());
    return rates;
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;
    if (client.load() != nullptr)
        sizes.add (getCurrentBufferSizeSamples());
    return sizes;
}

int JackAudioDevice::getDefaultBufferSize() { return getCurrentBufferSizeSamples(); }

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    auto* c = client.load();
    return c != nullptr ? static_cast<int> (jack.get_buffer_size (c)) : 0;
}

double JackAudioDevice::getCurrentSampleRate()
{
    auto* c = client.load();
    return c != nullptr ? static_cast<double> (jack.get_sample_rate (c)) : 0.0;
}

void JackAudioDevice::connectChannels (const juce::String& clientName, bool forInput,
                                       const juce::BigInteger& wanted)
{
    auto* c = client.load();
    const auto& ours = forInput ? inputPorts : outputPorts;
    int index = 0;
    for (const auto& port : jack.portNames (c, forInput ? JackPortIsOutput : JackPortIsInput))
    {
        if (port.upToFirstOccurrenceOf (":", false, false) != clientName)
            continue;
        // index counts only this client's ports and moves on past unwanted ones. With wanted =
        // {1}, "system:capture_1" is passed over and "system:capture_2" is connected to "in_2".
        // JACK takes the source port first, hence the two argument orders.
        if (wanted[index] && index < ours.size() && ours[index] != nullptr)
        {
            const char* mine = jack.port_name (ours[index]);
            if (forInput)
                jack.connect (c, port.toRawUTF8(), mine);
            else
                jack.connect (c, mine, port.toRawUTF8());
        }
        ++index;
    }
}

juce::String JackAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double, int)
{
    auto* c = client.load();
    if (c == nullptr)
    {
        lastError = "No JACK client running";
        return lastError;
    }

    lastError.clear();
    // Deactivates the client first, because JACK wants its callbacks set before activation; ports
    // can be connected only after it.
    close();

    xruns.store (0, std::memory_order_relaxed);
    jack.set_process_callback (c, processCallback, this);
    jack.set_port_connect_callback (c, portConnectCallback, this);
    jack.on_shutdown (c, shutdownCallback, this);
    jack.on_info_shutdown (c, infoShutdownCallback, this);
    jack.set_xrun_callback (c, xrunCallback, this);
    if (jack.activate (c) != 0)
    {
        lastError = "The JACK client could not be activated";
        return lastError;
    }
    deviceIsOpen = true;

    connectChannels (inputName, true, inputChannels);
    connectChannels (outputName, false, outputChannels);
    // Called directly so that the channel masks are up to date when open() returns, without
    // waiting for the asynchronous update.
    updateActivePorts();
    return lastError;
}

void JackAudioDevice::close()
{
    stop();

    if (auto* c = client.load())
    {
        // Stops the process thread; it leaves any callback it is in first.
        jack.deactivate (c);
        // Each callback tests its argument, so with null passed a late call does nothing.
        jack.set_xrun_callback (c, xrunCallback, nullptr);
        jack.set_process_callback (c, processCallback, nullptr);
        jack.set_port_connect_callback (c, portConnectCallback, nullptr);
        jack.on_shutdown (c, shutdownCallback, nullptr);
        jack.on_info_shutdown (c, infoShutdownCallback, nullptr);
    }
    // Comes last, after the callback has been told of the stop: AudioDeviceWatch reads isOpen() to
    // learn that this function is through.
    deviceIsOpen = false;
}

bool JackAudioDevice::isOpen() { return deviceIsOpen; }

void JackAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen || newCallback == callback)
        return;
    // The new callback prepares before process() can reach it, and outside the lock so that audio
    // is not held up. The old one is told it stopped only after the swap, when process() can no
    // longer be inside it. A null callback makes this a plain stop.
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    auto* oldCallback = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }
    if (oldCallback != nullptr)
        oldCallback->audioDeviceStopped();
}

void JackAudioDevice::stop() { start (nullptr); }
bool JackAudioDevice::isPlaying() { return callback != nullptr; }
juce::String JackAudioDevice::getLastError() { return lastError; }
int JackAudioDevice::getXRunCount() const noexcept { return xruns.load (std::memory_order_relaxed); }

juce::BigInteger JackAudioDevice::getActiveOutputChannels() const
{
    const juce::ScopedLock sl (callbackLock);
    return activeOutputChannels;
}

juce::BigInteger JackAudioDevice::getActiveInputChannels() const
{
    const juce::ScopedLock sl (callbackLock);
    return activeInputChannels;
}

int JackAudioDevice::latency (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode)
{
    int most = 0;
    if (client.load() == nullptr)
        return most;
    // The slowest port counts: maxima of 256 and 512 frames give 512.
    for (auto* port : ports)
    {
        if (port == nullptr)
            continue;
        jack_latency_range_t range {};
        jack.port_get_latency_range (port, mode, &range);
        most = juce::jmax (most, static_cast<int> (range.max));
    }
    return most;
}

int JackAudioDevice::getOutputLatencyInSamples() { return latency (outputPorts, JackPlaybackLatency); }
int JackAudioDevice::getInputLatencyInSamples() { return latency (inputPorts, JackCaptureLatency); }

void JackAudioDevice::process (int frames)
{
    const auto n = static_cast<jack_nframes_t> (frames);
    // Held for the whole block, so start() cannot swap the callback, nor updateActivePorts() the
    // masks, midway.
    const juce::ScopedLock sl (callbackLock);

    int ins = 0, outs = 0;
    // Active ports are packed without gaps: with channels 0 and 2 active, inputs[0] is port 0 and
    // inputs[1] is port 2. Buffers are fetched anew for each block because JACK may move them.
    for (int i = 0; i < inputPorts.size(); ++i)
        if (activeInputChannels[i] && inputPorts.getUnchecked (i) != nullptr)
            if (auto* buffer = static_cast<const float*> (jack.port_get_buffer (inputPorts.getUnchecked (i), n)))
                inputs[ins++] = buffer;
    for (int i = 0; i < outputPorts.size(); ++i)
        if (activeOutputChannels[i] && outputPorts.getUnchecked (i) != nullptr)
            if (auto* buffer = static_cast<float*> (jack.port_get_buffer (outputPorts.getUnchecked (i), n)))
                outputs[outs++] = buffer;

    if (callback != nullptr)
    {
        if (ins + outs > 0)
            callback->audioDeviceIOCallbackWithContext (inputs.getData(), ins, outputs.getData(), outs, frames, {});
    }
    else
    {
        // The server uses these buffers regardless, so they are silenced rather than left with old
        // content.
        for (int i = 0; i < outs; ++i)
            juce::FloatVectorOperations::clear (outputs[i], frames);
    }
}

int JackAudioDevice::processCallback (jack_nframes_t frames, void* device)
{
    // A cancel in the middle would unwind through process() and the program's callback while
    // callbackLock is held.
    if (device != nullptr)
        withCancellationHeldOff ([&] { static_cast<JackAudioDevice*> (device)->process (static_cast<int> (frames)); });
    return 0;
}

int JackAudioDevice::xrunCallback (void* device)
{
    if (device != nullptr)
        ++static_cast<JackAudioDevice*> (device)->xruns;
    return 0;
}

void JackAudioDevice::portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* device)
{
    // This arrives on a JACK thread. The update queries JACK and restarts the callback, so it is
    // left to the message thread; several changes before it runs merge into one update.
    if (device != nullptr)
        static_cast<JackAudioDevice*> (device)->triggerAsyncUpdate();
}

void JackAudioDevice::handleAsyncUpdate() { updateActivePorts(); }

void JackAudioDevice::updateActivePorts()
{
    juce::BigInteger ins, outs;
    if (client.load() != nullptr)
    {
        for (int i = 0; i < inputPorts.size(); ++i)
            if (auto* port = inputPorts.getUnchecked (i); port != nullptr && jack.port_connected (port))
                ins.setBit (i);
        for (int i = 0; i < outputPorts.size(); ++i)
            if (auto* port = outputPorts.getUnchecked (i); port != nullptr && jack.port_connected (port))
                outs.setBit (i);
    }

    {
        // JACK also reports connections between other clients' ports; when the masks are unchanged
        // the audio is not interrupted for them.
        const juce::ScopedLock sl (callbackLock);
        if (ins == activeInputChannels && outs == activeOutputChannels)
            return;
    }

    // The callback is told of the new channels by starting it again.
    auto* oldCallback = callback;
    stop();
    {
        // The masks change between stop and start, so the callback can read the new set in
        // audioDeviceAboutToStart() before a block with those channels reaches it.
        const juce::ScopedLock sl (callbackLock);
        activeInputChannels = ins;
        activeOutputChannels = outs;
    }
    if (oldCallback != nullptr)
        start (oldCallback);
    if (notifyChannelsChanged != nullptr)
        notifyChannelsChanged();
}

void JackAudioDevice::serverWentAway()
{
    // The server has dropped the client: nothing of it may be used again. The callback is
    // told audio stopped, which tells the program.
    client = nullptr;
    // With client null this makes no JACK call, but it still stops the callback and marks the
    // device closed, which is the state AudioDeviceWatch takes for a dead device.
    close();
}

void JackAudioDevice::shutdownCallback (void* device)
{
    if (device != nullptr)
        withCancellationHeldOff ([&] { static_cast<JackAudioDevice*> (device)->serverWentAway(); });
}

void JackAudioDevice::infoShutdownCallback (jack_status_t, const char*, void* device)
{
    shutdownCallback (device);
}

#endif
