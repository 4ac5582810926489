// The core hosting the preset browser in an open editor: docked or modal with its titles and
// sizes, cancel putting the program and its history back after the panel loaded others,
// accept taking the panel's results over, and saving through the "Save Preset" dialog with
// the file read back from disk.

#include "core/PluginCore.h"
#include "editor/EditorBase.h"
#include "editor/dialogs/KUVModalDialogWindow.h"
#include "editor/toolkit/Widget.h"
#include "editor/toolkit/WidgetFactory.h"
#include "presets/MidiProgramChangeList.h"
#include "presets/PresetTreeViewItem.h"
#include "tests/core/temp_home.h"
#include "tests/editor/support/ui_script.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/preferences_fixture.h"

#include <gtest/gtest.h>

using namespace ScreenTest;

namespace
{
// The list text goes in after the parameters, inside the same Program element, so a preset and its
// program-change list travel in one file. Nothing is escaped here, so names and lists must already
// be valid XML.
juce::String programFile (const juce::String& name, float volume, const juce::String& list = {})
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name + "\" Author=\"\" Notes=\"\" Tags=\"\">"
           + "<Parameters OutputVolume=\"" + juce::String (volume) + "\"/>" + list + "</Program>";
}

// Each test gets its own folder holding preferences and a small library of three presets. A test
// calls start() when it wants the core and editor, so it can still write other preferences or
// presets beforehand.
struct HostingTest : public ::testing::Test
{
    HostingTest()
    {
        keepGuiUp();
        SharedPreferencesFile::resetLocations();
        dir = TempHome::makeFolder ("hosting" + juce::String (++counter));
        SharedPreferencesFile::setLocations ({ dir.getChildFile ("plugin"), dir.getChildFile ("user/Tarvo2.xml"),
                                               dir.getChildFile ("all/Tarvo2.xml") });
        // Written before any core exists, so that the core a test creates later finds the test's
        // library and not one of the machine it runs on.
        writePreferences ({});
        presets = dir.getChildFile ("lib/Tarvo2/Presets");
        write ("Live/Kick.xml", programFile ("Kick", 0.25f));
        // Snare is the one preset here with a program-change list. Its single link points at Kick,
        // which lets a test tell whether a load took the list along or only the parameters.
        write ("Live/Snare.xml", programFile ("Snare", 0.5f, linkList ("[User]/Live/Kick.xml")));
        write ("Pads/Warm.xml", programFile ("Warm", 0.75f));
    }

    // Members are destroyed only after this body has run, so core and editor are dropped by hand
    // while the preference locations still point into the test's folder. The editor goes first
    // because it belongs to the core.
    ~HostingTest() override
    {
        editor = nullptr;
        core = nullptr;
        SharedPreferencesFile::resetLocations();
    }

    // The link carries no slot number; the tests find it in slot 0, being the first of its list.
    static juce::String linkList (const juce::String& url)
    {
        return "<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links><Link Name=\"Linked\" Url=\"" + url
               + "\"/></Links></MIDIProgramChangeList>";
    }

    // A failed ASSERT leaves only the function it stands in and needs a void return type, so the
    // fixture's constructor, which cannot hold one itself, calls this instead.
    void writePreferences (const juce::StringPairArray& keys)
    {
        ASSERT_TRUE (writePreferencesFile (dir.getChildFile ("user/Tarvo2.xml"), dir.getChildFile ("lib"), keys));
    }

    // Parent folders are created on the way. The null line ending makes JUCE write the text
    // exactly as given, with no conversion of line breaks.
    void write (const juce::String& below, const juce::String& text)
    {
        auto f = presets.getChildFile (below);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }

