#pragma once
// The "Audio & MIDI Configuration" dialog's content: the device type, the type's settings
// panel and the MIDI inputs, always showing the device manager's live setup.

#include "standalone/AudioDeviceSettingsPanel.h"
#include "standalone/DeviceTypeBox.h"
#include "standalone/MidiInputSelectorComponentListBox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KUVAudioDeviceSelector
{
class AudioDeviceSelectorComponent : public juce::Component,
                                     public juce::ComboBox::Listener,
                                     public juce::Button::Listener,
                                     public juce::ChangeListener
{
public:
    AudioDeviceSelectorComponent (juce::AudioDeviceManager& manager, int minInputChannels, int maxInputChannels,
                                  int minOutputChannels, int maxOutputChannels);
    ~AudioDeviceSelectorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ComboBox* getDeviceTypeBox() const noexcept { return deviceTypeBox.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return settingsPanel.get(); }
    MidiInputSelectorComponentListBox& getMidiInputList() noexcept { return midiInputsList; }

private:
    /** After a type change left no device open: opens the type's default output and input. */
    void openDefaultDevices (juce::AudioIODeviceType& type);
    /** The shown type picked again: when no device of it runs, looks for its devices afresh and
        opens its default output and input; a running device stays as it is. */
    void reopenShownType();

    juce::AudioDeviceManager& deviceManager;
    const juce::Font labelFont { 13.0f, juce::Font::bold };
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs = true;
    const bool hideAdvancedOptionsWithButton = false;

    std::unique_ptr<DeviceTypeBox> deviceTypeBox;
    std::unique_ptr<juce::Label> deviceTypeLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> settingsPanel;
    juce::String settingsPanelType;
    MidiInputSelectorComponentListBox midiInputsList;
    juce::Label midiInputsLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSelectorComponent)
};
} // namespace KUVAudioDeviceSelector
