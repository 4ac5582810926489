/*
 * Shows and edits one device type's setup: devices, active channels, sample rate and buffer size.
 * refresh() rebuilds the controls from the manager's current device, and runs at construction and
 * on each of the manager's change messages. A choice in a box travels the other way:
 * comboBoxChanged() writes it into a copy of the manager's setup and applies it, and the display
 * then follows what the manager really opened. The boxes are filled and selected silently, so a
 * refresh does not trigger another device change.
 */
#include "standalone/AudioDeviceSettingsPanel.h"

#include "standalone/ChannelSelectorListBox.h"
#include "standalone/DeviceErrorMessage.h"

namespace KUVAudioDeviceSelector
{
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const DeviceSetupDetails& s,
                                                    bool hideAdvancedOptionsWithButton)
    : type (t), setup (s)
{
    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> ("Show advanced settings...");
        addAndMakeVisible (*showAdvancedSettingsButton);
        showAdvancedSettingsButton->addListener (this);
    }

    // The scan has to precede refresh(), which asks the type for its device names; JUCE requires a
    // scan before that.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
    refresh();
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
}

std::unique_ptr<juce::Label> AudioDeviceSettingsPanel::makeLabel (const juce::String& text, juce::Component& owner)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (labelFont);
    label->setJustificationType (juce::Justification::centredRight);
    // Attached to the left of its owner, the label follows it by itself, which is why resized()
    // places no labels.
    label->attachToComponent (&owner, true);
    return label;
}

void AudioDeviceSettingsPanel::ensureBox (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<juce::Label>& label,
                                          const juce::String& labelText)
{
    // An existing box is kept, so repeated refreshes neither replace the component nor register
    // the listener twice.
    if (box != nullptr)
        return;
    box = std::make_unique<juce::ComboBox>();
    addAndMakeVisible (*box);
    label = makeLabel (labelText, *box);
    box->addListener (this);
}

juce::String AudioDeviceSettingsPanel::bufferSizeText (int samples, double sampleRate)
{
    // Falls back to 48000 when the device reports no rate, which avoids a division by zero. 512
    // samples read "10.7 ms" at 48000 and "11.6 ms" at 44100.
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return juce::String (samples) + " samples (" + juce::String ((double) samples * 1000.0 / rate, 1) + " ms)";
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

void AudioDeviceSettingsPanel::refresh()
{
    // Filling the boxes leaves "<< none >>" selected in each, so selectCurrentDevices() has to
    // come after it.
    updateDeviceBoxes();

    // Whether there is a control panel depends on the current device, so the button is made anew
    // on each refresh.
    showUIButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> ("show this device's control panel",
                                                          "opens the device's own control panel");
        addAndMakeVisible (*showUIButton);
        showUIButton->addListener (this);
    }

    selectCurrentDevices();

    if (device != nullptr)
    {
        updateChannelLists (*device);
        updateSampleRateBox (*device);
        updateBufferSizeBox (*device);
    }
    else
    {
        // Rates and buffer sizes come from an open device; without one their boxes are removed,
        // not left empty.
        sampleRateLabel.reset();
        sampleRateBox.reset();
        bufferSizeLabel.reset();
        bufferSizeBox.reset();
        if (outputDeviceBox != nullptr)
            outputDeviceBox->setSelectedId (-1, juce::dontSendNotification);
        if (inputDeviceBox != nullptr)
            inputDeviceBox->setSelectedId (-1, juce::dontSendNotification);
    }

    fitHeight();
}

