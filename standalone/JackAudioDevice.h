#pragma once
// The standalone program's JACK device: one client named after the program, an input port for
// each output port of the chosen source client and an output port for each input port of the
// chosen destination ("Tarvo2:in_1", "Tarvo2:out_1", ...), connected to them when opened.
// The server sets the sample rate and block size; connections made elsewhere choose the
// channels that play.
//
// libjack stops its process thread with an asynchronous pthread_cancel (in jack_deactivate
// and jack_client_close). A thread cancelled inside the audio callback would unwind through
// code that may not throw and end the program, so the callback runs with cancellation held
// off; libjack's cancel then takes effect when the callback returns.

#include "standalone/JackLibrary.h"

#if JUCE_LINUX
 #include <juce_audio_devices/juce_audio_devices.h>

 #include <atomic>
 #include <functional>

class JackAudioDevice : public juce::AudioIODevice,
                        private juce::AsyncUpdater
{
public:
    /** Opens the client; getLastError() says if there is no server. `onChannelsChanged` is
        called on the message thread when connections made elsewhere change the channels. */
    JackAudioDevice (const JackLibrary& library, const juce::String& inputName,
                     const juce::String& outputName, std::function<void()> onChannelsChanged);
    ~JackAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

    const juce::String inputName, outputName;

private:
    static int processCallback (jack_nframes_t frames, void* device);
    static int xrunCallback (void* device);
    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* device);
    static void shutdownCallback (void* device);
    static void infoShutdownCallback (jack_status_t, const char*, void* device);

    void process (int frames);
    void serverWentAway();
    void handleAsyncUpdate() override;
    void updateActivePorts();
    juce::StringArray channelNames (const juce::String& clientName, bool forInput) const;
    void connectChannels (const juce::String& clientName, bool forInput, const juce::BigInteger& wanted);
    int latency (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode);

    const JackLibrary& jack;
    // Null once the server has gone: the client is then the server's to drop, not ours to close.
    std::atomic<jack_client_t*> client { nullptr };
    std::atomic<bool> deviceIsOpen { false };
    juce::String lastError;

    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::HeapBlock<const float*> inputs;
    juce::HeapBlock<float*> outputs;
    juce::Array<jack_port_t*> inputPorts, outputPorts;
    juce::BigInteger activeInputChannels, activeOutputChannels;
    std::atomic<int> xruns { 0 };
    std::function<void()> notifyChannelsChanged;

    JUCE_DECLARE_NON_COPYABLE (JackAudioDevice)
};

#endif
