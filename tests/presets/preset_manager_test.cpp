// The preset browser panel on a library on disk: its controls in each mode and size, the
// folder it opens on, what the core reads back, saving with the files read back from disk,
// the keys of its fields and the program-change list it edits.

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ToolkitImages.h"
#include "presets/LibraryTreeView.h"
#include "presets/MidiProgramChangeList.h"
#include "presets/PresetBrowserFolder.h"
#include "presets/PresetManagerComponent.h"
#include "presets/PresetSaveAction.h"
#include "presets/PresetTreeViewItem.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/library_tree_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ScreenTest;

namespace
{
/** Loads, saves and closes like the core, recording every call. */
struct PanelHandler final : public IPresetFileHandler
{
    // Reading and saving go through to the table, so files really reach the disk. Loading and
    // closing are only written down, for the tests to compare.
    explicit PanelHandler (TableHandler& t) : table (t) {}
    bool loadPreset (const juce::String& alias, bool withList) override
    {
        // The suffix puts the alias and the flag into one string, so a single comparison covers
        // which presets were loaded, in which order, and with or without their list.
        loads.add (alias + (withList ? " +list" : ""));
        return true;
    }
    bool loadPartset (int, const juce::String&) override { return false; }
    juce::String readPresetXml (const juce::String& alias) override { return table.readPresetXml (alias); }
    bool savePreset (const juce::String& alias, juce::String& xml, const juce::String& name, const juce::String& author,
                     const juce::String& tags, const juce::String& notes) override
    {
        const bool ok = table.savePreset (alias, xml, name, author, tags, notes);
        // The text is an in-out argument: after a successful save it becomes the program under its
        // new name, on one line, and the panel goes on with it. A refused save skips this, so the
        // panel keeps the text it had.
        if (auto root = ok ? PresetXml::parse (xml) : nullptr)
        {
            root->setAttribute ("Name", name);
            xml = PresetXml::toOneLine (*root);
        }
        return ok;
    }
    juce::String getCurrentProgramXml() override { return {}; }
    bool initialiseProgram() override { return true; }
    bool setDefaultPreset (const juce::String&) override { return true; }
    // Nothing is destroyed here, unlike in a real host. A test can therefore press several closing
    // buttons on one panel and read the calls in order.
    void closeBrowsers (int which, bool accepted) override { closes.add (juce::String (which) + (accepted ? " ok" : " cancel")); }

    TableHandler& table;
    juce::StringArray loads, closes;
};

// Several tests expect these exact values, "Current", "Ann", "n1" and "t1", in the fields or in
// saved files.
const juce::String currentProgram = "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Current\" Author=\"Ann\" "
                                    "Notes=\"n1\" Tags=\"t1\"><Parameters/></Program>";

// The library base is constructed before the members and destroyed after them, so the members may
// refer to its handler and folders throughout.
struct PanelTest : public ::testing::Test, public LibraryOnDisk
{
    // Every panel gets a pointer to this image manager, so it is filled before the first one is
    // opened.
    PanelTest() { ToolkitImages::registerBaseImages (images); }

    PresetManagerComponent& open (int mode, const juce::String& folder = "[User]/Live",
                                  const juce::String& presetPath = {}, bool modal = true, int w = 715, int h = 500)
    {
        // The arguments mostly point at members of the fixture, which stay alive as long as the
        // panel does.
        PresetManagerComponent::Arguments a;
        a.mode = mode;
        a.modal = modal;
        a.width = w;
        a.height = h;
        a.programXml = currentProgram;
        a.handler = &panelHandler;
        a.library = &library;
        a.currentFolder = folder;
        a.presetPath = presetPath;
        // Two programs make up the factory bank, and they appear as "[Fact]/1" and "[Fact]/2",
        // counted from one.
        a.factoryBankXml = "<Bank>" + treeProgram ("Big Room") + treeProgram ("Second") + "</Bank>";
        a.programChangeLinks = links.data();
        a.images = &images;
        a.deletedFactoryPresets = &hidden;
        a.categories = &categories;
        a.asker = &asker;
        a.names = &names;
        // Replaces the panel of an earlier open(), and references obtained from that one are dead
        // from here on.
        panel = std::make_unique<PresetManagerComponent> (a);
        EXPECT_TRUE (UiTest::pumpPosted()); // what the fields post while they are filled arrives before anything is typed
        return *panel;
    }

    /** Selects the tree node of the alias (components as the panel splits them). */
    void select (const juce::String& alias)
    {
        // Splits the alias with the panel's own function, in load mode, so that the path matches
        // the nodes of the tree.
        panel->getRootItem()->selectPath (PresetBrowserFolder::initialComponents (0, alias, {}), 0);
        ASSERT_EQ (panel->getSelectedFolder(), alias);
    }

