// The "Audio & MIDI Configuration" dialog's content on a fake device type with eight channels.

#include "standalone/AudioDeviceSelectorComponent.h"
#include "standalone/ChannelSelectorListBox.h"
#include "standalone/DeviceErrorMessage.h"
#include "tests/editor/x_error_guard.h"
#include "tests/standalone/fake_device_type.h"
#include "tests/standalone/message_waits.h"

#include <gtest/gtest.h>

using namespace KUVAudioDeviceSelector;
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

namespace
{
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
    return texts;
}

juce::String attachedLabel (juce::Component* owner)
{
    if (owner == nullptr || owner->getParentComponent() == nullptr)
        return "<no control>";
    for (auto* child : owner->getParentComponent()->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->getAttachedComponent() == owner)
                return label->getText();
    return "<no label>";
}

struct DeviceSettingsTest : public ::testing::Test
{
    DeviceSettingsTest()
    {
        ignoreHarmlessXErrors();
        manager.addAudioDeviceType (std::make_unique<FakeDeviceType> (juce::StringArray { "Fake Card", "Broken" }));
        manager.initialise (2, 2, nullptr, true);
        setDeviceErrorHandler ([this] (const juce::String& text) { errors.add (text); });
    }

    ~DeviceSettingsTest() override { setDeviceErrorHandler ({}); }

    std::unique_ptr<AudioDeviceSelectorComponent> makeSelector()
    {
        auto selector = std::make_unique<AudioDeviceSelectorComponent> (manager, 2, 2, 2, 2);
        selector->setSize (500, 450);
        return selector;
    }

    juce::BigInteger activeOutputs() { return manager.getAudioDeviceSetup().outputChannels; }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager manager;
    juce::StringArray errors;
};
} // namespace

