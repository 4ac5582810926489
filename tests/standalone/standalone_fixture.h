#pragma once
// The standalone window on the fake device type, for the window and tempo field tests.

#include "core/PluginCore.h"
#include "standalone/StandaloneFilterWindow.h"
#include "tests/editor/x_error_guard.h"
#include "tests/standalone/fake_device_type.h"
#include "tests/standalone/message_waits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct StandaloneFixture : public ::testing::Test
{
    StandaloneFixture()
    {
        ignoreHarmlessXErrors();
        preferencesFile().deleteFile();
    }

    /** The core's preferences file in the test's home folder. */
    static juce::File preferencesFile()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".Vesker/Tarvo2.xml");
    }

    /** A window on the fake devices; makeCore defaults to the product's core. */
    std::unique_ptr<StandaloneFilterWindow> makeWindow (StandaloneFilterWindow::CoreFactory makeCore = {},
                                                       juce::StringArray devices = { "Fake Card", "Second Card" })
    {
        if (makeCore == nullptr)
            makeCore = [] { return static_cast<juce::AudioProcessor*> (new PluginCore()); };
        auto window = std::make_unique<StandaloneFilterWindow> (
            "Tarvo2", juce::Colour (255, 128, 64), makeCore, [devices] (juce::AudioDeviceManager& m)
            { m.addAudioDeviceType (std::make_unique<FakeDeviceType> (devices)); });
        runPosted();
        return window;
    }

    static FakeDevice* fakeDevice (StandaloneFilterWindow& w)
    {
        return w.getDeviceManager() != nullptr ? dynamic_cast<FakeDevice*> (w.getDeviceManager()->getCurrentAudioDevice())
                                               : nullptr;
    }

    /** The message waits (tests/standalone/message_waits.h), for the fixture's tests. */
    static bool waitFor (std::function<bool()> condition, const std::string& what, int boundMs = 5000)
    {
        return MessageWaits::waitFor (std::move (condition), what, boundMs);
    }
    static bool runPosted() { return MessageWaits::runPosted(); }

    /** A mouse event on c at pos, the button having gone down at downPos. */
    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 downPos, now, clicks, pos != downPos);
    }

    juce::ScopedJuceInitialiser_GUI gui;
};
