#pragma once
// The list of a device's input or output channels (or stereo pairs of them) with a tick box
// per entry; flipping an entry applies the new channel set within the panel's limits.

#include "standalone/AudioDeviceSettingsPanel.h"

namespace KUVAudioDeviceSelector
{
class AudioDeviceSettingsPanel::ChannelSelectorListBox : public juce::ListBox,
                                                          public juce::ListBoxModel
{
public:
    enum Kind
    {
        inputChannels = 0,
        outputChannels = 1
    };

    ChannelSelectorListBox (const DeviceSetupDetails& setup, Kind kind, const juce::String& noItemsMessage);

    /** Re-reads the channel names from the current device. */
    void refresh();
    /** Height for the rows, at least two rows and at most maxHeight (in whole rows). */
    int getBestHeight (int maxHeight);
    const juce::StringArray& getItems() const noexcept { return items; }
    /** Flips an entry (a channel, or a pair) as a click on its tick box does. */
    void flipEnablement (int row);

    void paintOverChildren (juce::Graphics& g) override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    /** "Out 1" and "Out 2" give "Out 1 + 2": the second name loses the start it shares. */
    static juce::String pairName (const juce::String& first, const juce::String& second);
    /** Switches an entry on or off keeping between minimum and maximum entries active. */
    static void flipBit (juce::BigInteger& bits, int index, int minimum, int maximum);

private:
    bool isActive (int row) const;
    int getTickRight() const { return getRowHeight() + 5; }

    const DeviceSetupDetails setup;
    const Kind kind;
    const juce::String noItemsMessage;
    juce::StringArray items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
};
} // namespace KUVAudioDeviceSelector