TEST_F (DeviceSettingsTest, ShowsTheLabelsItemsAndPairsOfTheOpenDevice)
{
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE (panel, nullptr);

    // One device type: no type box, the panel starts at 15.
    EXPECT_EQ (selector->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (panel->getY(), 15);
    EXPECT_EQ (panel->getWidth(), 500);

    EXPECT_EQ (attachedLabel (panel->getOutputDeviceBox()), "output:");
    EXPECT_EQ (attachedLabel (panel->getInputDeviceBox()), "input:");
    EXPECT_EQ (attachedLabel (panel->getOutputChannelList()), "active output channels:");
    EXPECT_EQ (attachedLabel (panel->getInputChannelList()), "active input channels:");
    EXPECT_EQ (attachedLabel (panel->getSampleRateBox()), "sample rate:");
    EXPECT_EQ (attachedLabel (panel->getBufferSizeBox()), "audio buffer size:");
    EXPECT_EQ (attachedLabel (&selector->getMidiInputList()), "active midi inputs:");

    EXPECT_EQ (itemTexts (*panel->getOutputDeviceBox()).joinIntoString ("|"), "Fake Card#1|Broken#2|<< none >>#-1");
    EXPECT_EQ (panel->getOutputDeviceBox()->getText(), "Fake Card");
    EXPECT_EQ (itemTexts (*panel->getSampleRateBox()).joinIntoString ("|"), "44100 Hz#44100|48000 Hz#48000");
    EXPECT_EQ (panel->getSampleRateBox()->getText(), "44100 Hz");
    EXPECT_EQ (itemTexts (*panel->getBufferSizeBox()).joinIntoString ("|"),
               "256 samples (5.8 ms)#256|512 samples (11.6 ms)#512");
    EXPECT_EQ (panel->getBufferSizeBox()->getText(), "512 samples (11.6 ms)");

    EXPECT_EQ (panel->getOutputChannelList()->getItems().joinIntoString ("|"),
               "Out 1 + 2|Out 3 + 4|Out 5 + 6|Out 7 + 8");
    EXPECT_EQ (panel->getInputChannelList()->getItems().joinIntoString ("|"), "In 1 + 2|In 3 + 4|In 5 + 6|In 7 + 8");
    // No control panel on this device.
    EXPECT_EQ (panel->getControlPanelButton(), nullptr);

    // Rows are 24 high from y = 0: two boxes, then the lists (four rows each, outline 1).
    EXPECT_EQ (panel->getOutputDeviceBox()->getBounds(), juce::Rectangle<int> (175, 0, 200, 24));
    EXPECT_EQ (panel->getInputDeviceBox()->getBounds(), juce::Rectangle<int> (175, 30, 200, 24));
    const int rowHeight = panel->getOutputChannelList()->getRowHeight();
    EXPECT_EQ (panel->getOutputChannelList()->getBounds(),
               juce::Rectangle<int> (175, 60, 275, rowHeight * juce::jmin (4, 100 / rowHeight) + 2));
    EXPECT_EQ (panel->getHeight(), panel->getBufferSizeBox()->getBottom() + 4);
}

TEST_F (DeviceSettingsTest, PairNamesDropTheStartTheyShare)
{
    const struct
    {
        const char *first, *second, *expected;
    } cases[] = {
        { "Out 1", "Out 2", "Out 1 + 2" },
        { "out 1 ", "OUT 2 ", "out 1 + 2" },
        { "Left", "Right", "Left + Right" },
        { "Input 11", "Input 12", "Input 11 + 2" },
        { "Same", "Same", "Same + " },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChannelList::pairName (c.first, c.second), c.expected) << c.first << " / " << c.second;
}

TEST_F (DeviceSettingsTest, PairsKeepOneActivePairBetweenTheLimits)
{
    auto selector = makeSelector();
    auto* outputs = selector->getSettingsPanel()->getOutputChannelList();
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (activeOutputs().toInteger(), 0b11);

    // Ticking a second pair switches the first one off: at most one pair.
    outputs->flipEnablement (2);
    EXPECT_EQ (activeOutputs().toInteger(), 0b110000);
    // Unticking the only active pair is refused: at least one pair.
    outputs->flipEnablement (2);
    EXPECT_EQ (activeOutputs().toInteger(), 0b110000);
    // A lower pair replaces the highest active one.
    outputs->flipEnablement (0);
    EXPECT_EQ (activeOutputs().toInteger(), 0b11);
    EXPECT_FALSE (manager.getAudioDeviceSetup().useDefaultOutputChannels);
}

TEST_F (DeviceSettingsTest, FlipRuleOnSingleChannels)
{
    const struct
    {
        int before, index, minimum, maximum, after;
    } cases[] = {
        { 0b0011, 3, 2, 2, 0b1010 },   // above the lowest: the lowest goes
        { 0b1100, 0, 2, 2, 0b0101 },   // below the lowest: the highest goes
        { 0b0011, 0, 2, 2, 0b0011 },   // at the minimum: stays on
        { 0b0111, 0, 2, 4, 0b0110 },   // above the minimum: goes off
        { 0b0001, 2, 0, 4, 0b0101 },   // below the maximum: simply added
    };
    for (const auto& c : cases)
    {
        juce::BigInteger bits;
        bits = c.before;
        ChannelList::flipBit (bits, c.index, c.minimum, c.maximum);
        EXPECT_EQ (bits.toInteger(), c.after) << "before " << c.before << " flip " << c.index;
    }
}

TEST_F (DeviceSettingsTest, NoneClosesTheDeviceAndTheRateAndBufferBoxesGo)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    panel->getOutputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    panel->getInputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    MessageWaits::waitFor ([&] { return manager.getCurrentAudioDevice() == nullptr && panel->getSampleRateBox() == nullptr; },
                           "the device's close");
    MessageWaits::runPosted();
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel->getSampleRateBox(), nullptr);
    EXPECT_EQ (panel->getBufferSizeBox(), nullptr);
    EXPECT_EQ (panel->getOutputDeviceBox()->getSelectedId(), -1);
    EXPECT_TRUE (errors.isEmpty());

    // Choosing the card again opens it.
    panel->getOutputDeviceBox()->setSelectedId (1, juce::sendNotificationSync);
    MessageWaits::waitFor ([&] { return manager.getCurrentAudioDevice() != nullptr && panel->getSampleRateBox() != nullptr; },
                           "the card's open");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Fake Card");
    EXPECT_NE (panel->getSampleRateBox(), nullptr);
}

