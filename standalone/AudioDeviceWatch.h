#pragma once
// Watches the standalone program's audio device manager for audio that stops without the user
// asking: a device that dies under the program (the JACK server stopped, a card unplugged) or a
// device type chosen that offers no device. A dead device is closed, so that choosing it again
// opens it afresh; not at once, though: it stops on a thread of its own (JACK's shutdown
// callback) and may still be inside its own close() when the change message arrives here. Whoever owns the watch is told once per loss, with a short reason. Choosing
// "<< none >>", or a device that fails to open (the settings dialog says so itself), is not a loss.
// Message thread only; the manager's change messages drive it.

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

class AudioDeviceWatch : private juce::ChangeListener,
                         private juce::Timer
{
public:
    /** Called on the message thread with a reason such as "the JACK device stopped". */
    using LossHandler = std::function<void (const juce::String& reason)>;
    /** Called when audio runs again after a loss. */
    using RecoveryHandler = std::function<void()>;

    AudioDeviceWatch (juce::AudioDeviceManager& manager, LossHandler onLoss, RecoveryHandler onRecovery);
    ~AudioDeviceWatch() override;

    /** Whether a device is open and playing. */
    static bool isRunning (juce::AudioDeviceManager& manager);
    /** Whether a device exists that is no longer open or playing (it stopped by itself). */
    static bool hasDeadDevice (juce::AudioDeviceManager& manager);

    /** Looks at the manager now (the change messages that follow do the same). */
    void check();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    bool currentTypeOffersNoDevice() const;

    /** How often a dead device is looked at until it has closed, and how long at most. */
    static constexpr int kCloseCheckMs = 100;
    static constexpr int kCloseWaitMs = 2000;

    juce::AudioDeviceManager& manager;
    LossHandler onLoss;
    RecoveryHandler onRecovery;
    bool wasRunning;
    juce::String lastType;
    /** The dead device the user was told of, until it is closed; never dereferenced. */
    const juce::AudioIODevice* deadDevice = nullptr;
    int waitedForClose = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceWatch)
};
