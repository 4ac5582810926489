#include "standalone/StandaloneFilterWindow.h"

#include "core/CoreInterfaces.h"
#include "editor/dialogs/NativeWindowIcons.h"
#include "standalone/AudioDeviceSelectorComponent.h"
#include "standalone/AudioDeviceWatch.h"
#include "standalone/CloseBoxUnderAlert.h"
#include "standalone/ProgramDeviceManager.h"
#include "standalone/StandalonePanel.h"
#include "standalone/WindowIcon.h"

#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The device manager's state in its own format, for a device it opened by default (the
    manager itself only keeps the state of devices the user chose). */
std::unique_ptr<juce::XmlElement> describeOpenDevice (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};
    const auto setup = manager.getAudioDeviceSetup();
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", manager.getCurrentAudioDeviceType());
    xml->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute ("audioInputDeviceName", setup.inputDeviceName);
    xml->setAttribute ("audioDeviceRate", device->getCurrentSampleRate());
    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        xml->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    if (! setup.useDefaultInputChannels)
        xml->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2));
    if (! setup.useDefaultOutputChannels)
        xml->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2));
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (manager.isMidiInputDeviceEnabled (input.identifier))
        {
            auto* child = xml->createNewChildElement ("MIDIINPUT");
            child->setAttribute ("name", input.name);
            child->setAttribute ("identifier", input.identifier);
        }
    return xml;
}
} // namespace

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, const juce::Colour& backgroundColour)
    : StandaloneFilterWindow (title, backgroundColour, &StandaloneFilterWindow::createStandaloneCore, {})
{
}

juce::AudioProcessor* StandaloneFilterWindow::createStandaloneCore()
{
    // As JUCE's own standalone wrapper does: the processor reads its wrapper type at construction.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    const juce::ScopeGuard reset { [] { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); } };
    return createPluginFilter();
}

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, const juce::Colour& backgroundColour,
                                                CoreFactory makeCore, DeviceManagerSetup setUpDevices)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);
    setBackgroundColour (juce::Colour (0xffc0c0c0));
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setResizable (false, false);
    closeBoxUnderAlert = std::make_unique<CloseBoxUnderAlert> (*this, [this] { closeButtonPressed(); });
    build (std::move (makeCore), setUpDevices);
}

void StandaloneFilterWindow::build (CoreFactory makeCore, const DeviceManagerSetup& setUpDevices)
{
    if (getPeer() != nullptr)
        setWindowIcon();

    try
    {
        filter.reset (makeCore != nullptr ? makeCore() : nullptr);
    }
    catch (...)
    {
        filter.reset();
    }

    if (filter == nullptr)
    {
        // Nothing can run without a core: quit, and use or save nothing.
        juce::JUCEApplicationBase::quit();
        return;
    }

    filter->setPlayConfigDetails (2, 2, 44100.0, 512);
    deviceManager = std::make_unique<ProgramDeviceManager>();
    if (setUpDevices != nullptr)
        setUpDevices (*deviceManager);
    filter->setPlayHead (this);

    deviceManager->addAudioCallback (&player);
    deviceManager->addMidiInputCallback ({}, &player);
    player.setProcessor (filter.get());

    if (auto* listener = dynamic_cast<juce::ChangeListener*> (filter.get()))
        deviceManager->addChangeListener (listener);

    auto* state = dynamic_cast<IGetStateValue*> (filter.get());
    int x = -100, y = -100;
    std::unique_ptr<juce::XmlElement> setup;
    if (state != nullptr)
    {
        state->setStandaloneWindow (this);
        juce::XmlElement* saved = nullptr;
        state->getWindowState (x, y, saved);
        setup.reset (saved);
    }
    if (auto* transport = dynamic_cast<ITransport*> (filter.get()))
        transport->setTempo (tempo.load());

    const auto error = deviceManager->initialise (filter->getTotalNumInputChannels(),
                                                  filter->getTotalNumOutputChannels(),
                                                  setup.get(), true);
    setup.reset();
    if (deviceManager->getCurrentAudioDevice() == nullptr)
        deviceProblem = describeDeviceProblem (error);
    watchDevices();

    // The core's editor is the window's content; a processor without one gets the plain panel
    // with the device settings and the tempo field.
    if (auto* editor = filter->hasEditor() ? filter->createEditorIfNeeded() : nullptr)
        setContentOwned (editor, true);
    else
        setContentOwned (new StandalonePanel (*filter, deviceManager.get()), true);

    if (x == -100 || y == -100)
        centreWithSize (getWidth(), getHeight());
    else
        setBoundsConstrained ({ x, y, getWidth(), getHeight() });

    if (deviceProblem.isNotEmpty())
        tellUserAboutDeviceProblem();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    if (filter == nullptr)
        return; // no core: nothing was opened and nothing is saved

    auto* state = dynamic_cast<IGetStateValue*> (filter.get());
    std::unique_ptr<juce::XmlElement> setup;
    if (deviceManager != nullptr)
    {
        setup = deviceManager->createStateXml();
        if (setup == nullptr)
            setup = describeOpenDevice (*deviceManager);
        deviceWatch.reset();
        deviceManager->removeMidiInputCallback ({}, &player);
        deviceManager->removeAudioCallback (&player);
        deviceManager.reset();
    }
    if (state != nullptr)
        state->setWindowState (getX(), getY(), setup.get());
    setup.reset();
    deleteFilter();
}