TEST_F (DeviceSettingsTest, RateAndBufferBoxesApplyAtOnce)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    panel->getSampleRateBox()->setSelectedId (48000, juce::sendNotificationSync);
    MessageWaits::waitFor ([&] { return manager.getCurrentAudioDevice()->getCurrentSampleRate() == 48000.0; }, "the rate's change");
    // The panel shows the device as it is once the change message has come.
    MessageWaits::runPosted();
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    panel = selector->getSettingsPanel();
    EXPECT_EQ (panel->getBufferSizeBox()->getItemText (1), "512 samples (10.7 ms)");
    panel->getBufferSizeBox()->setSelectedId (256, juce::sendNotificationSync);
    MessageWaits::waitFor ([&] { return manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() == 256; },
                           "the buffer size's change");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (AudioDeviceSettingsPanel::bufferSizeText (512, 0.0), "512 samples (10.7 ms)"); // 0 Hz counts as 48000
}

TEST_F (DeviceSettingsTest, ADeviceThatFailsToOpenIsReported)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    panel->getOutputDeviceBox()->setSelectedId (2, juce::sendNotificationSync);
    MessageWaits::waitFor ([&] { return ! errors.isEmpty(); }, "the error's report");
    MessageWaits::runPosted(); // a second report would have come by now
    ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
    EXPECT_EQ (errors[0], "Error when trying to open audio device: the device is busy");
}

TEST_F (DeviceSettingsTest, ListsWithoutItemsSayWhy)
{
    // A device without inputs: the input list shows its message instead of entries.
    juce::AudioDeviceManager::AudioDeviceSetup setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = {};
    manager.setAudioDeviceSetup (setup, true);
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    // The input side has no channels: its list is not shown (min 2 is not below 0 channels).
    EXPECT_EQ (panel->getInputChannelList(), nullptr);
    ASSERT_NE (panel->getOutputChannelList(), nullptr);

    // With no MIDI inputs the list says so; it is drawn in grey in the upper half.
    auto& midi = selector->getMidiInputList();
    if (midi.getItems().isEmpty())
    {
        juce::Image image (juce::Image::ARGB, midi.getWidth(), midi.getHeight(), true);
        juce::Graphics g (image);
        midi.paintEntireComponent (g, false);
        int grey = 0;
        for (int y = 0; y < midi.getHeight() / 2; ++y)
            for (int x = 0; x < midi.getWidth(); ++x)
                grey += image.getPixelAt (x, y).getRed() < 0xd0 && image.getPixelAt (x, y).getRed() > 0x40 ? 1 : 0;
        EXPECT_GT (grey, 20);

    }
}

namespace
{
juce::Array<juce::MidiDeviceInfo>& pluggedInputs()
{
    static juce::Array<juce::MidiDeviceInfo> inputs;
    return inputs;
}
} // namespace

TEST_F (DeviceSettingsTest, MidiInputsPluggedInLaterAppear)
{
    pluggedInputs().clear();
    MidiInputSelectorComponentListBox::setInputLister ([] { return pluggedInputs(); });
    auto selector = makeSelector();
    auto& midi = selector->getMidiInputList();
    EXPECT_EQ (midi.getNumRows(), 0);

    // A keyboard is plugged in while the dialog is open: it appears within a second (the list
    // looks again each second), or a few on a busy machine.
    pluggedInputs().add ({ "Keys", "keys-1" });
    MessageWaits::waitFor ([&] { return midi.getNumRows() > 0; }, "the keyboard's entry", 3000);
    ASSERT_EQ (midi.getNumRows(), 1);
    EXPECT_EQ (midi.getItems()[0].name, "Keys");

    // And with any change of the device setup.
    pluggedInputs().add ({ "Pads", "pads-1" });
    manager.sendChangeMessage();
    MessageWaits::runPosted();
    EXPECT_EQ (midi.getNumRows(), 2);

    MidiInputSelectorComponentListBox::setInputLister (nullptr);
}
