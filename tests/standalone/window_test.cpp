// The standalone main window: size, play head, saved state and failures.

#include "standalone/AppClass.h"
#include "editor/product/UIEditor.h"
#include "standalone/WindowIcon.h"
#include "tests/standalone/standalone_fixture.h"
#include "tests/support/time_scale.h"

#include <functional>
#include <sys/stat.h>

namespace
{
using Window = StandaloneFixture;

double beatsFor (double bpm, int samples, double rate) { return bpm / 60.0 * samples / rate; }

/** A core that records, when it is deleted, what the preferences file holds by then. */
struct WatchedCore final : public PluginCore
{
    ~WatchedCore() override { fileAtDeletion() = StandaloneFixture::preferencesFile().loadFileAsString(); }
    static juce::String& fileAtDeletion()
    {
        static juce::String text;
        return text;
    }
};
} // namespace

TEST_F (Window, OpensWithTheEditorsSizeAndIsThePlayHead)
{
    auto w = makeWindow();
    ASSERT_NE (w->getCore(), nullptr);
    EXPECT_EQ (w->getName(), "Tarvo2");
    EXPECT_FALSE (w->isResizable());
    EXPECT_FALSE (w->isUsingNativeTitleBar());
    EXPECT_EQ (w->getBackgroundColour(), juce::Colour (0xffc0c0c0));
    ASSERT_NE (w->getContentComponent(), nullptr);
    EXPECT_EQ (w->getContentComponent()->getWidth(), 780);
    EXPECT_EQ (w->getContentComponent()->getHeight(), 515);
    const auto outer = AppClass::outerBoundsFor (*w);
    EXPECT_EQ (outer.getWidth(), 782);
    EXPECT_EQ (outer.getHeight(), 543);
    EXPECT_EQ (w->getCore()->getPlayHead(), w.get());

    const auto info = w->getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_EQ (*info->getBpm(), 120.0);
    EXPECT_EQ (info->getTimeSignature()->numerator, 4);
    EXPECT_EQ (info->getTimeSignature()->denominator, 4);
    EXPECT_EQ (*info->getPpqPosition(), 0.0);
    EXPECT_TRUE (info->getIsPlaying());
    EXPECT_FALSE (info->getIsRecording());
    EXPECT_FALSE (info->getIsLooping());
    EXPECT_EQ (info->getLoopPoints()->ppqEnd, 0.0);
    EXPECT_EQ (*info->getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_TRUE (w->getDeviceProblem().isEmpty());
}

TEST_F (Window, PositionAdvancesByTheTempoAndRestartsAfterADeviceChange)
{
    auto w = makeWindow();
    auto* device = fakeDevice (*w);
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getCurrentSampleRate(), 44100.0);
    ASSERT_EQ (device->getCurrentBufferSizeSamples(), 512);
    std::vector<float> in (512, 0.0f), out;

    device->render (in, out);
    EXPECT_NEAR (*w->getPosition()->getPpqPosition(), beatsFor (120.0, 512, 44100.0), 1e-9);

    // 90 BPM set as the tempo field does: the next block reports it and moves 1.5 beats a second.
    dynamic_cast<ITransport*> (w->getCore())->setTempo (90.0f);
    EXPECT_EQ (*w->getPosition()->getBpm(), 90.0);
    const double start = *w->getPosition()->getPpqPosition();
    for (int b = 0; b < 100; ++b)
        device->render (in, out);
    EXPECT_NEAR (*w->getPosition()->getPpqPosition() - start, 1.5 * 51200.0 / 44100.0, 1e-9);

    // Any change of the device setup restarts at 0 with the next block.
    auto setup = w->getDeviceManager()->getAudioDeviceSetup();
    setup.bufferSize = 256;
    ASSERT_TRUE (w->getDeviceManager()->setAudioDeviceSetup (setup, true).isEmpty());
    runPosted(); // the window hears of the change in the manager's change message
    device = fakeDevice (*w);
    ASSERT_NE (device, nullptr);
    in.assign (256, 0.0f);
    device->render (in, out);
    EXPECT_NEAR (*w->getPosition()->getPpqPosition(), beatsFor (90.0, 256, 44100.0), 1e-9);
}

