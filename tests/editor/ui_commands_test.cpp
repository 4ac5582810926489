// The numbered commands of the menus and buttons as the core carries them out: what each does
// to the browsers first and then, the browser toggles, and the message-manager lock a command
// from another thread waits for (and gives up when its thread is told to stop).

#include "core/PluginCore.h"
#include "tests/support/thread_state.h"
#include "tests/support/time_scale.h"
#include "core/Preferences.h"
#include "editor/EditorBase.h"
#include "editor/toolkit/Widget.h"
#include "tests/core/fake_opener.h"
#include "tests/core/temp_home.h"
#include "tests/editor/support/ui_script.h"
#include "tests/editor/test_window.h"
#include "tests/editor/x_error_guard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The core's own state that the commands change, as seen at one moment. */
struct Seen
{
    bool learning = false, comparing = false;
    int mode = -1;
    bool operator== (const Seen& o) const
    {
        return learning == o.learning && comparing == o.comparing && mode == o.mode;
    }
};

/** The real core, with every closing of the browsers noted together with what the core's
    state was at that moment (so a test sees that the browsers went first). */
class CommandCore final : public PluginCore
{
public:
    struct Close
    {
        std::string what;
        Seen before;
    };
    std::vector<Close> closes;

    Seen seen() { return { isMidiLearnActive(), isComparing(), getPresetBrowserMode() }; }

    void closeBrowsers (int which, bool accepted) override
    {
        closes.push_back ({ "close " + std::to_string (which) + (accepted ? " accepted" : " cancelled"), seen() });
        PluginCore::closeBrowsers (which, accepted);
    }
};

/** Ends every modal window as soon as it is up (the About box, a modal preset browser), as
    a user closing it at once would; counts them. */
class ModalCloser final : private juce::Timer
{
public:
    ModalCloser() { startTimer (20); }
    int closed = 0;

private:
    void timerCallback() override
    {
        auto& modals = *juce::ModalComponentManager::getInstance();
        for (int i = modals.getNumModalComponents(); --i >= 0;)
            if (auto* c = modals.getModalComponent (i); c != nullptr && c->isShowing())
            {
                c->exitModalState (0);
                ++closed;
            }
    }
};

/** A window on the screen holding the editor as a plug-in wrapper does: the editor is a child
    of the window's own component, not the window itself. */
class HostWindow final : public juce::Component
{
public:
    explicit HostWindow (juce::Component& editor) : held (editor)
    {
        setSize (editor.getWidth(), editor.getHeight());
        addAndMakeVisible (editor);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
        // Mapped on the X server: a click sent before would miss it.
        EXPECT_TRUE (UiTest::pumpUntil ([this] { return TestWindow::isMapped (*this); })) << "the host's window was not mapped";
    }
    ~HostWindow() override { removeChildComponent (&held); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    juce::Component& held;
};

class UICommands : public ::testing::Test
{
protected:
    UICommands()
    {
        ignoreHarmlessXErrors();
        home = TempHome::makeFolder ("ui_commands");
        SharedPreferencesFile::setLocations ({ home.getChildFile ("plugin"), home.getChildFile ("user/Tarvo2.xml"),
                                               home.getChildFile ("all/Tarvo2.xml") });
        core = std::make_unique<CommandCore>();
        core->prepareToPlay (44100.0, 512);
    }

    ~UICommands() override
    {
        editor.reset();
        core.reset();
        SharedPreferencesFile::resetLocations();
    }