    /** The core and its editor, with a main panel (widget 100029) where the product has one. */
    EditorBase& start()
    {
        // Assigning here destroys an earlier core at once. A test that calls start() a second time
        // must therefore reset the editor and then the core before, or the old editor would
        // outlive its core.
        core = std::make_unique<PluginCore>();
        core->prepareToPlay (44100.0, 256);
        // The caller owns the editor that JUCE returns here, hence the unique_ptr.
        editor.reset (dynamic_cast<EditorBase*> (core->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        // The tests read the main panel's visibility to see whether the browser hid it, so one is
        // added if the product has none. In an editor of 780 x 515 it takes y 28 to 493, the area
        // the docked browser is expected to cover.
        if (editor->getWidgetManager().findWidget (EditorBase::mainPanel) == nullptr)
        {
            static const int none[16] = { -1 };
            editor->createWidget (EditorBase::rootContainer, WidgetTypeId::container, EditorBase::mainPanel, none, 0, 28,
                                  editor->getWidth(), editor->getHeight() - 50, true);
        }
        return *editor;
    }

    // A missing panel counts as not visible. The answer is the panel's own visible flag, which
    // does not depend on the editor being on a desktop.
    bool mainPanelVisible()
    {
        auto* w = editor->getWidgetManager().findWidget (EditorBase::mainPanel);
        return w != nullptr && w->isVisible();
    }

    // Looks the index up by name, so the tests hold when parameters are added or reordered. If the
    // name is missing, the failure is recorded without stopping the test, and index 0 lets the
    // caller carry on.
    int volumeIndex()
    {
        auto& values = core->getParameterValues();
        for (int i = 0; i < values.getNumExposedParameters(); ++i)
            if (values.getParameterName (i) == "OutputVolume")
                return i;
        ADD_FAILURE() << "no OutputVolume";
        return 0;
    }
    float volume() { return core->getParameterValues().getParameterValue (volumeIndex()); }

    /** Selects the tree node of the alias in the docked browser. */
    void selectFolder (const juce::String& alias)
    {
        // Fetched anew on each call because closing the browser destroys the panel, and reopening
        // builds another.
        auto* panel = core->getPresetBrowser();
        ASSERT_NE (panel, nullptr);
        juce::StringArray parts;
        splitAliasPath (alias, parts);
        panel->getRootItem()->selectPath (parts, 0);
        // The selection itself changes at once and can be checked here, while the rows follow
        // later. Without the waiting below, pick() could look for its url in the list of the
        // previous folder.
        ASSERT_EQ (panel->getSelectedFolder(), alias);
        // Once the panel is built, a folder lists in the background.
        UiTest::pumpUntil ([panel] { return ! panel->getFoundList().getModel().isSearching(); });
        EXPECT_TRUE (UiTest::pumpPosted()); // the search's end posts the rows it found
    }
    /** Clicks (selects) the found row of the url in the docked browser: it loads at once. */
    void pick (const juce::String& url)
    {
        auto* panel = core->getPresetBrowser();
        ASSERT_NE (panel, nullptr);
        // indexOf gives -1 for a url that is not listed; the check below stops there and prints
        // what was listed instead.
        const int row = panel->getFoundPresets().indexOf (url);
        ASSERT_GE (row, 0) << url << " in " << panel->getFoundPresets().joinIntoString (", ");
        panel->getFoundList().getListBox().selectRow (row);
    }

    // Raised before use, so the first fixture gets "hosting1" and later ones in the same process
    // never share a folder.
    static inline int counter = 0;
    juce::File dir, presets;
    // Declared before the editor, so the default order of destruction would also take the editor
    // first.
    std::unique_ptr<PluginCore> core;
    std::unique_ptr<EditorBase> editor;
};

/** What a cancelled browse must put back. */
struct ProgramState
{
    // The stored and compare programs are kept as full XML text, so a difference in any parameter
    // or info field shows up, not only one in the volume.
    juce::String name, path, stored, compare;
    bool modified, comparing, canUndo;
    // Counted besides canUndo, which would still be true if only some of several steps had come
    // back.
    int undoSteps;
    float volume;

    // The volume is compared exactly, without a tolerance: cancelling has to bring back the very
    // same float.
    bool operator== (const ProgramState& o) const
    {
        return name == o.name && path == o.path && stored == o.stored && compare == o.compare
               && modified == o.modified && comparing == o.comparing && canUndo == o.canUndo
               && undoSteps == o.undoSteps && volume == o.volume;
    }
};

// GoogleTest prints both states through this when they differ. The two XML texts appear as lengths
// only, to keep the message readable, so states that differ just in XML of equal length print
// alike.
std::ostream& operator<< (std::ostream& os, const ProgramState& s)
{
    return os << s.name << " @ " << s.path << " modified " << s.modified << " comparing " << s.comparing << " undo "
              << s.canUndo << "/" << s.undoSteps << " volume " << s.volume << " stored " << s.stored.length()
              << " compare " << s.compare.length();
}
} // namespace

//==============================================================================
TEST_F (HostingTest, DockedBrowserCoversTheEditorBelowItsTopBarAndHidesTheMainPanel)
{
    auto& e = start();
    // The expected rectangle below rests on this size: 515 less 28 at the top and 22 at the bottom
    // leaves a height of 465.
    ASSERT_EQ (e.getWidth(), 780);
    ASSERT_EQ (e.getHeight(), 515);
    EXPECT_TRUE (mainPanelVisible());

    // Mode 7 is a second way to ask for the program-change list; the panel and the core both
    // report it as mode 2 afterwards.
    for (const int mode : { 0, 2, 7 })
    {
        SCOPED_TRACE (mode);
        core->openPresetBrowser (mode);
        auto* panel = core->getPresetBrowser();
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 28, 780, 465));
        EXPECT_EQ (panel->getParentComponent(), &e);
        // JUCE paints the last child on top, so being last means that no other part of the editor
        // covers the browser.
        EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), panel);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_FALSE (panel->isModal());
        EXPECT_EQ (panel->getMode(), mode == 0 ? 0 : 2);
        EXPECT_EQ (core->getPresetBrowserMode(), mode == 0 ? 0 : 2);
        EXPECT_FALSE (mainPanelVisible());

        // The panel is destroyed here, so the pointer taken above must not be used past this line.
        core->closeBrowsers (1, false);
        EXPECT_EQ (core->getPresetBrowser(), nullptr);
        EXPECT_TRUE (mainPanelVisible());
    }
}