    /** A key in a text field, as typed: the field tells its listeners from the message loop. */
    static void key (juce::TextEditor& field, int keyCode)
    {
        // Goes straight to the field, so no keyboard focus is needed.
        field.keyPressed (juce::KeyPress (keyCode));
        EXPECT_TRUE (UiTest::pumpPosted());
    }
    /** Text typed into a field (told from the message loop too). */
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        // Passing true has the field notify its listeners as it would for a user's edit; the panel
        // takes the text for typed input only through that.
        field.setText (text, true);
        EXPECT_TRUE (UiTest::pumpPosted());
    }

    // Members are initialised in the order they are declared, so standing first makes this run
    // before the images and any panel. The comma expression exists only for the call.
    const bool guiUp = (keepGuiUp(), true);
    ImageManager images;
    // The braces leave all slots with empty names and urls, so a test sets just those it needs.
    std::array<ProgramChangeLink, kNumProgramChangeSlots> links {};
    PanelHandler panelHandler { handler };
    // Declared last and so destroyed first, while all that it points to still exists.
    std::unique_ptr<PresetManagerComponent> panel;
};
} // namespace

//==============================================================================
TEST_F (PanelTest, ControlsStandWhereTheLayoutPutsThemInEverySize)
{
    // The column is the tree's width: half of what 265 pixels for the rest leave over, rounded
    // down. A width of 715 gives 225, 780 gives 257, and 266 gives 0.
    struct Size
    {
        int w, h, column;
    };
    for (const auto size : { Size { 715, 500, 225 }, Size { 780, 465, 257 }, Size { 266, 300, 0 } })
    {
        // Edit mode is used because it is the one that also has the program list and its buttons.
        // Only the 715 wide panel is opened as modal.
        auto& p = open (2, "[User]", {}, size.w == 715, size.w, size.h);
        SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h));
        const int w = size.w, h = size.h, t = size.column;
        EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, w, h));
        EXPECT_EQ (p.getTreeView().getBounds(), juce::Rectangle<int> (10, 30, t, h - 64));
        // The found list takes what the tree leaves over, including the odd pixel: at a width of
        // 780 that is 258 against the tree's 257, and at 266 a single pixel.
        EXPECT_EQ (p.getFoundList().getBounds(), juce::Rectangle<int> (t + 14, 30, w - 265 - t, h - 64));
        EXPECT_EQ (p.getSearchField().getBounds(), juce::Rectangle<int> (w - 190, 9, 175, 20));
        // These coordinates count from the search field's corner, since the button is a child of
        // the field and sits at its right end.
        EXPECT_EQ (p.getSearchButton().getBounds(), juce::Rectangle<int> (157, 3, 14, 15));
        EXPECT_EQ (p.getSearchButton().getParentComponent(), &p.getSearchField());
        EXPECT_EQ (p.getInfoFields().name().getBounds(), juce::Rectangle<int> (w - 190, 60, 175, 20));
        EXPECT_EQ (p.getInfoFields().author().getBounds(), juce::Rectangle<int> (w - 190, 85, 175, 20));
        EXPECT_EQ (p.getInfoFields().notes().getBounds(), juce::Rectangle<int> (w - 190, 110, 175, 120));
        EXPECT_EQ (p.getInfoFields().tags().getBounds(), juce::Rectangle<int> (w - 190, 235, 175, 72));
        EXPECT_EQ (p.getOkButton().getBounds(), juce::Rectangle<int> (w - 149, h - 29, 70, 20));
        EXPECT_EQ (p.getCancelButton().getBounds(), juce::Rectangle<int> (w - 76, h - 29, 70, 20));
        ASSERT_NE (p.getProgramList(), nullptr);
        // At a height of 500 the list ends at y 435, five pixels above the row with the add and
        // new buttons.
        EXPECT_EQ (p.getProgramList()->getBounds(), juce::Rectangle<int> (w - 235, 60, 220, h - 125));
        EXPECT_EQ (p.getAddToListButton()->getBounds(), juce::Rectangle<int> (w - 235, h - 60, 32, 20));
        EXPECT_EQ (p.getNewButton()->getBounds(), juce::Rectangle<int> (w - 77, h - 60, 62, 20));
        // Both info buttons share one place. That works because the panel shows one of them at a
        // time, the one leading to the other view.
        EXPECT_EQ (p.getBankInfoButton()->getBounds(), juce::Rectangle<int> (w - 76, 32, 70, 20));
        EXPECT_EQ (p.getPresetInfoButton()->getBounds(), juce::Rectangle<int> (w - 76, 32, 70, 20));
        // Focus order: tree, list, search, the four fields, the program list.
        EXPECT_EQ (p.getTreeView().getExplicitFocusOrder(), 1);
        EXPECT_EQ (p.getFoundList().getExplicitFocusOrder(), 2);
        EXPECT_EQ (p.getSearchField().getExplicitFocusOrder(), 3);
        EXPECT_EQ (p.getInfoFields().tags().getExplicitFocusOrder(), 7);
        EXPECT_EQ (p.getProgramList()->getExplicitFocusOrder(), 8);
        // Keeping the button out of the focus order lets Tab go from the search field directly to
        // the name.
        EXPECT_FALSE (p.getSearchButton().getWantsKeyboardFocus());
        // Docked the panel casts a shadow; modal it fills its window.
        EXPECT_EQ (p.getComponentEffect() != nullptr, size.w != 715);
    }
}

