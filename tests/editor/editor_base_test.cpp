// The editor base on the real core: its frame, the activity lights driven by MIDI through the
// core, the ticks, the menus picked with the keyboard, the keys, the commands that pass between
// the core and the editor, and the order of its teardown.

#include "core/PluginCore.h"
#include "tests/support/time_scale.h"
#include "editor/EditorBase.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/Widget.h"
#include "tests/core/temp_home.h"
#include "tests/editor/support/ui_script.h"
#include "tests/editor/x_error_guard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The real core, with the browser calls and the end of MIDI learn noted. */
class SpyCore : public PluginCore
{
public:
    std::vector<std::string> calls;
    std::function<void()> onAccept;
    /** createEditor makes a TestEditor instead of the frame editor. */
    bool makeTestEditor = false;

    juce::AudioProcessorEditor* createEditor() override;

    void closeBrowsers (int which, bool accepted) override
    {
        calls.push_back ("close " + std::to_string (which) + (accepted ? " accepted" : " cancelled"));
        PluginCore::closeBrowsers (which, accepted);
    }
    void acceptAndCloseBrowsers() override
    {
        calls.push_back ("accept and close");
        if (onAccept)
            onAccept();
    }
};

/** A product editor that notes what the base hands it. */
class TestEditor : public EditorBase
{
public:
    explicit TestEditor (PluginCore* core) : EditorBase (core) { setSize (780, 515); }
    TestEditor (PluginCore& core, const CoreLinks& links) : EditorBase (core, links) { setSize (780, 515); }

    bool handleCommand (int command, int argument) override
    {
        calls.push_back ("command " + std::to_string (command) + " " + std::to_string (argument));
        return command == 4242;
    }
    void parameterChanged (int index, float) override { calls.push_back ("parameter " + std::to_string (index)); }
    void parameterStateChanged (int, const ClosedParameterInternal&) override {}
    void stateLoaded() override
    {
        calls.push_back ("state loaded, " + std::to_string (getEventQueue()->getNumQueued()) + " queued");
    }

    std::vector<std::string> calls;
};

juce::AudioProcessorEditor* SpyCore::createEditor()
{
    return makeTestEditor ? new TestEditor (this) : PluginCore::createEditor();
}

class EditorBaseTest : public ::testing::Test
{
protected:
    EditorBaseTest()
    {
        ignoreHarmlessXErrors();
        SharedPreferencesFile::resetLocations();
        home = TempHome::makeFolder ("editor_base");
        SharedPreferencesFile::setLocations ({ home.getChildFile ("plugin"), home.getChildFile (".Vesker/Tarvo2.xml"),
                                               home.getChildFile ("all/.Vesker/Tarvo2.xml") });
        core = std::make_unique<SpyCore>();
        core->prepareToPlay (44100.0, 512);
    }

    ~EditorBaseTest() override
    {
        editor.reset();
        core.reset();
        SharedPreferencesFile::resetLocations();
    }

    /** A test editor, made by the core as a wrapper has it made, and the core's active editor. */
    TestEditor& open()
    {
        core->makeTestEditor = true;
        editor.reset (dynamic_cast<TestEditor*> (core->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    /** One audio block with a MIDI note at its start, on this thread. */
    void playMidi()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        core->processBlock (buffer, midi);
    }

    /** The picture of the widget as it shows on the editor. */
    juce::Image snapshotOf (int widgetId)
    {
        auto* w = editor->getWidgetManager().findWidget (widgetId);
        return w != nullptr ? editor->createComponentSnapshot (editor->getLocalArea (w, w->getLocalBounds()))
                            : juce::Image();
    }

    /** Whether two colours differ by more than rounding in any channel. */
    static bool differ (juce::Colour a, juce::Colour b)
    {
        constexpr int tolerance = 3;
        return std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance
               || std::abs (a.getBlue() - b.getBlue()) > tolerance;
    }

    /** How many pixels of the widget differ from the image drawn on the editor's background. The
        two lights overlap by one column, which is left out. */
    int pixelsDifferingFrom (int widgetId, int imageId)
    {
        const auto shot = snapshotOf (widgetId);
        const auto image = editor->getImageManager()->getImage (imageId);
        if (! shot.isValid() || ! image.isValid())
            return -1;
        juce::Image expected (juce::Image::ARGB, shot.getWidth(), shot.getHeight(), true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (EditorBase::kBackgroundColour));
            g.drawImageAt (image, 0, 0);
        }
        int differing = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 1; x < shot.getWidth() - 1; ++x)
                differing += differ (shot.getPixelAt (x, y), expected.getPixelAt (x, y)) ? 1 : 0;
        return differing;
    }