TEST_F (Window, ClosingSavesPositionAndDevicesBeforeTheCoreGoes)
{
    {
        auto w = makeWindow ([] { return static_cast<juce::AudioProcessor*> (new WatchedCore()); });
        w->setTopLeftPosition (123, 87);
    }
    const auto saved = juce::parseXML (WatchedCore::fileAtDeletion());
    ASSERT_NE (saved, nullptr) << WatchedCore::fileAtDeletion();
    juce::StringPairArray values;
    const juce::XmlElement* setup = nullptr;
    for (auto* e : saved->getChildWithTagNameIterator ("VALUE"))
    {
        values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        if (e->getStringAttribute ("name") == "AudioSetup")
            setup = e->getFirstChildElement(); // JUCE keeps an XML value as an element
    }
    EXPECT_EQ (values["WindowX"], "123");
    EXPECT_EQ (values["WindowY"], "87");
    ASSERT_NE (setup, nullptr) << WatchedCore::fileAtDeletion();
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "Fake");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Fake Card");

    // The next window takes the saved position (the program then centres it) and devices.
    auto again = makeWindow();
    EXPECT_EQ (again->getPosition().hasValue(), true);
    EXPECT_EQ (again->getX(), 123);
    EXPECT_EQ (again->getY(), 87);
    ASSERT_NE (fakeDevice (*again), nullptr);
    EXPECT_EQ (fakeDevice (*again)->getName(), "Fake Card");
}

TEST_F (Window, WithoutACoreNothingIsOpenedOrSaved)
{
    const std::vector<std::pair<const char*, StandaloneFilterWindow::CoreFactory>> failures {
        { "null", [] { return static_cast<juce::AudioProcessor*> (nullptr); } },
        { "throws", []() -> juce::AudioProcessor* { throw std::runtime_error ("no memory"); } },
    };
    for (const auto& [label, factory] : failures)
    {
        {
            auto w = makeWindow (factory);
            EXPECT_EQ (w->getCore(), nullptr) << label;
            EXPECT_EQ (w->getDeviceManager(), nullptr) << label;
            EXPECT_EQ (w->getContentComponent(), nullptr) << label;
            EXPECT_TRUE (w->getPosition().hasValue()) << label;
            w->showAudioSettingsDialog(); // nothing to show, no crash
        }
        EXPECT_FALSE (preferencesFile().exists()) << label;
    }
}

TEST_F (Window, ADeviceThatFailsToOpenIsToldAndTheWindowStillOpens)
{
    auto w = makeWindow ({}, { "Broken" });
    ASSERT_NE (w->getCore(), nullptr);
    EXPECT_EQ (w->getDeviceManager()->getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (w->getDeviceProblem().startsWith ("No audio device could be opened: the device is busy"))
        << w->getDeviceProblem();
    EXPECT_TRUE (w->getDeviceProblem().endsWith ("Options > Audio & MIDI Configuration..."));
    ASSERT_NE (w->getContentComponent(), nullptr);

    // The user is told in an alert, and the status line says so too.
    w->setVisible (true);
    juce::AlertWindow* alert = nullptr;
    waitFor ([&alert] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert = a;
        return alert != nullptr;
    }, "the alert");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Tarvo2");
    // The window still shows the editor, where the device settings are in the options menu.
    EXPECT_NE (dynamic_cast<UIEditor*> (w->getContentComponent()), nullptr);
}