TEST_F (PanelTest, EachModeShowsItsOwnControls)
{
    {
        auto& p = open (0);
        EXPECT_EQ (p.getProgramList(), nullptr);
        EXPECT_EQ (p.getAddToListButton(), nullptr);
        EXPECT_EQ (p.getNewButton(), nullptr);
        EXPECT_FALSE (p.isProgramListShown());
        // Load mode shows the preset's information without letting the user change it, so each
        // field has to be visible, read-only and disabled at once.
        for (auto* f : { &p.getInfoFields().name(), &p.getInfoFields().author(), &p.getInfoFields().notes(),
                         &p.getInfoFields().tags() })
        {
            EXPECT_TRUE (f->isVisible());
            EXPECT_TRUE (f->isReadOnly());
            EXPECT_FALSE (f->isEnabled());
        }
        EXPECT_TRUE (p.getOkButton().isEnabled());
    }
    {
        auto& p = open (1);
        EXPECT_EQ (p.getProgramList(), nullptr);
        EXPECT_FALSE (p.getInfoFields().name().isReadOnly());
        EXPECT_TRUE (p.getInfoFields().name().isEnabled());
        // Saving: the tree has no Categories node.
        EXPECT_EQ (p.getRootItem()->findChild ("Categories"), nullptr);
        // Opening another panel destroys the one p refers to, so this has to stay the last line of
        // the block.
        EXPECT_NE (open (0).getRootItem()->findChild ("Categories"), nullptr);
    }
    {
        auto& p = open (2);
        EXPECT_TRUE (p.isProgramListShown());
        EXPECT_EQ (p.getProgramList()->getName(), "ProgramChange");
        EXPECT_TRUE (p.getProgramList()->isVisible());
        EXPECT_TRUE (p.getAddToListButton()->isVisible());
        EXPECT_TRUE (p.getNewButton()->isVisible());
        // The program list is what edit mode starts with, so only the button leading away from it,
        // to the preset information, is offered.
        EXPECT_FALSE (p.getBankInfoButton()->isVisible());
        EXPECT_TRUE (p.getPresetInfoButton()->isVisible());
        EXPECT_FALSE (p.getInfoFields().name().isVisible());
        EXPECT_EQ (p.getProgramList()->getRowHeight(), 18);
        EXPECT_EQ (p.getAddToListButton()->getName(), "AddToMPCL");
    }
}

TEST_F (PanelTest, ViewSwitchesTheRightColumnBetweenProgramListAndInfoAndBack)
{
    auto& p = open (2);
    // Puts the visibility of everything in the right column into one string. A control that is
    // missing and one that should have gone both show up in a single comparison.
    auto column = [&]
    {
        return juce::String (p.isProgramListShown() ? "list" : "info") + (p.getProgramList()->isVisible() ? " L" : "")
               + (p.getAddToListButton()->isVisible() ? " >>" : "") + (p.getNewButton()->isVisible() ? " New" : "")
               + (p.getInfoFields().name().isVisible() ? " fields" : "")
               + (p.getBankInfoButton()->isVisible() ? " bank" : "") + (p.getPresetInfoButton()->isVisible() ? " preset" : "");
    };
    const auto initial = column();
    EXPECT_EQ (initial, "list L >> New preset");
    // Draws the panel anew on every call, so each colour reflects the view that is shown at that
    // moment.
    auto frameAt = [&] (int x, int y) { return p.createComponentSnapshot (p.getLocalBounds()).getPixelAt (x, y); };
    // Below the info frame (y 312) the program-list frame still paints.
    // Between the frame's left edge (x 475) and the list (x 480), below the info frame (y 312).
    EXPECT_EQ (frameAt (477, 400), juce::Colour (PresetManagerComponent::kFrameColour));

    // The info frame ends at y 312. After the switch, the point at y 400 must show the plain panel
    // and the one at y 300 still a frame.
    p.buttonClicked (p.getPresetInfoButton());
    EXPECT_EQ (column(), "info fields bank");
    EXPECT_EQ (frameAt (477, 400), juce::Colour (PresetManagerComponent::kPanelColour));
    EXPECT_EQ (frameAt (477, 300), juce::Colour (PresetManagerComponent::kFrameColour));

    p.buttonClicked (p.getBankInfoButton());
    // Equal to the first string, so switching there and back leaves no control behind in the wrong
    // state.
    EXPECT_EQ (column(), initial);
}