    void openEditor()
    {
        editor.reset (core->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
    }

    /** A change to the program, so compare has something to swap. */
    void editProgram()
    {
        const float v = core->getParameterValues().getParameterValue (3);
        core->setParameterNotifyingHost (3, v > 0.5f ? 0.1f : 0.9f);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    std::unique_ptr<CommandCore> core;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (UICommands, EachCommandClosesTheBrowsersAsListedBeforeItActs)
{
    openEditor();
    FakeOpener opener;
    ModalCloser modalCloser;
    struct Case
    {
        int command, argument;
        const char* browsersFirst; // nullptr: the browsers are left alone
        int modeBefore;            // the mode set up first, so that an opening shows
        std::function<void (const Seen& before, const Seen& after)> check;
    };
    const auto unchanged = [] (const Seen& before, const Seen& after) { EXPECT_TRUE (before == after); };
    const auto opensMode = [] (int mode)
    {
        return [mode] (const Seen&, const Seen& after) { EXPECT_EQ (after.mode, mode); };
    };
    const std::vector<Case> cases {
        { 100004, 0, "close 0 cancelled", 1, unchanged },
        { 100005, 0, "close 0 cancelled", 1, unchanged },
        { 100006, 0, "close 0 cancelled", 1, unchanged },
        { 100009, 0, "close 0 accepted", 1, [] (const Seen&, const Seen& a) { EXPECT_TRUE (a.learning); } },
        { 100010, 0, "close 0 accepted", 1, [] (const Seen&, const Seen& a) { EXPECT_FALSE (a.learning); } },
        { 100011, 0, "close 0 cancelled", 1, unchanged },
        { 100019, 0, "close 0 cancelled", 1, unchanged },
        { 100021, 0, nullptr, 1, unchanged },
        { 100024, 0, nullptr, 1, unchanged },
        { 100025, 0, "close 0 accepted", 1, [] (const Seen& b, const Seen& a) { EXPECT_NE (a.comparing, b.comparing); } },
        { 100026, 0, "close 0 accepted", 1, opensMode (0) },
        { 100027, 0, "close 0 accepted", 0, opensMode (1) },
        { 100028, 0, "close 0 accepted", 1, opensMode (2) },
        { 100030, 5, "close 0 accepted", 1, unchanged },
        { 100031, 5, "close 0 accepted", 1, unchanged },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        // No browser open, the mode set up, an edit to compare with.
        core->openPresetBrowser (c.modeBefore);
        core->closeBrowsers (0, true);
        if (! core->isModified())
            editProgram();
        core->closes.clear();
        opener.clear();

        const Seen before = core->seen();
        EXPECT_TRUE (core->handleUICommand (c.command, c.argument));
        const Seen after = core->seen();

        if (c.browsersFirst == nullptr)
            EXPECT_TRUE (core->closes.empty());
        else
        {
            ASSERT_EQ (core->closes.size(), 1u);
            EXPECT_EQ (core->closes[0].what, c.browsersFirst);
            EXPECT_TRUE (core->closes[0].before == before) << "the command acted before the browsers closed";
        }
        c.check (before, after);
        if (c.command == 100024)
            EXPECT_EQ (opener.waitForArguments(), juce::StringArray { PluginCore::kMakerWebsite });
    }
    EXPECT_GE (modalCloser.closed, 1) << "the About box did not show";
}

TEST_F (UICommands, TheBrowserTogglesAcceptWhatIsOpenAndOpenOnlyWhenNothingWas)
{
    openEditor();
    ModalCloser modalCloser;
    for (const int command : { 100026, 100030 })
    {
        SCOPED_TRACE (command);
        core->closeBrowsers (0, true);
        core->closes.clear();
        // Sent twice: the second closes what the first opened, and opens nothing.
        EXPECT_TRUE (core->handleUICommand (command, 5));
        if (command == 100026)
            EXPECT_NE (core->getPresetBrowser(), nullptr) << "the docked load browser did not open";
        else
            EXPECT_NE (core->getPartsetBrowser(), nullptr) << "the partset browser of kind 5 did not open";
        EXPECT_TRUE (core->handleUICommand (command, 5));
        EXPECT_EQ (core->getPresetBrowser(), nullptr);
        EXPECT_EQ (core->getPartsetBrowser(), nullptr);
        ASSERT_EQ (core->closes.size(), 2u);
        for (const auto& close : core->closes)
            EXPECT_EQ (close.what, "close 0 accepted");
    }
    EXPECT_EQ (core->getPresetBrowserMode(), 0);
}

TEST_F (UICommands, LoadingFromThePresetBrowserWhileAPartsetBrowserIsOpenSwapsThem)
{
    openEditor();
    ModalCloser modalCloser;
    core->handleUICommand (100030, 5);
    ASSERT_NE (core->getPartsetBrowser(), nullptr);
    core->closes.clear();
    EXPECT_TRUE (core->handleUICommand (100026, 0));
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
    EXPECT_NE (core->getPresetBrowser(), nullptr);
    ASSERT_EQ (core->closes.size(), 1u);
    EXPECT_EQ (core->closes[0].what, "close 0 accepted");
}

TEST_F (UICommands, TheManualAndTheWebPageLeaveTheBrowsersAlone)
{
    openEditor();
    FakeOpener opener;
    core->handleUICommand (100026, 0);
    const auto* docked = core->getPresetBrowser();
    ASSERT_NE (docked, nullptr);
    core->closes.clear();
    EXPECT_TRUE (core->handleUICommand (100021, 0));
    EXPECT_TRUE (core->handleUICommand (100024, 0));
    EXPECT_TRUE (core->closes.empty());
    EXPECT_EQ (core->getPresetBrowser(), docked);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray { PluginCore::kMakerWebsite });
}

TEST_F (UICommands, TheEditorsMenusAreReachedOnlyWithAnEditor)
{
    EXPECT_FALSE (core->handleUICommand (100007, 0));
    EXPECT_FALSE (core->handleUICommand (100008, 0));
    EXPECT_FALSE (core->handleUICommand (123456, 0)) << "nobody knows it";
    EXPECT_TRUE (core->closes.empty());
}

//==============================================================================
TEST_F (UICommands, ACommandFromAWorkerRunsOnlyOnceTheMessageThreadLetsItIn)
{
    std::atomic<int> result { -1 };
    std::atomic<long> workerId { 0 };
    std::thread worker ([&] {
        workerId = tarvo2::test::currentThreadId();
        result = core->handleUICommand (100009, 0) ? 1 : 0;
    });
    // The message thread is busy elsewhere: the worker waits for it.
    EXPECT_TRUE (tarvo2::test::waitUntilBlocked ([&] { return workerId.load(); })) << "the worker did not wait";
    EXPECT_EQ (result.load(), -1);
    EXPECT_FALSE (core->isMidiLearnActive());
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ (result.load(), 1);
    EXPECT_TRUE (core->isMidiLearnActive());
}

TEST_F (UICommands, AThreadToldToStopWhileWaitingGivesUpAndNothingRuns)
{
    struct Sender final : public juce::Thread
    {
        explicit Sender (PluginCore& c) : juce::Thread ("command sender"), core (c) {}
        void run() override
        {
            id = tarvo2::test::currentThreadId();
            result = core.handleUICommand (100009, 0) ? 1 : 0;
        }
        PluginCore& core;
        std::atomic<int> result { -1 };
        std::atomic<long> id { 0 };
    } sender (*core);
    sender.startThread();
    EXPECT_TRUE (tarvo2::test::waitUntilBlocked ([&] { return sender.id.load(); })) << "the sender did not wait";
    EXPECT_EQ (sender.result.load(), -1) << "ran without the lock";
    sender.signalThreadShouldExit();
    EXPECT_TRUE (sender.waitForThreadToExit (tarvo2::test::scaledMs (5000))) << "did not give up";
    EXPECT_EQ (sender.result.load(), 0);
    // Nothing of it runs later either: what it posted has been handled.
    EXPECT_TRUE (UiTest::pumpPosted());
    EXPECT_FALSE (core->isMidiLearnActive());
}

//==============================================================================
TEST_F (UICommands, EscapeAndReturnReachTheEditorInAHostsWindowOnceItWasClicked)
{
    openEditor();
    HostWindow window (*editor);

    // A click on the status bar, where nothing takes the keyboard for itself.
    UiTest::clickOn (*editor, { 300, editor->getHeight() - 10 });
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return editor->hasKeyboardFocus (true); })) << "the click gave the editor no focus";
    for (const auto& [key, expected] : { std::pair<const char*, const char*> { "Escape", "close 0 cancelled" },
                                         { "Return", "close 0 accepted" } })
    {
        SCOPED_TRACE (key);
        core->closes.clear();
        UiTest::pressKey (key);
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! core->closes.empty(); })) << "the key did not reach the editor";
        if (! core->closes.empty())
            EXPECT_EQ (core->closes[0].what, expected);
    }
}

