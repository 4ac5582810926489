#pragma once
// The settings of one audio device type: output and input device, active channels (as stereo
// pairs), sample rate, buffer size and the device's own control panel. Every change is
// applied to the device manager at once; every change message of the manager rebuilds it.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KUVAudioDeviceSelector
{
/** The manager and channel limits a settings panel works with. */
struct DeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = true;
};

class AudioDeviceSettingsPanel : public juce::Component,
                                 public juce::ComboBox::Listener,
                                 public juce::ChangeListener,
                                 public juce::Button::Listener
{
public:
    class ChannelSelectorListBox;

    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const DeviceSetupDetails& setup,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button* button) override;

    /** Rebuilds every control from the device manager, lays out and sets the height. */
    void refresh();

    // The controls as currently shown (null when absent), for the dialog's checks.
    juce::ComboBox* getOutputDeviceBox() const noexcept { return outputDeviceBox.get(); }
    juce::ComboBox* getInputDeviceBox() const noexcept { return inputDeviceBox.get(); }
    juce::ComboBox* getSampleRateBox() const noexcept { return sampleRateBox.get(); }
    juce::ComboBox* getBufferSizeBox() const noexcept { return bufferSizeBox.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return outputChanList.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return inputChanList.get(); }
    juce::Button* getControlPanelButton() const noexcept { return showUIButton.get(); }

    /** The item text of a buffer size: "512 samples (11.6 ms)". */
    static juce::String bufferSizeText (int samples, double sampleRate);

private:
    void updateDeviceBoxes();
    void updateChannelLists (juce::AudioIODevice& device);
    void updateSampleRateBox (juce::AudioIODevice& device);
    void updateBufferSizeBox (juce::AudioIODevice& device);
    void selectCurrentDevices();
    void fitHeight();
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, juce::Component& owner);
    /** Creates the box with its label once; later calls keep it. */
    void ensureBox (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<juce::Label>& label,
                    const juce::String& labelText);

    juce::AudioIODeviceType& type;
    const DeviceSetupDetails setup;
    const juce::Font labelFont { 13.0f, juce::Font::bold };

    std::unique_ptr<juce::ComboBox> outputDeviceBox, inputDeviceBox, sampleRateBox, bufferSizeBox;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel;
    std::unique_ptr<juce::Label> inputChanLabel, outputChanLabel;
    std::unique_ptr<juce::TextButton> showUIButton, showAdvancedSettingsButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};
} // namespace KUVAudioDeviceSelector
