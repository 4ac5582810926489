#pragma once
// The standalone program's main window: owns the core, the audio device manager and the
// processor player, shows the core's editor and is the core's play head with its own tempo
// and free-running position.

#include "core/StandalonePlayHead.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioDeviceWatch;
class CloseBoxUnderAlert;

class StandaloneFilterWindow : public juce::DocumentWindow,
                               public juce::AudioPlayHead,
                               public IStandalonePlayHead
{
public:
    /** Makes the core; the program uses createStandaloneCore. May return null or throw. */
    using CoreFactory = std::function<juce::AudioProcessor*()>;
    /** Called on the new device manager before it opens a device (tests add device types). */
    using DeviceManagerSetup = std::function<void (juce::AudioDeviceManager&)>;

    /** The product's core made as the program's own: its wrapper type says it runs standalone. */
    static juce::AudioProcessor* createStandaloneCore();

    /** The content size of the editor the window shows. */
    static constexpr int kContentWidth = 780;
    static constexpr int kContentHeight = 515;

    StandaloneFilterWindow (const juce::String& title, const juce::Colour& backgroundColour);
    StandaloneFilterWindow (const juce::String& title, const juce::Colour& backgroundColour,
                            CoreFactory makeCore, DeviceManagerSetup setUpDevices);
    /** Hands the window position and device setup to the core's preferences, then closes the
        device, deletes the editor and then the core. */
    ~StandaloneFilterWindow() override;

    //== juce::Component / juce::DocumentWindow ================================
    void resized() override;
    /** Answers any alert or dialog up as its Cancel (an alert's only button otherwise), then
        quits; the close button works while an alert is up too (CloseBoxUnderAlert). */
    void closeButtonPressed() override;
    void visibilityChanged() override;

    //== juce::AudioPlayHead: any thread ========================================
    /** The tempo, 4/4, the position and the playing flag; never recording or looping. */
    juce::Optional<PositionInfo> getPosition() const override;

    //== IStandalonePlayHead ====================================================
    void setTempo (float beatsPerMinute) override;
    void setPosition (double quarterNotes) override;
    void setPlaying (bool shouldPlay) override;

    /** Shows the modal "Audio & MIDI Configuration" dialog on the window's device manager. */
    virtual void showAudioSettingsDialog();

    /** The core, or null when it could not be created. */
    juce::AudioProcessor* getCore() const noexcept { return filter.get(); }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager.get(); }
    /** Empty while audio runs; else what the user was told because no audio device could be
        opened at start, or because the audio stopped since. */
    const juce::String& getDeviceProblem() const noexcept { return deviceProblem; }
    /** The text telling the user that no audio device could be opened (error may be empty). */
    static juce::String describeDeviceProblem (const juce::String& error);

private:
    void build (CoreFactory makeCore, const DeviceManagerSetup& setUpDevices);
    void setWindowIcon();
    void deleteFilter();
    void tellUserAboutDeviceProblem();
    void watchDevices();

    std::unique_ptr<juce::AudioProcessor> filter;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<AudioDeviceWatch> deviceWatch;
    std::unique_ptr<CloseBoxUnderAlert> closeBoxUnderAlert;
    juce::String deviceProblem;

    // Written on the message thread (tempo) and the audio thread (position), read on both.
    std::atomic<float> tempo { 120.0f };
    std::atomic<bool> playing { true };
    std::atomic<double> position { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};
