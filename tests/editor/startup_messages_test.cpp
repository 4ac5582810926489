// Problems met while a core is made (a failed set-up, settings that cannot be saved) reach the
// user: a line on standard output at once, where no alert may block the host's loading thread,
// and an alert when the first editor opens; once, not at every opening.

#include "core/PluginCore.h"
#include "support/ui_script.h"
#include "tests/core/temp_home.h"
#include "tests/editor/x_error_guard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
class StartupMessages : public ::testing::Test
{
protected:
    StartupMessages()
    {
        ignoreHarmlessXErrors();
        home = TempHome::makeFolder ("startup_messages");
        blocker = home.getChildFile ("blocker");
        blocker.replaceWithText ("x");
    }

    ~StartupMessages() override
    {
        PluginCore::failSetupForTesting = false;
        chmod (userFile().getFullPathName().toRawUTF8(), 0644);
        SharedPreferencesFile::resetLocations();
    }

    juce::File userFile() const { return home.getChildFile ("user/Tarvo2.xml"); }

    /** The per-user file as the only place; the all-users place cannot be made. */
    void useUserFile() const
    {
        SharedPreferencesFile::setLocations ({ home.getChildFile ("plug"), userFile(), blocker.getChildFile ("all/Tarvo2.xml") });
    }

    static juce::String alertText (int timeoutMs) { return UiTest::alertText (timeoutMs); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home, blocker;
};
} // namespace

TEST_F (StartupMessages, AreShownWhenTheFirstEditorOpensAndPrintedAtOnce)
{
    struct Case
    {
        const char* label;
        std::function<void()> arrange;
        std::vector<juce::String> told;
    };
    const Case cases[] = {
        { "no place for the preferences",
          [this] { SharedPreferencesFile::setLocations ({ {}, blocker.getChildFile ("u/Tarvo2.xml"), blocker.getChildFile ("a/Tarvo2.xml") }); },
          { CorePreferences::kNoFileMessage } },
        { "a read-only preferences file",
          [this]
          {
              useUserFile();
              userFile().getParentDirectory().createDirectory();
              userFile().replaceWithText ("<PROPERTIES><VALUE name=\"Author\" val=\"Ann\"/></PROPERTIES>");
              chmod (userFile().getFullPathName().toRawUTF8(), 0444);
          },
          { "Tarvo2 cannot save its settings", "is read-only", userFile().getFullPathName() } },
        { "a failed set-up",
          [this]
          {
              useUserFile();
              PluginCore::failSetupForTesting = true;
          },
          { PluginCore::kSetupFailedMessage } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        c.arrange();
        testing::internal::CaptureStdout();
        auto core = std::make_unique<PluginCore>();
        const juce::String out (testing::internal::GetCapturedStdout());
        PluginCore::failSetupForTesting = false;
        for (const auto& text : c.told)
            EXPECT_TRUE (out.contains (text)) << out;

        // Nothing comes up while no editor is open.
        EXPECT_EQ (alertText (300), "");

        std::unique_ptr<juce::AudioProcessorEditor> editor (core->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        const auto shown = alertText (10000);
        EXPECT_TRUE (shown.startsWith ("Tarvo2. ")) << shown; // the alert's title, then its text
        for (const auto& text : c.told)
            EXPECT_TRUE (shown.contains (text)) << shown;

        // Told once: the next editor of this core opens without it.
        editor.reset();
        editor.reset (core->createEditorIfNeeded());
        EXPECT_EQ (alertText (500), "");
        editor.reset();
        core.reset();
        chmod (userFile().getFullPathName().toRawUTF8(), 0644);
        userFile().deleteRecursively();
    }
}

TEST_F (StartupMessages, ACoreThatStartedWellShowsNothing)
{
    useUserFile();
    auto core = std::make_unique<PluginCore>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (core->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (alertText (500), "");
}
