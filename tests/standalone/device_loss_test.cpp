// Audio that stops under the running program: a device that dies (as a JACK device does when
// its server stops) and a device type chosen that has no device. The user is told as at
// start-up, the level meters fall, and choosing a device or type again brings the audio back.

#include "engine/module/mox_ug_meter.h"
#include "standalone/AudioDeviceSelectorComponent.h"
#include "standalone/DeviceErrorMessage.h"
#include "tests/standalone/standalone_fixture.h"

#include <cmath>
#include <thread>

namespace
{
struct DeviceLoss : public StandaloneFixture
{
    DeviceLoss()
    {
        KUVAudioDeviceSelector::setDeviceErrorHandler ([this] (const juce::String& text) { deviceErrors.add (text); });
        window = std::make_unique<StandaloneFilterWindow> (
            "Tarvo2", juce::Colour (255, 128, 64), [] { return static_cast<juce::AudioProcessor*> (new PluginCore()); },
            [this] (juce::AudioDeviceManager& m)
            {
                auto fake = std::make_unique<FakeDeviceType>();
                auto late = std::make_unique<FakeDeviceType> (juce::StringArray(), "Late");
                lateType = late.get();
                m.addAudioDeviceType (std::move (fake));
                m.addAudioDeviceType (std::move (late));
            });
        window->setVisible (true);
        runPosted();
    }

    ~DeviceLoss() override
    {
        closeAlerts();
        window.reset();
        KUVAudioDeviceSelector::setDeviceErrorHandler ({});
    }

    juce::AudioDeviceManager& devices() { return *window->getDeviceManager(); }

    /** The level a meter of the output chain shows: 9, 10 input, 11, 12 output. */
    float meter (int moduleId)
    {
        auto* modules = dynamic_cast<IGetModule*> (window->getCore());
        auto* record = modules != nullptr ? static_cast<const LevelRecord*> (modules->queryModule (4, moduleId)) : nullptr;
        return record != nullptr ? record->getPeak() : -1.0f;
    }

    /** A loud tone through the open fake device, a few blocks. */
    void play()
    {
        auto* device = fakeDevice (*window);
        ASSERT_NE (device, nullptr);
        std::vector<float> in (512), out;
        for (int b = 0; b < 20; ++b)
        {
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = 0.5f * (float) std::sin (0.05 * (double) (b * 512 + (int) i));
            device->render (in, out);
        }
    }

    /** The alerts titled with the program's name on screen (they show getDeviceProblem). */
    static int alerts()
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                n += alert->isVisible() && alert->getName() == "Tarvo2" ? 1 : 0;
        return n;
    }

    static void closeAlerts()
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert->exitModalState (0);
        waitFor ([] { return alerts() == 0; }, "the alerts' close");
    }

    /** Waits until the window has told the user of a lost device: the problem set, its alert
        up and the dead device closed (the device manager does that on the message thread,
        after the device has stopped on its own). What follows from it has arrived too. */
    void waitUntilToldOfTheLoss()
    {
        waitFor ([this] { return window->getDeviceProblem().isNotEmpty() && alerts() > 0 && devices().getCurrentAudioDevice() == nullptr; },
                 "the lost device's close and its alert");
        runPosted();
    }

    std::unique_ptr<StandaloneFilterWindow> window;
    FakeDeviceType* lateType = nullptr;
    juce::StringArray deviceErrors;
};

const char* kStartOfMessage = "No audio device could be opened";
const char* kEndOfMessage = ". Choose a device in Options > Audio & MIDI Configuration...";
} // namespace