//==============================================================================
TEST_F (PanelTest, OpensOnTheFolderOfItsModeAndTheRememberedFolder)
{
    struct Case
    {
        int mode;
        juce::String folder, presetPath, expected;
    };
    // Loading keeps most folders, turns the "[UsBk]" and "[UsFp]" roots into "[User]", and falls
    // back to "[Fact]" for an empty or broken alias. Saving needs a user folder: for "[Ctgr]/Echo"
    // it takes the folder of the preset, "[User]/Live" for Kick, or "[User]" when the preset is a
    // factory one or there is none.
    const Case cases[] = {
        { 0, "", "", "[Fact]" },
        { 0, "[Use", "", "[Fact]" },
        { 0, "[BkCk]", "", "[User]" },
        { 0, "[UsBk]/Pads/Soft", "", "[User]/Pads/Soft" },
        { 0, "[UsFp]/Live", "", "[User]/Live" },
        { 0, "[Ctgr]/Echo", "", "[Ctgr]/Echo" },
        { 0, "[Fact]", "", "[Fact]" },
        { 2, "[User]/Pads", "", "[User]/Pads" },
        { 1, "[Fact]", "[Fact]/3", "[User]" },
        { 1, "[Ctgr]/Echo", "[User]/Live/Kick.xml", "[User]/Live" },
        { 1, "[Ctgr]/Echo", "[Fact]/3", "[User]" },
        { 1, "[Ctgr]/Echo", "", "[User]" },
        { 1, "[UsBk]/Pads", "", "[User]/Pads" },
        { 1, "", "", "[User]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " folder \"" + c.folder + "\" preset \"" + c.presetPath + "\"");
        // The rule is checked by itself first, then through a panel, so a failure tells whether
        // the choice or the selection in the tree went wrong.
        EXPECT_EQ (PresetBrowserFolder::initialFolder (c.mode, c.folder, c.presetPath), c.expected);
        EXPECT_EQ (open (c.mode, c.folder, c.presetPath).getSelectedFolder(), c.expected);
    }
}

TEST_F (PanelTest, LoadModeShowsTheCurrentPresetWithoutReloadingItAndLoadsWhatTheUserPicks)
{
    auto& p = open (0, "[User]/Live", "[User]/Live/Kick.xml");
    // The first listing is complete when the panel is built.
    EXPECT_EQ (p.getFoundPresets(), juce::StringArray ("[User]/Live/Kick.xml"));
    EXPECT_EQ (p.getChosenPresetPath(), "[User]/Live/Kick.xml");
    EXPECT_EQ (p.getInfoFields().name().getText(), "Kick");
    // The preset is already sounding when the browser opens. Loading it again would discard the
    // user's edits, so showing it must not call the core.
    EXPECT_TRUE (panelHandler.loads.isEmpty());

    select ("[Fact]");
    EXPECT_EQ (p.getFoundPresets(), juce::StringArray ("[Fact]/1", "[Fact]/2"));
    // Rows count from zero and factory aliases from one, so row 1 is "[Fact]/2".
    p.getFoundList().getListBox().selectRow (1);
    EXPECT_EQ (panelHandler.loads, juce::StringArray ("[Fact]/2"));
    EXPECT_EQ (p.getInfoFields().name().getText(), "Second");
    // OK loads the chosen preset once more, with its program-change list.
    p.buttonClicked (&p.getOkButton());
    EXPECT_EQ (panelHandler.loads, juce::StringArray ("[Fact]/2", "[Fact]/2 +list"));
}

TEST_F (PanelTest, TheEditedAuthorIsOnlyWhatTheUserTyped)
{
    auto& p = open (1, "[User]/Live", "[User]/Live/Kick.xml");
    EXPECT_EQ (p.getInfoFields().author().getText(), "Ann");
    // Only typing counts: the field already shows "Ann" from the program, and filling it in must
    // not pass for a choice by the user.
    EXPECT_EQ (p.getEditedAuthor(), "");
    type (p.getInfoFields().author(), "Bob");
    EXPECT_EQ (p.getEditedAuthor(), "Bob");

    // From here on p is gone, replaced by this panel.
    auto& load = open (0, "[User]/Live", "[User]/Live/Kick.xml");
    EXPECT_EQ (load.getChosenPresetPath(), "[User]/Live/Kick.xml");
    EXPECT_EQ (load.getEditedAuthor(), "");
}

