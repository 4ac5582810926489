#pragma once
// The MIDI inputs with a tick box each; ticking enables the input on the device manager.
// The list follows inputs that are plugged in or removed while it is shown.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace KUVAudioDeviceSelector
{
class MidiInputSelectorComponentListBox : public juce::ListBox,
                                          public juce::ListBoxModel,
                                          private juce::Timer
{
public:
    MidiInputSelectorComponentListBox (juce::AudioDeviceManager& manager, const juce::String& noItemsMessage);

    /** Where the list reads the available inputs (juce::MidiInput::getAvailableDevices; tests
        put a list of their own). */
    using InputLister = juce::Array<juce::MidiDeviceInfo> (*)();
    static void setInputLister (InputLister lister) noexcept;

    /** Re-reads the available MIDI inputs; repaints. */
    void refresh();
    /** max (2 rows, min (all rows, preferredHeight)). */
    int getBestHeight (int preferredHeight);
    const juce::Array<juce::MidiDeviceInfo>& getItems() const noexcept { return items; }
    /** Enables or disables the input of the row, as a click on its tick box does. */
    void flipEnablement (int row);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

private:
    void timerCallback() override;
    int getTickRight() const { return getRowHeight() + 5; }

    juce::AudioDeviceManager& deviceManager;
    const juce::String noItemsMessage;
    juce::Array<juce::MidiDeviceInfo> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSelectorComponentListBox)
};
} // namespace KUVAudioDeviceSelector