TEST_F (DeviceLoss, ADeviceThatDiesIsToldTheMetersFallAndChoosingItAgainReopensIt)
{
    ASSERT_NE (fakeDevice (*window), nullptr);
    EXPECT_TRUE (window->getDeviceProblem().isEmpty());
    play();
    EXPECT_GT (meter (9), 0.1f);
    EXPECT_GT (meter (10), 0.1f);

    // The device stops by itself on a thread of its own, as JACK's does when its server goes.
    auto* device = fakeDevice (*window);
    std::thread ([device] { device->close(); }).join();
    waitUntilToldOfTheLoss();

    const juce::String told = juce::String (kStartOfMessage) + ": the Fake device \"Fake Card\" stopped" + kEndOfMessage;
    EXPECT_EQ (window->getDeviceProblem(), told);
    EXPECT_EQ (alerts(), 1);
    for (int m : { 9, 10, 11, 12 })
        EXPECT_EQ (meter (m), 0.0f) << "meter " << m;
    // The dead device is closed: the settings show no device, and choosing it opens it afresh.
    EXPECT_EQ (devices().getCurrentAudioDevice(), nullptr);
    closeAlerts();

    KUVAudioDeviceSelector::AudioDeviceSelectorComponent selector (devices(), 2, 2, 2, 2);
    selector.setSize (500, 450);
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getOutputDeviceBox(), nullptr);
    EXPECT_EQ (panel->getOutputDeviceBox()->getSelectedId(), -1);
    panel->getOutputDeviceBox()->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (waitFor ([this] { return fakeDevice (*window) != nullptr; }, "the output's open"));
    panel->getInputDeviceBox()->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (waitFor ([this] { return fakeDevice (*window) != nullptr && fakeDevice (*window)->isPlaying(); },
                          "the device's start with its input"));
    runPosted();
    EXPECT_TRUE (window->getDeviceProblem().isEmpty());
    EXPECT_TRUE (deviceErrors.isEmpty()) << deviceErrors.joinIntoString ("\n");
    play();
    EXPECT_GT (meter (9), 0.1f);

    // A second loss is told again.
    device = fakeDevice (*window);
    std::thread ([device] { device->close(); }).join();
    waitUntilToldOfTheLoss();
    EXPECT_EQ (alerts(), 1);
    EXPECT_TRUE (window->getDeviceProblem().startsWith (kStartOfMessage));
}

TEST_F (DeviceLoss, ATypeWithoutDevicesIsToldAndATypeChosenOpensItsDefaultInputAndOutput)
{
    ASSERT_NE (fakeDevice (*window), nullptr);
    play();
    KUVAudioDeviceSelector::AudioDeviceSelectorComponent selector (devices(), 2, 2, 2, 2);
    selector.setSize (500, 450);
    auto* typeBox = selector.getDeviceTypeBox();
    ASSERT_NE (typeBox, nullptr);
    ASSERT_EQ (typeBox->getItemText (1), "Late");

    // No "Late" device yet (its server has not started): the user is told, the meters fall.
    typeBox->setSelectedId (2, juce::sendNotificationSync);
    waitFor ([this] { return window->getDeviceProblem().isNotEmpty() && alerts() > 0; }, "the alert of the type without devices");
    runPosted();
    EXPECT_EQ (devices().getCurrentAudioDeviceType(), "Late");
    EXPECT_EQ (devices().getCurrentAudioDevice(), nullptr);
    const juce::String told = juce::String (kStartOfMessage) + ": no Late device was found" + kEndOfMessage;
    EXPECT_EQ (window->getDeviceProblem(), told);
    EXPECT_EQ (alerts(), 1);
    EXPECT_EQ (meter (9), 0.0f);
    closeAlerts();

    // Its server starts; back to "Fake" and then "Late" again: its default input and output
    // open, although the list it had was read before the server ran.
    lateType->setDevicesForNextScan ({ "Late Card" });
    typeBox->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (waitFor ([this] { return fakeDevice (*window) != nullptr; }, "the Fake device's open"));
    typeBox->setSelectedId (2, juce::sendNotificationSync);
    waitFor ([this] { return fakeDevice (*window) != nullptr && fakeDevice (*window)->getTypeName() == "Late"; },
             "the Late device's open");
    runPosted();
    auto* device = fakeDevice (*window);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "Late");
    const auto setup = devices().getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "Late Card");
    EXPECT_EQ (setup.inputDeviceName, "Late Card");
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (window->getDeviceProblem().isEmpty());
    EXPECT_EQ (alerts(), 0);
    EXPECT_TRUE (deviceErrors.isEmpty()) << deviceErrors.joinIntoString ("\n");
    // The settings show them.
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getOutputDeviceBox()->getText(), "Late Card");
    EXPECT_EQ (panel->getInputDeviceBox()->getText(), "Late Card");
}

TEST_F (DeviceLoss, ChoosingNoDeviceIsNotALoss)
{
    KUVAudioDeviceSelector::AudioDeviceSelectorComponent selector (devices(), 2, 2, 2, 2);
    selector.setSize (500, 450);
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    panel->getOutputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    panel->getInputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    // Nothing to wait for but the messages the choice posted: an alert would be one of them.
    runPosted();
    EXPECT_EQ (devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (alerts(), 0);
    EXPECT_TRUE (window->getDeviceProblem().isEmpty());
}