TEST_F (PanelTest, InfoFieldsShowTheProgramTextAndStayEmptyForTextThatDoesNotParse)
{
    auto& p = open (1);
    EXPECT_EQ (p.getInfoFields().name().getText(), "Current");
    EXPECT_EQ (p.getInfoFields().notes().getText(), "n1");
    EXPECT_EQ (p.getInfoFields().tags().getText(), "t1");

    PresetInfoFields& fields = p.getInfoFields();
    // The fields hold "Current" and its details at this point, so the broken text must actively
    // clear them and not just leave them alone.
    fields.showProgram ("<Program Name=");
    // The joined text is empty only if all four fields are.
    EXPECT_EQ (fields.name().getText() + fields.author().getText() + fields.notes().getText() + fields.tags().getText(), "");
}

//==============================================================================
TEST_F (PanelTest, SavingWritesOneLineFileIntoTheFolderAndRecordsItsAlias)
{
    struct Case
    {
        juce::String name, file, alias;
    };
    // An ending typed by the user is not doubled, and "Upper.XML" gets the lower-case one. A dot
    // elsewhere in the name is kept, and so are spaces around it.
    const Case cases[] = {
        { "abc", "Live/abc.xml", "[User]/Live/abc.xml" },
        { "Lead 1.5", "Live/Lead 1.5.xml", "[User]/Live/Lead 1.5.xml" },
        { "twice.xml", "Live/twice.xml", "[User]/Live/twice.xml" },
        { "Upper.XML", "Live/Upper.xml", "[User]/Live/Upper.xml" },
        { " spaced ", "Live/ spaced .xml", "[User]/Live/ spaced .xml" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.name + "\"");
        auto& p = open (1, "[User]/Live");
        p.getInfoFields().name().setText (c.name, true);
        // The line break has to survive in the notes although the file must be a single line, so
        // it can only be stored in escaped form.
        p.getInfoFields().notes().setText ("line 1\nline 2", true);
        ASSERT_TRUE (p.saveAs());
        EXPECT_EQ (p.getSaveFileName(), c.alias);
        const auto file = presets.getChildFile (c.file);
        ASSERT_TRUE (file.existsAsFile());
        const auto text = file.loadFileAsString();
        EXPECT_FALSE (text.containsChar ('\n'));
        const auto root = PresetXml::parse (text);
        ASSERT_NE (root, nullptr);
        // The name inside the program is what was typed, so "twice.xml" keeps its ending here
        // while the file name has it only once.
        EXPECT_EQ (PresetXml::getAttribute (*root, "Name"), c.name);
        EXPECT_EQ (PresetXml::getAttribute (*root, "Author"), "Ann");
        EXPECT_EQ (PresetXml::getAttribute (*root, "Notes"), "line 1\nline 2");
        EXPECT_NE (root->getChildByName ("Parameters"), nullptr);
        // The panel now holds the saved program's text.
        EXPECT_TRUE (p.getProgramXml().contains (c.name));
        EXPECT_TRUE (asker.reports.isEmpty());
    }
    // No stray file from a name's dot taken for an extension.
    EXPECT_FALSE (presets.getChildFile ("Live/Lead 1.xml").exists());
}

TEST_F (PanelTest, NamesThatAreNoSingleFileNameAreRefusedAndNothingIsWritten)
{
    // Taken before the first attempt. Sorting makes the two listings comparable, because the order
    // in which a folder lists its files is not fixed.
    const juce::String before = [&]
    {
        juce::StringArray all;
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            all.add (f.getFullPathName());
        all.sort (false);
        return all.joinIntoString ("|");
    }();
    // The first two are blank and count as no name. The others would leave the folder, name a
    // folder, or hold a character that is refused. This array hides the fixture's member of the
    // same name, which open() still uses.
    const juce::String names[] = { "", "   ", "../x", "a/b", "..", ".", "a\\b", "/abs", "tab\there" };
    for (const auto& name : names)
    {
        SCOPED_TRACE ("\"" + name + "\"");
        asker.reports.clear();
        auto& p = open (1, "[User]/Live");
        p.getInfoFields().name().setText (name, true);
        EXPECT_FALSE (p.saveAs());
        EXPECT_EQ (p.getSaveFileName(), "");
        // Exactly one message per attempt, and none left over from the name before, as the reports
        // are cleared in each round.
        ASSERT_EQ (asker.reports.size(), 1);
        EXPECT_EQ (asker.reports[0], name.trim().isEmpty() ? PresetSaveAction::kNoName : PresetSaveAction::kBadName);
        EXPECT_TRUE (asker.questions.isEmpty());
    }
    // Checked once after all names: the panel must refuse by itself, before the core is asked to
    // save.
    EXPECT_TRUE (handler.saves.isEmpty());
    juce::StringArray after;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
        after.add (f.getFullPathName());
    after.sort (false);
    EXPECT_EQ (after.joinIntoString ("|"), before);
    // The listings cover only what lies below the root, so the folder above it is looked at
    // separately.
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("x.xml").exists());
}

