#include "standalone/AudioDeviceWatch.h"

AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& m, LossHandler loss, RecoveryHandler recovery)
    : manager (m),
      onLoss (std::move (loss)),
      onRecovery (std::move (recovery)),
      wasRunning (isRunning (m)),
      lastType (m.getCurrentAudioDeviceType())
{
    manager.addChangeListener (this);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
    manager.removeChangeListener (this);
}

bool AudioDeviceWatch::isRunning (juce::AudioDeviceManager& m)
{
    auto* device = m.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool AudioDeviceWatch::hasDeadDevice (juce::AudioDeviceManager& m)
{
    return m.getCurrentAudioDevice() != nullptr && ! isRunning (m);
}

bool AudioDeviceWatch::currentTypeOffersNoDevice() const
{
    auto* type = manager.getCurrentDeviceTypeObject();
    return type == nullptr || (type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty());
}

void AudioDeviceWatch::changeListenerCallback (juce::ChangeBroadcaster*) { check(); }

void AudioDeviceWatch::check()
{
    juce::String reason;
    if (hasDeadDevice (manager))
    {
        // Told once; closed once it has finished stopping (timerCallback).
        auto* device = manager.getCurrentAudioDevice();
        if (device != deadDevice)
        {
            deadDevice = device;
            waitedForClose = 0;
            reason = "the " + device->getTypeName() + " device \"" + device->getName() + "\" stopped";
        }
        startTimer (kCloseCheckMs);
    }

    const bool running = isRunning (manager);
    const auto type = manager.getCurrentAudioDeviceType();
    const bool typeChanged = type != lastType;
    if (! running && reason.isEmpty() && deadDevice == nullptr && (wasRunning || typeChanged)
        && currentTypeOffersNoDevice())
        reason = type.isNotEmpty() ? "no " + type + " device was found" : juce::String ("no device was found");

    const bool recovered = running && ! wasRunning;
    wasRunning = running;
    lastType = type;

    if (reason.isNotEmpty() && onLoss != nullptr)
        onLoss (reason);
    else if (recovered && onRecovery != nullptr)
        onRecovery();
}

void AudioDeviceWatch::timerCallback()
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || device != deadDevice || isRunning (manager))
    {
        // Replaced, closed or running again meanwhile.
        stopTimer();
        deadDevice = nullptr;
        return;
    }
    waitedForClose += kCloseCheckMs;
    // A device that has left its close() says it is no longer open; one that never says so is
    // closed after a while all the same.
    if (device->isOpen() && waitedForClose < kCloseWaitMs)
        return;
    stopTimer();
    // Closing it: choosing the device again then opens a new one instead of finding this one.
    manager.closeAudioDevice();
    deadDevice = nullptr;
}