    bool midiLightLit() { return pixelsDifferingFrom (EditorBase::midiLight, EditorBase::kMidiLightOn) == 0; }
    bool midiLightAtRest() { return pixelsDifferingFrom (EditorBase::midiLight, EditorBase::kMidiLightOff) == 0; }

    /** Puts the editor on screen with the keyboard focus, as the window a user works in (a menu
        closes at once while no window of the process is active). */
    static void showOnScreen (EditorBase& e)
    {
        e.addToDesktop (0);
        e.setVisible (true);
        e.toFront (true);
        e.grabKeyboardFocus();
        runUntil ([] { return juce::Process::isForegroundProcess(); }, 1000);
    }

    /** Lets the message loop run until the condition holds or the time is up. */
    static bool runUntil (std::function<bool()> condition, int timeoutMs) { return UiTest::pumpUntil (std::move (condition), timeoutMs); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    std::unique_ptr<SpyCore> core;
    std::unique_ptr<TestEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (EditorBaseTest, TheCoreOpensTheFrameAt780By515WithTheToolkitLookAndFeel)
{
    EXPECT_TRUE (core->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> frame (core->createEditor());
    ASSERT_NE (getKuvLookAndFeel(), nullptr);
    ASSERT_NE (dynamic_cast<EditorBase*> (frame.get()), nullptr);
    EXPECT_EQ (frame->getWidth(), 780);
    EXPECT_EQ (frame->getHeight(), 515);
}

TEST_F (EditorBaseTest, TheEditorCreatesTheDisplayWidgetsByTypeId)
{
    auto& e = open();
    // The XY grid, the pitch display and the three meters, by the type ids layouts name them.
    for (int typeId : { 61680, 61681, 6, 7, 10 })
        EXPECT_EQ (e.getWidgetTypes().count (typeId), 1u) << typeId;
}

TEST_F (EditorBaseTest, FrameWidgetsStandWhereTheLayoutPutsThem)
{
    auto& e = open();
    struct Case
    {
        int id, parent, x, y, w, h;
    };
    const Case cases[] = {
        { EditorBase::rootContainer, 0, 0, 0, 780, 515 },   { EditorBase::topBar, 100000, 1, 1, 778, 28 },
        { EditorBase::newProgram, 100001, 5, 4, 52, 20 },    { EditorBase::previousProgram, 100001, 62, 6, 11, 17 },
        { EditorBase::programName, 100001, 75, 4, 160, 20 }, { EditorBase::nextProgram, 100001, 237, 6, 11, 17 },
        { EditorBase::undoButton, 100001, 254, 5, 21, 20 },  { EditorBase::redoButton, 100001, 278, 5, 21, 20 },
        { EditorBase::compareButton, 100001, 302, 4, 52, 20 }, { EditorBase::saveButton, 100001, 353, 4, 52, 20 },
        { EditorBase::midiButton, 100001, 413, 4, 52, 20 },  { EditorBase::optionsButton, 100001, 462, 4, 52, 20 },
        { EditorBase::statusBar, 100000, 1, 493, 778, 22 },  { EditorBase::midiLight, 100002, 762, 3, 13, 15 },
        { EditorBase::secondLight, 100002, 748, 3, 15, 15 }, { EditorBase::statusLabel, 100002, 5, 3, 732, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* w = e.getWidgetManager().findWidget (c.id);
        ASSERT_NE (w, nullptr);
        EXPECT_EQ (e.getWidgetManager().getParentId (c.id), c.parent);
        EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (c.x, c.y, c.w, c.h));
        EXPECT_TRUE (w->isVisible());
        EXPECT_TRUE (w->getPrimaryParameter() == 0 && w->getFurtherParameters().empty());
    }

    const auto shot = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (390, 300).getARGB(), 0xffd8d8d8u) << "background";
    EXPECT_EQ (shot.getPixelAt (600, 15).getARGB(), 0xff484848u) << "top bar";
    EXPECT_EQ (shot.getPixelAt (2, 2).getARGB(), 0xff6a6a6au) << "top bar's outline";
    EXPECT_NE (shot.getPixelAt (61, 15).getARGB(), 0xff484848u) << "separator";
    EXPECT_TRUE (midiLightAtRest());
    EXPECT_EQ (pixelsDifferingFrom (EditorBase::secondLight, EditorBase::kSecondLightOff), 0);
}

TEST_F (EditorBaseTest, ResizingStretchesTheRootAndTheTopBar)
{
    auto& e = open();
    e.setSize (900, 600);
    EXPECT_EQ (e.getWidgetManager().findWidget (EditorBase::rootContainer)->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_EQ (e.getWidgetManager().findWidget (EditorBase::topBar)->getBounds(), juce::Rectangle<int> (1, 1, 898, 28));
}

//==============================================================================
TEST_F (EditorBaseTest, MidiKeepsTheLightLitUntilFiveTicksAfterTheLastMessage)
{
    auto& e = open();
    e.stopTimer(); // the test ticks by hand

    playMidi();
    e.pollStatusFlags();
    e.processUIEvents();
    EXPECT_TRUE (midiLightLit());
    e.processUIEvents();
    e.processUIEvents();

    // A second message while the light is still lit: no flicker, and the count starts again.
    playMidi();
    e.pollStatusFlags();
    for (int tick = 1; tick <= 4; ++tick)
    {
        e.processUIEvents();
        EXPECT_TRUE (midiLightLit()) << "tick " << tick;
    }
    e.processUIEvents();
    EXPECT_TRUE (midiLightAtRest());
    EXPECT_EQ (e.getEventQueue()->getNumQueued(), 0);
}

TEST_F (EditorBaseTest, TheEditorsOwnTimerLightsAndClearsTheLightForMidiFromTheAudioThread)
{
    auto& e = open();
    e.setVisible (true);
    juce::Thread::launch ([this] { playMidi(); });
    EXPECT_TRUE (runUntil ([this] { return midiLightLit(); }, 2000));
    EXPECT_TRUE (runUntil ([this] { return midiLightAtRest(); }, 2000));
}

TEST_F (EditorBaseTest, ALoadedStateIsReportedBeforeTheLightsEventIsQueued)
{
    auto& e = open();
    e.stopTimer();
    playMidi();
    ASSERT_TRUE (core->initialiseProgram()); // raises the loaded flag
    e.pollStatusFlags();
    ASSERT_EQ (e.calls.size(), 1u);
    EXPECT_EQ (e.calls[0], "state loaded, 0 queued");
    EXPECT_EQ (e.getEventQueue()->getNumQueued(), 1);
}

//==============================================================================
TEST_F (EditorBaseTest, CommandsPassFromTheCoreToTheEditor)
{
    EXPECT_FALSE (core->handleUICommand (100007, 0)) << "no editor open";
    EXPECT_FALSE (core->handleUICommand (4242, 0));

    auto& e = open();
    EXPECT_TRUE (core->handleUICommand (4242, 7));
    EXPECT_EQ (e.calls, std::vector<std::string> ({ "command 4242 7" }));

    // Without its button the menu shows nothing, and the command goes no further.
    e.getWidgetManager().removeWidget (EditorBase::optionsButton);
    e.getWidgetManager().removeWidget (EditorBase::midiButton);
    EXPECT_TRUE (core->handleUICommand (100007, 0));
    EXPECT_TRUE (core->handleUICommand (100008, 0));
    EXPECT_EQ (e.calls.size(), 1u);
}

TEST_F (EditorBaseTest, WithoutTheCoresStateTheMenusAreNotShownAndTheCommandGoesOn)
{
    auto links = EditorBase::CoreLinks::of (core.get());
    links.stateValues = nullptr;
    links.presetFiles = nullptr;
    TestEditor e (*core, links);
    EXPECT_FALSE (e.showOptionsMenu());
    EXPECT_FALSE (e.showMidiMenu());
    EXPECT_FALSE (e.handleUICommand (100007, 0));
    EXPECT_FALSE (e.handleUICommand (100008, 0));
    EXPECT_EQ (e.calls, std::vector<std::string> ({ "command 100007 0", "command 100008 0" }));
    // The keys are still taken.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (core->calls.empty());
}

//==============================================================================
namespace
{
struct MenuEntry
{
    int id;
    std::string text;
    bool enabled;
    bool operator== (const MenuEntry& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

std::ostream& operator<< (std::ostream& os, const MenuEntry& e)
{
    return os << "{" << e.id << " \"" << e.text << "\" " << (e.enabled ? "on" : "off") << "}";
}

/** The menu's entries in order; a separator is id -1. */
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back (item.isSeparator ? MenuEntry { -1, "", true }
                                        : MenuEntry { item.itemID, item.text.toStdString(), item.isEnabled });
    }
    return out;
}

/** A processor's menu items: a leading separator, two items around one, an unterminated text. */
class Extender : public IOptionsMenuExtender
{
public:
    int getNumItems() override { return 4; }
    bool getItem (int index, int& commandId, char text[32]) override
    {
        const int ids[] = { 0, 5001, 0, 5002 };
        commandId = ids[index];
        if (index == 1)
            std::strcpy (text, "Extra");
        if (index == 3)
            std::memset (text, 'x', 32);
        return true;
    }
};
} // namespace

TEST_F (EditorBaseTest, MenusHoldTheirItemsInOrder)
{
    auto& e = open();
    EXPECT_EQ (entriesOf (e.buildOptionsMenu()),
               (std::vector<MenuEntry> { { 3, "Visit Vesker Website...", true }, { -1, "", true }, { 2, "About...", true } }));

    EXPECT_EQ (entriesOf (EditorBase::buildMidiMenu (false)),
               (std::vector<MenuEntry> { { 1, "Start MIDI Learn", true },
                                         { 2, "Stop MIDI Learn", false },
                                         { 3, "Edit MIDI Program Change List...", true } }));
    EXPECT_EQ (entriesOf (EditorBase::buildMidiMenu (true)),
               (std::vector<MenuEntry> { { 1, "Start MIDI Learn", false },
                                         { 2, "Stop MIDI Learn", true },
                                         { 3, "Edit MIDI Program Change List...", true } }));

    Extender extender;
    auto links = EditorBase::CoreLinks::of (core.get());
    links.menuExtender = &extender;
    TestEditor extended (*core, links);
    EXPECT_EQ (entriesOf (extended.buildOptionsMenu()),
               (std::vector<MenuEntry> { { 5001, "Extra", true },
                                         { -1, "", true },
                                         { 5002, std::string (32, 'x'), true },
                                         { -1, "", true },
                                         { 3, "Visit Vesker Website...", true },
                                         { -1, "", true },
                                         { 2, "About...", true } }));
}

namespace
{
/** Tries `act` on the message thread every 20 ms, from inside whatever modal loop runs, until
    it returns true (what it acts on has come up). Once 5 s have passed (on a quiet machine, times
    the machine's time scale) without, it ends the menus and modal windows that are up, so that a
    test whose window never came fails instead of hanging in the loop. */
void actOnceUp (std::function<bool()> act)
{
    struct Poll final : public juce::Timer
    {
        std::function<bool()> act;
        juce::uint32 end = 0;
        void timerCallback() override
        {
            if (! act())
            {
                if (juce::Time::getMillisecondCounter() < end)
                    return;
                juce::PopupMenu::dismissAllActiveMenus();
                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                    modal->exitModalState (0);
            }
            stopTimer();
            delete this;
        }
    };
    auto* poll = new Poll();
    poll->act = std::move (act);
    poll->end = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (5000);
    poll->startTimer (20);
}

/** The shown pop-up menu's window (JUCE names it "menu"); none when no menu shows. */
juce::Component* shownMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

/** Once the menu is up, presses the keys on it as a user would. */
void pressOnMenu (std::vector<int> keys)
{
    actOnceUp ([keys] {
        auto* menu = shownMenu();
        if (menu == nullptr)
            return false;
        for (int key : keys)
            menu->keyPressed (juce::KeyPress (key));
        return true;
    });
}
} // namespace

TEST_F (EditorBaseTest, PickingStartMidiLearnFromTheMenuStartsLearningAndTheStatusSaysSo)
{
    auto& e = open();
    showOnScreen (e);
    ASSERT_FALSE (core->isMidiLearnActive());

    pressOnMenu ({ juce::KeyPress::downKey, juce::KeyPress::returnKey });
    EXPECT_TRUE (core->handleUICommand (100008, 0));
    EXPECT_TRUE (core->isMidiLearnActive());
    EXPECT_TRUE (runUntil ([&] { return e.getStatusText() == EditorBase::kLearnStatusText; }, 1000));

    // Learning: the first enabled item is now Stop.
    pressOnMenu ({ juce::KeyPress::downKey, juce::KeyPress::returnKey });
    EXPECT_TRUE (core->handleUICommand (100008, 0));
    EXPECT_FALSE (core->isMidiLearnActive());
    EXPECT_TRUE (runUntil ([&] { return e.getStatusText().isEmpty(); }, 1000));
}

TEST_F (EditorBaseTest, ADismissedMenuSendsNothing)
{
    auto& e = open();
    showOnScreen (e);
    actOnceUp ([] {
        if (shownMenu() == nullptr)
            return false;
        juce::PopupMenu::dismissAllActiveMenus();
        return true;
    });
    EXPECT_TRUE (e.showMidiMenu());
    pressOnMenu ({ juce::KeyPress::escapeKey });
    EXPECT_TRUE (e.showOptionsMenu());
    EXPECT_FALSE (core->isMidiLearnActive());
    EXPECT_TRUE (core->calls.empty());
    EXPECT_TRUE (e.calls.empty());
}

TEST_F (EditorBaseTest, AboutFromTheOptionsMenuShowsTheAboutBoxThroughTheCore)
{
    auto& e = open();
    showOnScreen (e);
    // Down twice: past "Visit Vesker Website..." and the separator to "About...".
    pressOnMenu ({ juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey });
    juce::String shownTitle;
    actOnceUp ([&shownTitle] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            {
                shownTitle = window->getName();
                static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                return true;
            }
        return false;
    });
    EXPECT_TRUE (e.showOptionsMenu());
    EXPECT_EQ (shownTitle, "About Tarvo2");
    EXPECT_EQ (core->calls, std::vector<std::string> ({ "close 0 cancelled" }));
    EXPECT_TRUE (e.calls.empty()) << "the core carries the command out";
}

//==============================================================================
TEST_F (EditorBaseTest, EscapeAndReturnCloseTheBrowsersOnlyWithoutModifiers)
{
    auto& e = open();
    struct Case
    {
        juce::KeyPress key;
        bool taken;
        const char* call;
    };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true, "close 0 cancelled" },
        { juce::KeyPress (juce::KeyPress::returnKey), true, "close 0 accepted" },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false, nullptr },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false, nullptr },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false, nullptr },
        { juce::KeyPress ('a'), false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        core->calls.clear();
        EXPECT_EQ (e.keyPressed (c.key), c.taken);
        EXPECT_EQ (core->calls, c.call != nullptr ? std::vector<std::string> { c.call } : std::vector<std::string> {});
    }
}