TEST_F (UICommands, EscapeCancelsAndReturnAcceptsTheBrowserOpenedFromTheProgramName)
{
    openEditor();
    HostWindow window (*editor);
    auto* base = dynamic_cast<EditorBase*> (editor.get());
    ASSERT_NE (base, nullptr);
    auto* programName = base->getWidgetManager().findWidget (EditorBase::programName);
    ASSERT_NE (programName, nullptr);

    int clickX = 20;
    for (const auto& [key, expected] : { std::pair<const char*, const char*> { "Escape", "close 0 cancelled" },
                                         { "Return", "close 0 accepted" } })
    {
        SCOPED_TRACE (key);
        // Each click at a new place: a hand moves between clicks.
        UiTest::clickOn (*programName, { clickX += 40, programName->getHeight() / 2 });
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return core->getPresetBrowser() != nullptr; }))
            << "a click on the program name opened no browser";
        core->closes.clear();
        EXPECT_TRUE (UiTest::pressKeyUntil (key, [&] { return core->getPresetBrowser() == nullptr; })) << "still open";
        ASSERT_FALSE (core->closes.empty());
        EXPECT_EQ (core->closes[0].what, expected);
    }
}

TEST_F (UICommands, TheOptionsMenuGetsNoItemsFromTheProcessor)
{
    IOptionsMenuExtender& extender = *core;
    EXPECT_EQ (extender.getNumItems(), 0);
    for (const int index : { -1, 0, 1 })
    {
        int commandId = 77;
        char text[32] = {};
        EXPECT_FALSE (extender.getItem (index, commandId, text)) << index;
        EXPECT_EQ (text[0], '\0') << index;
    }
}