TEST_F (PanelTest, AnExistingNameIsOnlyReplacedWhenTheUserAgrees)
{
    const auto kick = presets.getChildFile ("Live/Kick.xml");
    const auto original = kick.loadFileAsString();
    // Declining has to come first. Once the file was replaced, it could no longer be compared with
    // its original text.
    for (const bool agree : { false, true })
    {
        SCOPED_TRACE (agree ? "replace" : "keep");
        asker.questions.clear();
        asker.answer = agree;
        auto& p = open (1, "[User]/Live");
        p.getInfoFields().name().setText ("Kick", true);
        p.getInfoFields().tags().setText ("new tags", true);
        EXPECT_EQ (p.saveAs(), agree);
        // The question is asked exactly once whichever way it is answered.
        EXPECT_EQ (asker.questions, juce::StringArray (PresetSaveAction::kReplace));
        const auto text = kick.loadFileAsString();
        EXPECT_EQ (text == original, ! agree);
        EXPECT_EQ (text.contains ("new tags"), agree);
        EXPECT_EQ (p.getSaveFileName(), agree ? "[User]/Live/Kick.xml" : "");
    }
}

// A preset the save would refuse is named at once, with no question whether to replace it
// first; through a link, the message names the file that is read-only.
TEST_F (PanelTest, AReadOnlyPresetIsNamedBeforeAnythingIsAsked)
{
    // Stands apart from the preset folders, so the path in the message shows whether the link was
    // followed.
    const auto kept = root.getChildFile ("kept");
    ASSERT_TRUE (kept.createDirectory().wasOk());
    struct Case
    {
        const char* label;
        const char* name;
        bool throughLink;
    };
    const Case cases[] = { { "read-only preset", "Locked", false }, { "link to a read-only preset", "Linked", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        asker.questions.clear();
        asker.reports.clear();
        handler.saves.clear();
        const auto file = presets.getChildFile ("Live").getChildFile (juce::String (c.name) + ".xml");
        // The file that is really read-only: the preset itself, or the one its link in the Live
        // folder points to.
        const auto readOnly = c.throughLink ? kept.getChildFile (file.getFileName()) : file;
        ASSERT_TRUE (readOnly.replaceWithText (treeProgram (c.name)));
        // Comes after the text was written, since the file takes no more writing once its mode is
        // 0444.
        ASSERT_EQ (chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
        if (c.throughLink)
            ASSERT_TRUE (readOnly.createSymbolicLink (file, true));

        auto& p = open (1, "[User]/Live");
        p.getInfoFields().name().setText (c.name, true);
        EXPECT_FALSE (p.saveAs());

        EXPECT_TRUE (asker.questions.isEmpty()) << asker.questions.joinIntoString ("\n");
        // For the linked case the path lies in the kept folder. Naming the link instead would send
        // the user to a file whose own permissions are not the problem.
        EXPECT_EQ (asker.reports.joinIntoString ("\n"), "Preset could not be saved: its file \"" + readOnly.getFullPathName()
                                                         + "\" is read-only. The file was left as it was. Please "
                                                           "ensure that the logged-in user may write to that file.");
        // An empty list shows that the refusal came before the core was asked to save at all.
        EXPECT_TRUE (handler.saves.isEmpty()) << handler.saves.joinIntoString ("\n");
        EXPECT_EQ (readOnly.loadFileAsString(), treeProgram (c.name));
        EXPECT_EQ (p.getSaveFileName(), "");
        chmod (readOnly.getFullPathName().toRawUTF8(), 0644);
    }
}

TEST_F (PanelTest, ReturnSavesFromNameAuthorAndTagsOnlyInAUserFolder)
{
    struct Case
    {
        const char* field;
        juce::String folder;
        bool saves;
    };
    // The three saving cases go to three different folders, so the name "Fresh" is new each time
    // and no question about replacing gets in the way.
    const Case cases[] = { { "Name", "[User]/Live", true }, { "Author", "[User]", true }, { "Tags", "[User]/Pads", true },
                           { "Notes", "[User]/Live", false }, { "Name", "[Fact]", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " in " + c.folder);
        handler.saves.clear();
        panelHandler.closes.clear();
        // Opened on the user root and moved afterwards, because save mode does not open on a
        // factory folder even when asked to. Docked, the panel closes through the handler, where
        // it can be counted.
        auto& p = open (1, "[User]", {}, false);
        select (c.folder);
        EXPECT_EQ (p.getOkButton().isEnabled(), c.folder.startsWith ("[User]"));
        auto& fields = p.getInfoFields();
        fields.name().setText ("Fresh", true);
        auto* field = juce::String (c.field) == "Name"     ? &fields.name()
                      : juce::String (c.field) == "Author" ? &fields.author()
                      : juce::String (c.field) == "Tags"   ? &fields.tags()
                                                           : &fields.notes();
        // With the caret at the end, Return in the notes adds a line break after the text.
        field->setCaretPosition (field->getTotalNumChars());
        key (*field, juce::KeyPress::returnKey);
        EXPECT_EQ (handler.saves.size(), c.saves ? 1 : 0);
        // Saving by Return also accepts and closes the browser; without a save nothing may be
        // closed.
        EXPECT_EQ (panelHandler.closes, c.saves ? juce::StringArray ("1 ok") : juce::StringArray());
        // In the notes the key belongs to the text, so the line break is the proof that it was not
        // swallowed.
        if (field == &fields.notes())
            EXPECT_TRUE (fields.notes().getText().containsChar ('\n')) << fields.notes().getText();
    }
}

TEST_F (PanelTest, DockedButtonsAndEscapeCloseThroughTheCore)
{
    auto& p = open (0, "[User]/Live", {}, false);
    // The recording handler leaves the panel alive, so p can go on being used after each of these
    // closings.
    p.buttonClicked (&p.getCancelButton());
    EXPECT_EQ (panelHandler.closes, juce::StringArray ("1 cancel"));
    key (p.getSearchField(), juce::KeyPress::escapeKey);
    EXPECT_EQ (panelHandler.closes, juce::StringArray ("1 cancel", "1 cancel"));
    p.buttonClicked (&p.getOkButton());
    EXPECT_EQ (panelHandler.closes, juce::StringArray ("1 cancel", "1 cancel", "1 ok"));

    // A failed save keeps the browser open.
    auto& save = open (1, "[User]/Live", {}, false);
    // An empty name makes the save fail inside the panel, before anything reaches the core.
    type (save.getInfoFields().name(), "");
    save.buttonClicked (&save.getOkButton());
    EXPECT_EQ (asker.reports, juce::StringArray (PresetSaveAction::kNoName));
    // Still the three calls from before, so the failed save added none.
    EXPECT_EQ (panelHandler.closes.size(), 3);
}

TEST_F (PanelTest, SearchFieldSearchesTheWholeLibraryInTheBackground)
{
    write ("Pads/Pad Wash.xml", treeProgram ("Pad Wash"));
    auto& p = open (0, "[User]/Live");
    // Typing alone is followed by Return, which starts the search that is waited for below.
    type (p.getSearchField(), "pad");
    key (p.getSearchField(), juce::KeyPress::returnKey);
    EXPECT_TRUE (UiTest::pumpUntil ([&p] { return ! p.getFoundList().getModel().isSearching(); }, 10000));
    EXPECT_TRUE (UiTest::pumpPosted()); // the search's end posts the rows it found
    EXPECT_TRUE (p.getFoundPresets().contains ("[User]/Pads/Pad Wash.xml")) << p.getFoundPresets().joinIntoString (", ");
    // Kick lies in the folder the panel was opened on, so its absence shows that the search
    // replaced the folder's listing and did not add to it.
    EXPECT_FALSE (p.getFoundPresets().contains ("[User]/Live/Kick.xml"));
}

//==============================================================================
TEST_F (PanelTest, AddButtonFillsSlotsFromTheSelectedOneAndDropsThosePast127)
{
    // Five presets are more than fit from slot 125 on and few enough to fit from slot 0.
    for (int i = 0; i < 5; ++i)
        write ("Many/P" + juce::String (i) + ".xml", treeProgram ("P" + juce::String (i)));
    struct Case
    {
        int selectedSlot; // -1: none
        juce::StringArray filled;
        int selectedAfter;
    };
    // From slot 125 only three fit: the last two are dropped and the selection stays on 127. With
    // no slot selected, filling starts at 0, takes slots 0 to 4 and moves the selection on to 5.
    const Case cases[] = { { 125, { "125", "126", "127" }, 127 }, { -1, { "0", "1", "2", "3", "4" }, 5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selectedSlot);
        auto& p = open (2, "[User]/Many");
        auto& found = p.getFoundList().getListBox();
        ASSERT_EQ (p.getFoundPresets().size(), 5);
        // The range includes both ends, so all five rows are selected.
        found.selectRangeOfRows (0, 4);
        if (c.selectedSlot >= 0)
            p.getProgramList()->selectRow (c.selectedSlot);
        else
            p.getProgramList()->deselectAllRows();
        p.buttonClicked (p.getAddToListButton());
        juce::StringArray filled;
        for (int slot = 0; slot < kNumProgramChangeSlots; ++slot)
            if (p.getProgramChangeLinks()[slot].url.isNotEmpty())
                filled.add (juce::String (slot));
        EXPECT_EQ (filled, c.filled);
        // The first found row has to land in the first filled slot, so the order of the list is
        // kept.
        EXPECT_EQ (p.getProgramChangeLinks()[c.filled[0].getIntValue()].url, p.getFoundPresets()[0]);
        EXPECT_EQ (p.getProgramList()->getSelectedRow(), c.selectedAfter);
        EXPECT_EQ (p.getProgramList()->getNumSelectedRows(), 1);
    }
}

TEST_F (PanelTest, EditModeStartsFromTheCoresLinksAndNewClearsEverySlot)
{
    // The fourth and the last slot are set through the fixture's array, which open() passes to the
    // panel.
    links[3] = { "Kick", "[User]/Live/Kick.xml" };
    links[127] = { "Last", "[Fact]/1" };
    auto& p = open (2, "[User]/Live");
    EXPECT_EQ (p.getProgramChangeLinks()[3].url, "[User]/Live/Kick.xml");
    // The list shows program numbers counted from one, so slot 3 reads as 4.
    EXPECT_EQ (p.getProgramListModel().getRowText (3), "4: Kick");

    // A double-click in the found list links the entry to the selected slot and moves on.
    p.getProgramList()->selectRow (10);
    PresetListEntry entry;
    entry.name = "Warm";
    entry.url = "[User]/Pads/Warm.xml";
    p.addEntryToProgramChangeList (entry);
    EXPECT_EQ (p.getProgramChangeLinks()[10].name, "Warm");
    EXPECT_EQ (p.getProgramList()->getSelectedRow(), 11);

    // The last slot was linked at the start too, so clearing has to go right to the end of the
    // list.
    p.buttonClicked (p.getNewButton());
    for (int slot = 0; slot < kNumProgramChangeSlots; ++slot)
        EXPECT_TRUE (p.getProgramChangeLinks()[slot].url.isEmpty() && p.getProgramChangeLinks()[slot].name.isEmpty())
            << slot;
    EXPECT_EQ (p.getProgramList()->getSelectedRow(), 0);
    // Only the panel's copy changed.
    EXPECT_EQ (links[3].url, "[User]/Live/Kick.xml");
}

TEST_F (PanelTest, PaintsThePanelAndTheInfoFrameWithItsLabels)
{
    for (const bool modal : { true, false })
    {
        auto& p = open (0, "[User]/Live", {}, modal);
        const auto shot = p.createComponentSnapshot (p.getLocalBounds());
        // The corner is filled when modal, left out of the rounded panel when docked.
        EXPECT_EQ (shot.getPixelAt (1, 1) == juce::Colour (PresetManagerComponent::kPanelColour), modal);
        EXPECT_EQ (shot.getPixelAt (300, 10), juce::Colour (PresetManagerComponent::kPanelColour));
        // This point, x 480 and y 300, lies inside the info frame but left of the fields, so the
        // frame's own colour is visible.
        EXPECT_EQ (shot.getPixelAt (715 - 235, 300), juce::Colour (PresetManagerComponent::kFrameColour));
        // The "Folders" label at (10, 15): some pixel differs from the panel.
        bool label = false;
        // Looks for any pixel that differs and not for a text colour, since smoothed letters have
        // no single colour.
        for (int x = 10; x < 40; ++x)
            for (int y = 15; y < 25; ++y)
                label = label || shot.getPixelAt (x, y) != juce::Colour (PresetManagerComponent::kPanelColour);
        // Says only that something is drawn there, not what the label reads.
        EXPECT_TRUE (label);
    }
}

TEST_F (PanelTest, ASaveTheCoreRefusesKeepsTheBrowserOpenAndRecordsNothing)
{
    auto& p = open (1, "[User]", {}, false);
    select ("[Fact]");
    // The button is disabled in a factory folder, but saveAs() can still be reached another way,
    // so the refusal has to hold there as well.
    EXPECT_FALSE (p.getOkButton().isEnabled());
    type (p.getInfoFields().name(), "Into the factory");
    // What a double-click on a found preset does in save mode.
    EXPECT_FALSE (p.saveAs());
    // The attempt did reach the core, with the full alias, so it was the core that refused and not
    // the panel's check of the name.
    EXPECT_EQ (handler.saves, juce::StringArray ("[Fact]/Into the factory.xml"));
    EXPECT_EQ (p.getSaveFileName(), "");
    // The panel keeps its old text, so a later save into another folder starts from the unchanged
    // program.
    EXPECT_EQ (p.getProgramXml(), currentProgram);
    EXPECT_TRUE (panelHandler.closes.isEmpty());
}