TEST_F (HostingTest, ModalBrowsersHaveTheirTitlesAndSize)
{
    // Saving is listed without the preference because it opens as a modal dialog regardless, while
    // the other two modes dock unless the preference is set.
    struct Case
    {
        int mode;
        bool modalPreference;
        const char* title;
    };
    const Case cases[] = { { 0, true, "Load Preset" },
                           { 1, false, "Save Preset" },
                           { 7, true, "Edit MIDI Program Change List" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // Writes the file afresh without the key. Otherwise the preference set by the first case
        // would still be there for "Save Preset", which has to be modal without it.
        writePreferences ({ juce::StringPairArray() });
        if (c.modalPreference)
        {
            juce::StringPairArray keys;
            keys.set ("ModalPresetBrowser", "1");
            writePreferences (keys);
        }
        // The core and editor are rebuilt after the preferences were written, so each case starts
        // with its own settings.
        editor = nullptr;
        core = nullptr;
        start();
        juce::String title;
        juce::Rectangle<int> contentSize;
        // Starts as true, and the title starts empty, so the checks below fail if the script never
        // got to look at the dialog.
        bool docked = true;
        UiTest::Script script;
        // Opening a modal browser does not return until it is closed. What can be seen only while
        // it is open is therefore copied out here and checked afterwards.
        script.onModal (
            [&]
            {
                if (auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal()))
                {
                    title = window->getName();
                    if (auto* content = window->getContentComponent())
                        contentSize = content->getLocalBounds();
                }
                // The core hands out a docked panel only, so this has to be null even while the
                // dialog is on the screen.
                docked = core->getPresetBrowser() != nullptr;
            });
        // Ends the modal loop; openPresetBrowser below would otherwise keep waiting for the user.
        script.pressToClose ("Escape");
        script.start();
        EXPECT_TRUE (core->openPresetBrowser (c.mode));
        EXPECT_FALSE (script.timedOut());
        EXPECT_EQ (title, c.title);
        EXPECT_EQ (contentSize, juce::Rectangle<int> (0, 0, 715, 500));
        EXPECT_FALSE (docked);
        EXPECT_EQ (core->getPresetBrowser(), nullptr);
        EXPECT_TRUE (mainPanelVisible());
    }
}

