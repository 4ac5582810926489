/*
 * Shows the device manager's live setup and lets the user switch the device type. Both the
 * manager's change messages and this component's own actions end in changeListenerCallback(),
 * which brings the type box, settings panel, MIDI list and layout up to date. Picking another type
 * goes through comboBoxChanged(), picking the shown one again through reopenShownType(); both drop
 * the panel, rescan the type, open default devices if needed and then call the callback directly.
 */
#include "standalone/AudioDeviceSelectorComponent.h"

#include "standalone/AudioDeviceWatch.h"
#include "standalone/DeviceErrorMessage.h"

namespace KUVAudioDeviceSelector
{
AudioDeviceSelectorComponent::AudioDeviceSelectorComponent (juce::AudioDeviceManager& manager, int minIn, int maxIn,
                                                            int minOut, int maxOut)
    : deviceManager (manager),
      minOutputChannels (minOut),
      maxOutputChannels (maxOut),
      minInputChannels (minIn),
      maxInputChannels (maxIn),
      midiInputsList (manager, "(no midi inputs available)")
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // With a single type there is nothing to choose, so the box stays null and the other methods
    // check for that. Item ids are the type's index plus one, because a ComboBox keeps id 0 for
    // "nothing selected".
    if (types.size() > 1)
    {
        deviceTypeBox = std::make_unique<DeviceTypeBox>();
        for (int i = 0; i < types.size(); ++i)
            deviceTypeBox->addItem (types.getUnchecked (i)->getTypeName(), i + 1);
        addAndMakeVisible (*deviceTypeBox);
        deviceTypeBox->addListener (this);
        deviceTypeBox->onChosenAgain = [this] { reopenShownType(); };

        deviceTypeLabel = std::make_unique<juce::Label> (juce::String(), "audio device type:");
        deviceTypeLabel->setFont (labelFont);
        deviceTypeLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeLabel->attachToComponent (deviceTypeBox.get(), true);
    }

    addAndMakeVisible (midiInputsList);
    midiInputsLabel.setText ("active midi inputs:", juce::dontSendNotification);
    midiInputsLabel.setFont (labelFont);
    midiInputsLabel.setJustificationType (juce::Justification::topRight);
    midiInputsLabel.attachToComponent (&midiInputsList, true);

    deviceManager.addChangeListener (this);
    // Called directly to build the first settings panel; the callback does not use its argument.
    changeListenerCallback (nullptr);
}

AudioDeviceSelectorComponent::~AudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
}

void AudioDeviceSelectorComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff343434)); }

void AudioDeviceSelectorComponent::resized()
{
    const int lx = proportionOfWidth (0.35f);
    const int w = proportionOfWidth (0.4f);
    int y = 15;

    if (deviceTypeBox != nullptr)
    {
        deviceTypeBox->setBounds (lx, 15, proportionOfWidth (0.3f), 24);
        y = 57;
    }
    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds (0, y, getWidth(), settingsPanel->getHeight());
        y += settingsPanel->getHeight() + 6;
    }
    // The MIDI list gets what is left below y less a margin of 30, at most 192: at height 400 with
    // y at 250 the limit is 120.
    midiInputsList.setBounds (lx, y, w, midiInputsList.getBestHeight (juce::jmin (192, getHeight() - y - 30)));
}

void AudioDeviceSelectorComponent::childBoundsChanged (juce::Component* child)
{
    // The panel sets its own height when its contents change, and the MIDI list below has to move
    // with it. This does not loop: resized() hands the panel its current height back, and
    // unchanged bounds send no further notice.
    if (child != nullptr && child == settingsPanel.get())
        resized();
}

void AudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Silent, since a notification would run comboBoxChanged() and reopen the devices. Setting the
    // text also selects the item of that name, and the index below is read from that selection.
    if (deviceTypeBox != nullptr)
        deviceTypeBox->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    if (settingsPanel == nullptr || deviceManager.getCurrentAudioDeviceType() != settingsPanelType)
    {
        settingsPanel.reset();
        settingsPanelType = deviceManager.getCurrentAudioDeviceType();
        const auto& types = deviceManager.getAvailableDeviceTypes();
        // Without a box the only possible type is the first. An index out of range, such as -1
        // when nothing is selected, yields a null type and so no panel.
        const int index = deviceTypeBox != nullptr ? deviceTypeBox->getSelectedId() - 1 : 0;
        if (auto* type = types[index])
        {
            DeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;
            settingsPanel = std::make_unique<AudioDeviceSettingsPanel> (*type, details, hideAdvancedOptionsWithButton);
            // The width comes first, so that refresh() lays the controls out across it before it
            // takes the height from them.
            settingsPanel->setSize (getWidth(), settingsPanel->getHeight());
            settingsPanel->refresh();
            addAndMakeVisible (*settingsPanel);
        }
    }

    midiInputsList.refresh();
    resized();
}

void AudioDeviceSelectorComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr || box != deviceTypeBox.get())
        return;
    if (auto* type = deviceManager.getAvailableDeviceTypes()[box->getSelectedId() - 1])
    {
        // The panel refers to the type and listens to the manager, so it goes before either
        // changes. Its absence also makes the callback below build a new one, even if the type
        // name ends up the same.
        settingsPanel.reset();
        // The type's list may date from before a server started or stopped (JACK).
        type->scanForDevices();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        openDefaultDevices (*type);
        // The manager's own change message arrives later; the direct call updates the dialog at
        // once.
        changeListenerCallback (nullptr);
    }
}

void AudioDeviceSelectorComponent::reopenShownType()
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    // A running device is left alone, so picking the shown type again does not interrupt the
    // audio.
    if (type == nullptr || AudioDeviceWatch::isRunning (deviceManager))
        return;
    // A device that stopped by itself and has left its close() goes now; one still closing is
    // left to the program's device watch, and the type then opens nothing yet.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        if (device->isOpen())
            return;
        deviceManager.closeAudioDevice();
    }
    settingsPanel.reset();
    // The type's list may date from before a server started or stopped (JACK).
    type->scanForDevices();
    openDefaultDevices (*type);
    changeListenerCallback (nullptr);
}

void AudioDeviceSelectorComponent::openDefaultDevices (juce::AudioIODeviceType& type)
{
    // The manager reopens the devices last used with the type, if any; a type without them
    // opens its default input and output instead of leaving both at "<< none >>".
    if (deviceManager.getCurrentAudioDevice() != nullptr
        || deviceManager.getCurrentAudioDeviceType() != type.getTypeName())
        return;

    const auto defaultName = [&type] (bool input)
    {
        const auto names = type.getDeviceNames (input);
        // The default index is clamped into the list: with three names, -1 gives the first and 5
        // the last. An empty list gives index 0, for which the StringArray returns an empty name.
        return names[juce::jlimit (0, juce::jmax (0, names.size() - 1), type.getDefaultDeviceIndex (input))];
    };
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = maxOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs() ? defaultName (false) : juce::String();
    // A type whose devices combine both directions needs the same name on both sides. Otherwise a
    // side with no channels allowed gets an empty name, which stands for no device.
    setup.inputDeviceName = ! type.hasSeparateInputsAndOutputs() ? setup.outputDeviceName
                          : maxInputChannels > 0                 ? defaultName (true)
                                                                  : juce::String();
    if (setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty())
        return; // the type offers no device: the window tells the user
    // Lets the manager pick the channels for the new device instead of applying the channel masks
    // of the previous setup.
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        showDeviceError (error);
}

void AudioDeviceSelectorComponent::buttonClicked (juce::Button*)
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        if (device->hasControlPanel() && device->showControlPanel())
        {
            deviceManager.restartLastAudioDevice();
            if (auto* top = getTopLevelComponent())
                top->toFront (true);
        }
}
} // namespace KUVAudioDeviceSelector