//==============================================================================
TEST_F (EditorBaseTest, LearningOnAndOffPostsOneRefreshOfTheRootContainer)
{
    EXPECT_TRUE (core->handleUICommand (100009, 0)) << "no editor: nothing to post to";
    EXPECT_TRUE (core->handleUICommand (100010, 0));

    auto& e = open();
    e.stopTimer();
    e.processUIEvents();
    ASSERT_EQ (e.getEventQueue()->getNumQueued(), 0);
    core->handleUICommand (100009, 0);
    core->handleUICommand (100010, 0);
    core->handleUICommand (100009, 0);
    ASSERT_EQ (e.getEventQueue()->getNumQueued(), 1);
    UIEvent event;
    ASSERT_TRUE (e.getEventQueue()->pop (event));
    EXPECT_EQ (event.target, 100000);
    EXPECT_EQ (event.kind, 1);
    EXPECT_EQ (event.byParameter, 0);
    EXPECT_EQ (event.step, 0);
}

TEST_F (EditorBaseTest, StartingOrStoppingMidiLearnAcceptsAndClosesTheBrowsersFirst)
{
    open();
    for (int command : { 100009, 100010 })
    {
        SCOPED_TRACE (command);
        ASSERT_TRUE (core->openPresetBrowser (0));
        ASSERT_NE (core->getPresetBrowser(), nullptr);
        core->calls.clear();
        EXPECT_TRUE (core->handleUICommand (command, 0));
        EXPECT_EQ (core->calls, std::vector<std::string> ({ "close 0 accepted" }));
        EXPECT_EQ (core->getPresetBrowser(), nullptr);
        EXPECT_EQ (core->isMidiLearnActive(), command == 100009);
    }
}