TEST_F (HostingTest, WithoutAnEditorOpeningOnlyTakesTheSnapshot)
{
    core = std::make_unique<PluginCore>();
    // Opening reports success although no panel appears, and the cancelling close below has to
    // work with neither an editor nor a panel.
    EXPECT_TRUE (core->openPresetBrowser (0));
    EXPECT_EQ (core->getPresetBrowser(), nullptr);
    core->closeBrowsers (0, false);
}

//==============================================================================
TEST_F (HostingTest, CancelPutsBackProgramPathCompareModifiedFlagAndUndoAfterOtherLoads)
{
    auto& e = start();
    ASSERT_TRUE (core->loadPreset ("[User]/Pads/Warm.xml", false));
    // An edit with an undo step, then the compare parks the edited program.
    core->setParameter (volumeIndex(), 0.1f);
    // The step is appended by hand: the parameter's index, the 0.75 that Warm.xml holds, and the
    // 0.1 it was just set to. It gives cancel an undo history to bring back.
    UndoStep step;
    step.floatChanges.push_back ({ volumeIndex(), 0.75f, 0.1f });
    core->getUndoHistory().appendStep (step);
    // This command switches the comparison on, so cancel has to restore two programs, the sounding
    // one and the parked one.
    core->handleUICommand (100025, 0);
    ASSERT_TRUE (core->isComparing());

    // Reads everything from the live core on each call, so the same function serves before
    // browsing and after each cancel.
    auto state = [&]
    {
        auto& store = core->getPresetStore();
        return ProgramState { store.getProgramName(), store.getPath(), store.getStoredProgramXml(),
                              store.getCompareProgramXml(), store.isModified(), store.isComparing(),
                              core->canUndo(), core->getUndoHistory().getNumSteps(), volume() };
    };
    const auto before = state();

    // The second round starts from what the first cancel restored and is measured against the same
    // snapshot, so a small loss in the first round would show as well.
    for (const bool byEscape : { false, true })
    {
        SCOPED_TRACE (byEscape ? "Escape on the editor" : "Cancel");
        core->openPresetBrowser (0);
        selectFolder ("[User]/Live");
        pick ("[User]/Live/Kick.xml");
        EXPECT_EQ (core->getPresetStore().getProgramName(), "Kick");
        // A second load makes sure that cancel returns to the program from before the browser
        // opened and not merely to the previous pick.
        pick ("[User]/Live/Snare.xml");
        EXPECT_EQ (core->getPresetStore().getProgramName(), "Snare");
        EXPECT_NEAR (volume(), 0.5f, 1e-6f);
        // Loading has emptied the undo history, so the steps found after the cancel must have been
        // put back.
        EXPECT_FALSE (core->canUndo());
        if (byEscape)
            e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            core->getPresetBrowser()->buttonClicked (&core->getPresetBrowser()->getCancelButton());
        EXPECT_EQ (core->getPresetBrowser(), nullptr);
        EXPECT_EQ (state(), before);
        EXPECT_TRUE (mainPanelVisible());
    }
}

TEST_F (HostingTest, AcceptTakesTheShownListTheFolderAndTheLastLoadedProgramChangeList)
{
    auto& e = start();
    core->openPresetBrowser (0);
    selectFolder ("[User]/Live");
    pick ("[User]/Live/Snare.xml");
    // Return pressed on the editor itself accepts the docked browser, just as Escape cancels it.
    e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (core->getPresetBrowser(), nullptr);

    auto& store = core->getPresetStore();
    // Both presets of the folder are expected although only Snare was loaded: the store takes over
    // the list that was shown, not the presets that were tried.
    EXPECT_EQ (store.getFolderList(), juce::StringArray ("[User]/Live/Kick.xml", "[User]/Live/Snare.xml"));
    EXPECT_EQ (store.getProgramChangeLinks()[0].url, "[User]/Live/Kick.xml");
    // Previous and next walk the list that was shown.
    core->handleUICommand (100004, 0);
    EXPECT_EQ (store.getPath(), "[User]/Live/Kick.xml");
    // Snare is the second of two, so previous went to Kick and next now returns to Snare. That is
    // why the reopened browser below has Snare as its chosen preset.
    core->handleUICommand (100005, 0);
    EXPECT_EQ (store.getPath(), "[User]/Live/Snare.xml");

    // The browser reopens on the folder it was accepted on.
    core->openPresetBrowser (0);
    ASSERT_NE (core->getPresetBrowser(), nullptr);
    EXPECT_EQ (core->getPresetBrowser()->getSelectedFolder(), "[User]/Live");
    EXPECT_EQ (core->getPresetBrowser()->getChosenPresetPath(), "[User]/Live/Snare.xml");
    core->closeBrowsers (0, true);
}