void StandaloneFilterWindow::deleteFilter()
{
    player.setProcessor (nullptr);
    if (filter != nullptr)
    {
        if (auto* state = dynamic_cast<IGetStateValue*> (filter.get()))
            state->setStandaloneWindow (nullptr);
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
            filter->editorBeingDeleted (editor);
        clearContentComponent();
        filter->setPlayHead (nullptr);
    }
    filter.reset();
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // The modal loops end before the quit: the program's state is then saved as at any quit,
    // and no question is taken as answered yes.
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    juce::JUCEApplicationBase::quit();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneFilterWindow::getPosition() const
{
    PositionInfo info;
    info.setBpm ((double) tempo.load());
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setPpqPosition (position.load());
    info.setIsPlaying (playing.load());
    info.setIsRecording (false);
    info.setIsLooping (false);
    info.setLoopPoints (LoopPoints { 0.0, 0.0 });
    info.setEditOriginTime (0.0);
    info.setPpqPositionOfLastBarStart (0.0);
    return info;
}

void StandaloneFilterWindow::setTempo (float beatsPerMinute) { tempo.store (beatsPerMinute); }
void StandaloneFilterWindow::setPosition (double quarterNotes) { position.store (quarterNotes); }
void StandaloneFilterWindow::setPlaying (bool shouldPlay) { playing.store (shouldPlay); }

void StandaloneFilterWindow::showAudioSettingsDialog()
{
    if (filter == nullptr || deviceManager == nullptr)
        return;

    const int ins = filter->getTotalNumInputChannels();
    const int outs = filter->getTotalNumOutputChannels();
    auto selector = std::make_unique<KUVAudioDeviceSelector::AudioDeviceSelectorComponent> (
        *deviceManager, ins, ins, outs, outs);
    selector->setSize (500, 450);
    juce::DialogWindow::showModalDialog (TRANS ("Audio & MIDI Configuration"), selector.get(), this,
                                         juce::Colour (0xffc0c0c0), true, false);
}

juce::String StandaloneFilterWindow::describeDeviceProblem (const juce::String& error)
{
    juce::String text ("No audio device could be opened");
    if (error.trim().isNotEmpty())
        text << ": " << error.trim();
    text << ". Choose a device in Options > Audio & MIDI Configuration...";
    return text;
}

void StandaloneFilterWindow::tellUserAboutDeviceProblem()
{
    std::cerr << "Tarvo2: " << deviceProblem << std::endl;
    // Shown once the window is on screen; the window and the settings stay usable meanwhile.
    juce::Component::SafePointer<StandaloneFilterWindow> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Tarvo2",
                                                    self->deviceProblem, "OK", self.getComponent());
    });
}

void StandaloneFilterWindow::watchDevices()
{
    // Audio that stops later is told as at start; the meters fall as the core stops (the
    // player releases it when the device stops).
    deviceWatch = std::make_unique<AudioDeviceWatch> (
        *deviceManager,
        [this] (const juce::String& reason)
        {
            deviceProblem = describeDeviceProblem (reason);
            tellUserAboutDeviceProblem();
        },
        [this] { deviceProblem.clear(); });
}

void StandaloneFilterWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    // The window gets its native peer when it is first shown, after it was built: the icon
    // can only be given to that peer.
    if (isShowing() && getPeer() != nullptr)
        setWindowIcon();
}

void StandaloneFilterWindow::setWindowIcon()
{
    // Windows: icon resource 101 at the system's large and small sizes.
    if (NativeWindowIcons::applyTo (this))
        return;
    // Elsewhere the window manager picks the size it needs from the picture.
    if (auto* peer = getPeer())
        peer->setIcon (WindowIcon::create (64));
}