void AudioDeviceSettingsPanel::updateDeviceBoxes()
{
    const bool separate = type.hasSeparateInputsAndOutputs();
    const auto fill = [this] (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<juce::Label>& label,
                              const juce::String& labelText, bool wantInputs)
    {
        ensureBox (box, label, labelText);
        box->clear (juce::dontSendNotification);
        const auto names = type.getDeviceNames (wantInputs);
        for (int i = 0; i < names.size(); ++i)
            box->addItem (names[i], i + 1);
        // The id is -1 because real devices count from 1 and a ComboBox reserves 0.
        // comboBoxChanged() relies on this and takes only ids above 0 as devices.
        box->addItem ("<< none >>", -1);
        box->setSelectedId (-1, juce::dontSendNotification);
    };

    // For a type with combined devices the output box serves as the one "device:" box, so it
    // appears even when no output channels are allowed. The input box then stays away.
    if (setup.maxNumOutputChannels > 0 || ! separate)
        fill (outputDeviceBox, outputDeviceLabel, separate ? "output:" : "device:", false);
    else
    {
        outputDeviceLabel.reset();
        outputDeviceBox.reset();
    }

    if (setup.maxNumInputChannels > 0 && separate)
        fill (inputDeviceBox, inputDeviceLabel, "input:", true);
    else
    {
        inputDeviceLabel.reset();
        inputDeviceBox.reset();
    }
}

void AudioDeviceSettingsPanel::selectCurrentDevices()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    // Index 2 selects id 3. No device selects "<< none >>" through -1, while a device not found on
    // this side has index -1, hence id 0, and leaves the box without a selection.
    if (outputDeviceBox != nullptr)
        outputDeviceBox->setSelectedId (device != nullptr ? type.getIndexOfDevice (device, false) + 1 : -1,
                                        juce::dontSendNotification);
    if (inputDeviceBox != nullptr)
        inputDeviceBox->setSelectedId (device != nullptr ? type.getIndexOfDevice (device, true) + 1 : -1,
                                       juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateChannelLists (juce::AudioIODevice& device)
{
    const auto update = [this] (std::unique_ptr<ChannelSelectorListBox>& list, std::unique_ptr<juce::Label>& label,
                                bool shown, ChannelSelectorListBox::Kind kind, const char* message,
                                const char* labelText)
    {
        // A list appears only where there is a choice: with a minimum of 2, a device with 2
        // channels shows none and one with 8 does. The label goes before the list it is attached
        // to.
        if (! shown)
        {
            label.reset();
            list.reset();
            return;
        }
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox> (setup, kind, message);
            addAndMakeVisible (*list);
            label = makeLabel (labelText, *list);
        }
        list->refresh();
    };

    update (outputChanList, outputChanLabel,
            setup.maxNumOutputChannels > 0 && setup.minNumOutputChannels < device.getOutputChannelNames().size(),
            ChannelSelectorListBox::outputChannels, "(no audio output channels found)", "active output channels:");
    update (inputChanList, inputChanLabel,
            setup.maxNumInputChannels > 0 && setup.minNumInputChannels < device.getInputChannelNames().size(),
            ChannelSelectorListBox::inputChannels, "(no audio input channels found)", "active input channels:");
}