TEST_F (EditorBaseTest, TheCoreTellsWhetherTheCompareShowsTheStoredProgram)
{
    EXPECT_FALSE (core->isComparing());
    core->setParameterNotifyingHost (3, core->getParameterValues().getParameterValue (3) > 0.5f ? 0.1f : 0.9f);
    ASSERT_TRUE (core->isModified());
    core->handleUICommand (100025, 0);
    EXPECT_TRUE (core->isComparing());
    core->handleUICommand (100025, 0);
    EXPECT_FALSE (core->isComparing());
}

//==============================================================================
TEST_F (EditorBaseTest, ClosingStopsTheTimerBeforeTheBrowsersAreClosed)
{
    auto& e = open();
    e.setVisible (true);
    bool timerRunning = true;
    int queuedAfterClosing = -1;
    core->onAccept = [&] {
        timerRunning = e.isTimerRunning();
        // Closing a browser may run the message loop: no tick may come in there. The loop runs
        // for several of the timer's periods (33 ms), time by design: a tick would come in it.
        e.postSetVisible (EditorBase::statusLabel, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        queuedAfterClosing = e.getEventQueue()->getNumQueued();
    };
    ASSERT_TRUE (e.isTimerRunning());
    editor.reset();
    EXPECT_FALSE (timerRunning);
    EXPECT_EQ (queuedAfterClosing, 1) << "a tick ran while the browsers were closing";
    EXPECT_EQ (core->calls, std::vector<std::string> ({ "accept and close" }));
}

TEST_F (EditorBaseTest, DefaultFontSizeFromThePreferencesSetsTheToolkitsFontHeight)
{
    // Without the preference the toolkit's fonts are 12 high.
    EXPECT_FLOAT_EQ (getKuvDefaultFontHeight(), 12.0f);

    core.reset();
    {
        juce::PropertiesFile f (home.getChildFile (".Vesker/Tarvo2.xml"), SharedPreferencesFile::makeOptions (false));
        f.setValue ("DefaultFontSize", 15.5);
        ASSERT_TRUE (f.save());
    }
    core = std::make_unique<SpyCore>();
    std::unique_ptr<juce::AudioProcessorEditor> frame (core->createEditor());
    EXPECT_FLOAT_EQ (getKuvDefaultFontHeight(), 15.5f);
    frame.reset();
    getKuvLookAndFeel()->setDefaultFontHeight (12.0f); // the look-and-feel is the process's
}

// A host may have the editor made on a thread of its own while the message thread runs a timer
// that reads the program under the preset store's lock, as the editor's program-name poll does.
// Making the editor waits for the message thread, so it must never hold the store's lock while
// it does: five editors are made there while the program name is read every millisecond.
TEST_F (EditorBaseTest, AnEditorMadeOnAnotherThreadNeverHoldsTheStoreWhileWaitingForTheMessageThread)
{
    struct ProgramNamePoll final : juce::Timer
    {
        explicit ProgramNamePoll (PluginCore& c) : core (c) {}
        void timerCallback() override
        {
            core.getProgramName();
            ++polls;
        }
        PluginCore& core;
        int polls = 0;
    };

    // A hang would stop this thread in the poll: the watchdog fails the test in bounded time.
    std::mutex watch;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> lock (watch);
        if (! ended.wait_for (lock, tarvo2::test::scaled (std::chrono::seconds (60)), [&] { return done; }))
        {
            std::fprintf (stderr, "the editor's making and the message thread's poll hung\n");
            std::fflush (stderr);
            std::_Exit (1);
        }
    });

    ProgramNamePoll poll (*core);
    poll.startTimer (1);
    for (int i = 0; i < 5; ++i)
    {
        auto making = std::async (std::launch::async, [this] {
            return std::unique_ptr<juce::AudioProcessorEditor> (core->createEditor());
        });
        const bool made = runUntil ([&] { return making.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                    30000);
        ASSERT_TRUE (made) << "editor " << i << " was not made";
        EXPECT_NE (making.get(), nullptr);
    }
    poll.stopTimer();
    EXPECT_GT (poll.polls, 0);

    {
        const std::lock_guard<std::mutex> lock (watch);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
}