TEST_F (HostingTest, OkInTheLoadBrowserLoadsTheChosenPresetWithItsProgramChangeList)
{
    start();
    core->openPresetBrowser (0);
    selectFolder ("[User]/Live");
    pick ("[User]/Live/Snare.xml");
    // Kept only to press the button: the click closes the browser and destroys the panel, so the
    // checks below ask the core again.
    auto* panel = core->getPresetBrowser();
    panel->buttonClicked (&panel->getOkButton());
    EXPECT_EQ (core->getPresetBrowser(), nullptr);
    EXPECT_EQ (core->getPresetStore().getPath(), "[User]/Live/Snare.xml");
    // "Linked" stands only in Snare's list, so finding it here shows that the list was loaded
    // together with the program.
    EXPECT_EQ (core->getPresetStore().getProgramChangeLinks()[0].name, "Linked");
    EXPECT_FALSE (core->isComparing());
}

TEST_F (HostingTest, AcceptedEditOfTheProgramChangeListGoesToTheStore)
{
    start();
    core->openPresetBrowser (2);
    auto* panel = core->getPresetBrowser();
    ASSERT_NE (panel, nullptr);
    selectFolder ("[User]/Pads");
    // Pads holds a single preset, so row 0 is Warm. Row 9 of the program list is slot 9, as both
    // count from zero.
    panel->getFoundList().getListBox().selectRow (0);
    panel->getProgramList()->selectRow (9);
    panel->buttonClicked (panel->getAddToListButton());
    // Nothing reaches the store until the browser is accepted.
    EXPECT_TRUE (core->getPresetStore().getProgramChangeLinks()[9].url.isEmpty());
    panel->buttonClicked (&panel->getOkButton());
    EXPECT_EQ (core->getPresetBrowser(), nullptr);
    EXPECT_EQ (core->getPresetStore().getProgramChangeLinks()[9].url, "[User]/Pads/Warm.xml");
    EXPECT_TRUE (core->getPresetStore().hasLinkedSlots());
}

//==============================================================================
TEST_F (HostingTest, SaveButtonOpensSavePresetAndATypedNameWithReturnWritesTheProgram)
{
    start();
    ASSERT_TRUE (core->loadPreset ("[User]/Pads/Warm.xml", false));
    core->setParameter (volumeIndex(), 0.125f);
    // Without this, the check that saving clears the modified flag would also pass if the flag had
    // never been set.
    ASSERT_TRUE (core->isModified());

    juce::String title;
    // Looks the panel up on every use and gives null while the top modal component is no dialog
    // with a preset panel. The script can therefore poll it at any moment.
    auto savePanel = []
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal());
        return window != nullptr ? dynamic_cast<PresetManagerComponent*> (window->getContentComponent()) : nullptr;
    };
    UiTest::Script script;
    script.onModal (
        [&]
        {
            title = UiTest::topModal()->getName();
            if (auto* panel = savePanel())
            {
                // Selecting the root of the user library puts the file directly into the Presets
                // folder, where it is looked for below.
                juce::StringArray user ("[User]");
                panel->getRootItem()->selectPath (user, 0);
            }
        });
    // The user clicks into the Name field and types over it.
    script.repeatUntil (
        [&]
        {
            if (auto* panel = savePanel())
            {
                UiTest::clickOn (panel->getInfoFields().name(), { 20, 10 });
                UiTest::typeText ("Lead 1.5");
            }
        },
        [&] { return savePanel() != nullptr && savePanel()->getInfoFields().name().getText() == "Lead 1.5"; });
    script.pressToClose ("Return");
    script.start();
    // Blocks until the script's Return has saved and closed the dialog.
    core->handleUICommand (100027, 0);
    ASSERT_FALSE (script.timedOut());
    EXPECT_EQ (title, "Save Preset");

    const auto file = presets.getChildFile ("Lead 1.5.xml");
    ASSERT_TRUE (file.existsAsFile());
    // A name's dot must not be taken for the start of an extension: replacing ".5" by ".xml" would
    // have produced this file.
    EXPECT_FALSE (presets.getChildFile ("Lead 1.xml").exists());
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<Program"));

    auto& store = core->getPresetStore();
    EXPECT_EQ (store.getPath(), "[User]/Lead 1.5.xml");
    EXPECT_EQ (store.getProgramName(), "Lead 1.5");
    EXPECT_FALSE (store.isModified());

    // The file loads back with every value.
    const auto saved = store.writeProgramXml (false);
    // Moves the value away first, so the 0.125 found after loading can only come from the file.
    core->setParameter (volumeIndex(), 0.9f);
    ASSERT_TRUE (core->loadPreset ("[User]/Lead 1.5.xml", false));
    EXPECT_NEAR (volume(), 0.125f, 1e-6f);
    EXPECT_EQ (store.writeProgramXml (false), saved);
}