void AudioDeviceSettingsPanel::updateSampleRateBox (juce::AudioIODevice& device)
{
    ensureBox (sampleRateBox, sampleRateLabel, "sample rate:");
    sampleRateBox->clear (juce::dontSendNotification);
    for (const auto rate : device.getAvailableSampleRates())
    {
        // The rounded rate doubles as the item id, from which comboBoxChanged() reads the chosen
        // rate back. The current rate is rounded the same way below, so that it finds its item.
        const int whole = juce::roundToInt (rate);
        sampleRateBox->addItem (juce::String (whole) + " Hz", whole);
    }
    sampleRateBox->setSelectedId (juce::roundToInt (device.getCurrentSampleRate()), juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateBufferSizeBox (juce::AudioIODevice& device)
{
    ensureBox (bufferSizeBox, bufferSizeLabel, "audio buffer size:");
    bufferSizeBox->clear (juce::dontSendNotification);
    // The milliseconds in the texts depend on the current rate, so the items are rebuilt with each
    // refresh. The item id is the size in samples.
    const double rate = device.getCurrentSampleRate();
    for (const auto size : device.getAvailableBufferSizes())
        bufferSizeBox->addItem (bufferSizeText (size, rate), size);
    bufferSizeBox->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
}

// Lays the children out, then makes the panel end 4 below the lowest. With two device boxes, no
// channel lists and no buttons, the rate box starts at 72 and the buffer box at 102, ending at
// 126, so the height is 130. resized() must not call this, or the two would call each other.
void AudioDeviceSettingsPanel::fitHeight()
{
    resized();
    int bottom = 0;
    for (auto* child : getChildren())
        bottom = juce::jmax (bottom, child->getBottom());
    setSize (getWidth(), bottom + 4);
}

void AudioDeviceSettingsPanel::resized()
{
    const int lx = proportionOfWidth (0.35f);
    const int w = proportionOfWidth (0.4f);
    const int h = 24;
    int y = 0;

    if (outputDeviceBox != nullptr)
    {
        outputDeviceBox->setBounds (lx, y, w, h);
        y += h + 6;
    }
    if (inputDeviceBox != nullptr)
    {
        inputDeviceBox->setBounds (lx, y, w, h);
        y += h + 6;
    }
    for (auto* list : { outputChanList.get(), inputChanList.get() })
        if (list != nullptr)
        {
            // Each list takes the height its rows need, up to 100.
            const int bh = list->getBestHeight (100);
            list->setBounds (lx, y, proportionOfWidth (0.55f), bh);
            y += bh + 6;
        }

    y += 12;
    if (showAdvancedSettingsButton != nullptr)
    {
        showAdvancedSettingsButton->changeWidthToFitText (h);
        showAdvancedSettingsButton->setTopLeftPosition (lx, y);
    }

    // Advanced controls show when there is no button to reveal them or when it has been clicked,
    // which hides it.
    const bool advancedShown = showAdvancedSettingsButton == nullptr || ! showAdvancedSettingsButton->isVisible();
    for (auto* box : { sampleRateBox.get(), bufferSizeBox.get() })
        if (box != nullptr)
        {
            box->setVisible (advancedShown);
            box->setBounds (lx, y, w, h);
            // Space is kept even for hidden boxes. The button sits where the first of them goes,
            // so revealing them needs no new panel height.
            y += h + 6;
        }
    if (showUIButton != nullptr)
    {
        showUIButton->setVisible (advancedShown);
        showUIButton->changeWidthToFitText (h);
        showUIButton->setTopLeftPosition (lx, y);
    }
}

void AudioDeviceSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;

    // Starting from the manager's current setup keeps whatever the changed box does not cover.
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (box == outputDeviceBox.get() || box == inputDeviceBox.get())
    {
        const auto chosenName = [] (juce::ComboBox* b)
        {
            // "<< none >>" and an empty selection both give an empty name, which opens no device
            // on that side.
            return b != nullptr && b->getSelectedId() > 0 ? b->getText() : juce::String();
        };
        config.outputDeviceName = chosenName (outputDeviceBox.get());
        config.inputDeviceName = chosenName (inputDeviceBox.get());
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;
        // Only the side whose box changed goes back to default channels, since its old channel
        // mask belonged to another device; the other side keeps its choice.
        if (box == inputDeviceBox.get())
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);
        // Shows the device that is really open, which may not be the chosen one if opening failed.
        selectCurrentDevices();
        resized();
    }
    else if (box == sampleRateBox.get())
    {
        if (box->getSelectedId() > 0)
        {
            // The id is the rate itself: item 44100 asks for 44100 Hz.
            config.sampleRate = box->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (box == bufferSizeBox.get())
    {
        if (box->getSelectedId() > 0)
        {
            config.bufferSize = box->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    if (error.isNotEmpty())
        showDeviceError (error);
}

void AudioDeviceSettingsPanel::buttonClicked (juce::Button* button)
{
    if (button == showAdvancedSettingsButton.get())
    {
        // Hiding the button is also the state that resized() reads to show the advanced controls,
        // so the layout has to follow.
        showAdvancedSettingsButton->setVisible (false);
        resized();
    }
    else if (button == showUIButton.get())
    {
        auto* device = setup.manager->getCurrentAudioDevice();
        // The device is reopened only when its panel returns true. It has to be closed first,
        // because restartLastAudioDevice() does nothing while a device is present; the device
        // pointer must not be used after that. The window is then brought back to the front, as
        // the device's panel may have covered it.
        if (device != nullptr && device->showControlPanel())
        {
            setup.manager->closeAudioDevice();
            setup.manager->restartLastAudioDevice();
            if (auto* top = getTopLevelComponent())
                top->toFront (true);
        }
    }
}
} // namespace KUVAudioDeviceSelector
