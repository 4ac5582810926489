/*
 * Shows the audio device status and a tempo field, and passes menu choices to the core. The core
 * is probed by dynamic_cast, so one without a command handler simply ignores them. A choice goes
 * from showOptionsMenu() through runCommand() to that handler; a change message from the device
 * manager ends in updateStatus(), which rebuilds the whole text. The device manager may be null,
 * and the status then keeps its no-device text.
 */
#include "standalone/StandalonePanel.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ToolkitImages.h"

StandalonePanel::StandalonePanel (juce::AudioProcessor& c, juce::AudioDeviceManager* d)
    : core (c), devices (d)
{
    // Calls resized() at once, before any child is added; this works because the children are
    // already constructed members.
    setSize (780, 515);
    setOpaque (true);

    optionsButton.onClick = [this] { showOptionsMenu(); };
    addAndMakeVisible (optionsButton);

    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    statusLabel.setInterceptsMouseClicks (false, false);
    statusBar.addAndMakeVisible (statusLabel);
    // What a widget manager hands every widget; this panel has no manager of its own. The tempo
    // field draws from two of the toolkit's pictures.
    for (const int id : { KUVTempo::kFieldImage, BitmapFont::kDigitSheetId })
    {
        int size = 0;
        const void* png = ToolkitImages::pngData (id, size);
        images.registerPng (id, png, size);
    }
    WidgetContext context;
    context.images = &images;
    context.stateValues = dynamic_cast<IGetStateValue*> (&core);
    context.commandHandler = dynamic_cast<IUICommandHandler*> (&core);
    tempoWidget.setContext (context);
    statusBar.addAndMakeVisible (tempoWidget);
    addAndMakeVisible (statusBar);

    if (devices != nullptr)
        devices->addChangeListener (this);
    updateStatus();
}

StandalonePanel::~StandalonePanel()
{
    if (devices != nullptr)
        devices->removeChangeListener (this);
}

void StandalonePanel::paint (juce::Graphics& g)
{
    // An opaque component must cover every pixel itself. The status bar is a plain Component that
    // paints nothing, so its strip is drawn here too.
    g.fillAll (juce::Colour (0xff484848));
    g.setColour (juce::Colour (0xff343434));
    g.fillRect (0, 0, getWidth(), 30);
    g.fillRect (statusBar.getBounds());
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("Tarvo2", getLocalBounds().withTrimmedTop (30).withTrimmedBottom (30), juce::Justification::centred);
}

void StandalonePanel::resized()
{
    optionsButton.setBounds (4, 4, 80, 22);
    // For a height of 515: 493 + 22 ends at the bottom edge. The label and tempo field below are
    // placed relative to this bar, not to the panel.
    statusBar.setBounds (1, 493, 778, 22);
    statusLabel.setBounds (5, 3, 667, 16);
    tempoWidget.setTopLeftPosition (687, 3);
}

juce::PopupMenu StandalonePanel::createOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (kAudioSettingsCommand, "Audio & MIDI Configuration...");
    return menu;
}

void StandalonePanel::runCommand (int command)
{
    if (command == 0)
        return;
    if (auto* handler = dynamic_cast<IUICommandHandler*> (&core))
        handler->handleUICommand (command, 0);
}

void StandalonePanel::showOptionsMenu()
{
    // The menu runs a modal loop in which the panel can be deleted; the pointer then turns null
    // and the result is dropped.
    juce::Component::SafePointer<StandalonePanel> self (this);
    const int result = createOptionsMenu().showAt (&optionsButton);
    if (self != nullptr)
        runCommand (result);
}

void StandalonePanel::changeListenerCallback (juce::ChangeBroadcaster*) { updateStatus(); }

void StandalonePanel::updateStatus()
{
    juce::String text ("No audio device open");
    if (devices != nullptr)
        if (auto* device = devices->getCurrentAudioDevice())
            text = devices->getCurrentAudioDeviceType() + ": " + device->getName() + ", "
                   + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, "
                   + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
    statusLabel.setText (text, juce::dontSendNotification);
}