TEST_F (HostingTest, SavingWithATypedAuthorMakesItTheDefaultAuthor)
{
    for (const juce::String typedAuthor : { "", "Zoe" })
    {
        SCOPED_TRACE (typedAuthor);
        editor = nullptr;
        core = nullptr;
        start();
        // A new program carries the default author, so reading it here gives the value that must
        // survive a save without a typed name.
        core->initialiseProgram();
        const auto defaultAuthor = core->getPresetStore().getAuthor();
        // The two rounds save to "By nobody.xml" and "By Zoe.xml", so neither finds the other's
        // file in place.
        const juce::String name = typedAuthor.isEmpty() ? "By nobody" : "By " + typedAuthor;
        UiTest::Script script;
        script.onModal (
            [&]
            {
                auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal());
                auto* panel = window != nullptr ? dynamic_cast<PresetManagerComponent*> (window->getContentComponent())
                                                : nullptr;
                ASSERT_NE (panel, nullptr);
                juce::StringArray user ("[User]");
                panel->getRootItem()->selectPath (user, 0);
                panel->getInfoFields().name().setText (name, true);
                if (typedAuthor.isNotEmpty())
                    panel->getInfoFields().author().setText (typedAuthor, true);
            });
        // The condition is true at once; this step only keeps the click apart from the filling of
        // the fields in the step before.
        script.waitFor ([] { return true; },
                        []
                        {
                            auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal());
                            auto* panel = dynamic_cast<PresetManagerComponent*> (window->getContentComponent());
                            panel->buttonClicked (&panel->getOkButton());
                        });
        script.start();
        core->openPresetBrowser (1);
        ASSERT_FALSE (script.timedOut());
        EXPECT_TRUE (presets.getChildFile (name + ".xml").existsAsFile());
        // Starts another new program, because the one just saved would show its own author and say
        // nothing about the default.
        core->initialiseProgram();
        EXPECT_EQ (core->getPresetStore().getAuthor(), typedAuthor.isEmpty() ? defaultAuthor : typedAuthor);
    }
}

TEST_F (HostingTest, TheProgramNamesCommandTogglesTheDockedBrowser)
{
    start();
    // Three presses open, close and open again, which leaves a load browser in place for the next
    // command to replace.
    for (const bool open : { true, false, true })
    {
        EXPECT_TRUE (core->handleUICommand (100026, 0));
        EXPECT_EQ (core->getPresetBrowser() != nullptr, open);
        EXPECT_EQ (mainPanelVisible(), ! open);
    }
    // Editing the program-change list replaces the load browser.
    EXPECT_TRUE (core->handleUICommand (100028, 0));
    ASSERT_NE (core->getPresetBrowser(), nullptr);
    EXPECT_EQ (core->getPresetBrowser()->getMode(), 2);
    // Closing the editor takes the browser away with it.
    editor = nullptr;
    // The core lives on after its editor, so it must not keep a pointer to the panel that went
    // with it.
    EXPECT_EQ (core->getPresetBrowser(), nullptr);
}