TEST_F (Window, TheOptionsMenuOpensTheDeviceDialogThroughTheCore)
{
    auto w = makeWindow (&StandaloneFilterWindow::createStandaloneCore);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    w->setVisible (true);
    auto* editor = dynamic_cast<UIEditor*> (w->getContentComponent());
    ASSERT_NE (editor, nullptr);
    const auto menu = editor->buildOptionsMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Audio & MIDI Configuration...");

    // The dialog is modal: look at it from inside its loop, then close it.
    juce::String title;
    juce::Rectangle<int> contentSize;
    juce::Colour background;
    juce::Point<int> centreOffset;
    // A look every 20 ms from inside the loop until the dialog is modal; one that never comes
    // ends whatever modal loop runs once the bound has passed.
    struct LookInside final : public juce::Timer
    {
        std::function<bool()> look;
        juce::uint32 end = 0;
        void timerCallback() override
        {
            if (look() || juce::Time::getMillisecondCounter() > end)
            {
                stopTimer();
                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                    modal->exitModalState (0);
            }
        }
    } inside;
    inside.look = [&]
    {
        auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        if (dialog == nullptr)
            return false;
        title = dialog->getName();
        contentSize = dialog->getContentComponent()->getLocalBounds();
        background = dialog->getBackgroundColour();
        centreOffset = dialog->getBounds().getCentre() - w->getBounds().getCentre();
        return true;
    };
    inside.end = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (5000);
    inside.startTimer (20);
    // The menu item sends this command to the core, which asks the window for the dialog.
    dynamic_cast<IUICommandHandler*> (w->getCore())->handleUICommand (100011, 0);
    inside.stopTimer();
    EXPECT_EQ (title, "Audio & MIDI Configuration");
    EXPECT_EQ (contentSize, juce::Rectangle<int> (0, 0, 500, 450));
    EXPECT_EQ (background, juce::Colour (0xffc0c0c0));
    EXPECT_LE (std::abs (centreOffset.x), 1);
    EXPECT_LE (std::abs (centreOffset.y), 30); // the dialog's title bar

    // Without a registered window the command does nothing more.
    PluginCore plain;
    EXPECT_TRUE (plain.handleUICommand (100011, 0));
}

TEST_F (Window, TheWindowIconIsTheSameOnEveryRun)
{
    const auto a = WindowIcon::create (64);
    const auto b = WindowIcon::create (64);
    ASSERT_EQ (a.getWidth(), 64);
    int opaque = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB());
            opaque += a.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
        }
    EXPECT_GT (opaque, 64 * 64 / 2);
    EXPECT_EQ (a.getPixelAt (32, 10), juce::Colour (255, 128, 64)); // the orange tile
}

TEST_F (Window, SettingsThatCannotBeSavedAreToldWhenTheWindowOpens)
{
    // A read-only preferences file, and no all-users place this user may make.
    const auto blocker = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("blocker");
    blocker.replaceWithText ("x");
    SharedPreferencesFile::setLocations ({ {}, preferencesFile(), blocker.getChildFile ("all/Tarvo2.xml") });
    preferencesFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (preferencesFile().replaceWithText ("<PROPERTIES><VALUE name=\"Author\" val=\"Ann\"/></PROPERTIES>"));
    chmod (preferencesFile().getFullPathName().toRawUTF8(), 0444);

    auto w = makeWindow();
    ASSERT_NE (w->getCore(), nullptr);
    w->setVisible (true);
    juce::String told;
    waitFor ([&told] {
        for (int c = 0; c < juce::Desktop::getInstance().getNumComponents(); ++c)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (c)))
                if (a->getDescription().contains ("cannot save its settings"))
                    told = a->getDescription();
        return told.isNotEmpty();
    }, "the alert that the settings cannot be saved");
    EXPECT_TRUE (told.contains ("is read-only")) << told;
    EXPECT_TRUE (told.contains (preferencesFile().getFullPathName())) << told;

    w.reset();
    chmod (preferencesFile().getFullPathName().toRawUTF8(), 0644);
    SharedPreferencesFile::resetLocations();
    EXPECT_EQ (preferencesFile().loadFileAsString(), "<PROPERTIES><VALUE name=\"Author\" val=\"Ann\"/></PROPERTIES>");
}
