// When the toolkit's look-and-feel becomes JUCE's default. Installing one tells every component
// on JUCE's desktop and repaints it, on the installing thread: hosts make instances on threads of
// their own while other instances' editors are open and run by another thread, so making a core
// must install nothing, and the editor installs it once, on the thread that runs the editors.

#include "core/Preferences.h"
#include "core/PluginCore.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "tests/core/temp_home.h"
#include "tests/editor/x_error_guard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** A window on the desktop that counts the look-and-feel changes it is told of, and on which
    threads. */
class LookWatcher final : public juce::Component
{
public:
    LookWatcher()
    {
        setSize (40, 40);
        addToDesktop (0);
        setVisible (true);
    }

    void lookAndFeelChanged() override
    {
        ++changes;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++changesOffTheMessageThread;
    }

    std::atomic<int> changes { 0 }, changesOffTheMessageThread { 0 };
};

class LookInstall : public ::testing::Test
{
protected:
    LookInstall()
    {
        ignoreHarmlessXErrors();
        SharedPreferencesFile::resetLocations();
        home = TempHome::makeFolder ("look_install");
        SharedPreferencesFile::setLocations ({ home.getChildFile ("plugin"), home.getChildFile (".Vesker/Tarvo2.xml"),
                                               home.getChildFile ("all/.Vesker/Tarvo2.xml") });
    }

    ~LookInstall() override { SharedPreferencesFile::resetLocations(); }

    void setPreference (const juce::String& name, const juce::var& value) const
    {
        juce::PropertiesFile f (home.getChildFile (".Vesker/Tarvo2.xml"), SharedPreferencesFile::makeOptions (false));
        f.setValue (name, value);
        ASSERT_TRUE (f.save());
    }

    juce::File home;
};
} // namespace

TEST_F (LookInstall, MakingCoresBesideAnOpenEditorLeavesItsLookAlone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Nothing is installed before an editor is made.
    auto first = std::make_unique<PluginCore>();
    EXPECT_EQ (getKuvLookAndFeel(), nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (first->createEditor());
    auto* installed = getKuvLookAndFeel();
    ASSERT_NE (installed, nullptr);
    editor->addToDesktop (0);
    LookWatcher watcher;

    struct Case
    {
        const char* label;
        bool onAnotherThread;
    };
    for (const auto& c : { Case { "made on the message thread", false }, Case { "made on a host's loading thread", true } })
    {
        SCOPED_TRACE (c.label);
        std::unique_ptr<PluginCore> core;
        if (c.onAnotherThread)
            std::thread ([&core] { core = std::make_unique<PluginCore>(); }).join();
        else
            core = std::make_unique<PluginCore>();
        EXPECT_EQ (watcher.changes.load(), 0);
        EXPECT_EQ (watcher.changesOffTheMessageThread.load(), 0);
        EXPECT_EQ (getKuvLookAndFeel(), installed);
        EXPECT_EQ (&editor->getLookAndFeel(), installed);

        // Its editor uses the look that is there: installed once, nobody else is told.
        std::unique_ptr<juce::AudioProcessorEditor> second (core->createEditor());
        EXPECT_EQ (watcher.changes.load(), 0);
        EXPECT_EQ (&second->getLookAndFeel(), installed);
        second.reset();
        core.reset();
    }
    editor.reset();
}

TEST_F (LookInstall, TheEditorBringsThePreferencesFontAndALookAfterJuceShutDown)
{
    const auto typefaces = juce::Font::findAllTypefaceNames();
    const juce::String typeface = typefaces.isEmpty() ? juce::String() : typefaces[typefaces.size() - 1];
    setPreference ("DefaultFontSize", 15.5);
    // As a user may spell it: the system's spelling is what the look-and-feel gets.
    setPreference ("DefaultFont", typeface.toUpperCase());

    // Twice: the second time after JUCE has shut down and deleted the first look-and-feel, as
    // when a host closes every instance and later makes a new one.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first" : "after JUCE shut down");
        const juce::ScopedJuceInitialiser_GUI gui;
        EXPECT_EQ (getKuvLookAndFeel(), nullptr);
        PluginCore core;
        EXPECT_EQ (getKuvLookAndFeel(), nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor (core.createEditor());
        auto* lookAndFeel = getKuvLookAndFeel();
        ASSERT_NE (lookAndFeel, nullptr);
        EXPECT_FLOAT_EQ (lookAndFeel->getDefaultFontHeight(), 15.5f);
        if (typeface.isNotEmpty())
            EXPECT_EQ (lookAndFeel->getTypefaceForFont (juce::Font (12.0f))->getName(), typeface);
        editor.reset();
    }
}
