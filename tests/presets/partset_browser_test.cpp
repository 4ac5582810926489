// The partset browser docked in the editor of a real core (each test in an X server of its
// own): where each kind's browser sits, what it lists, loading as the rows are clicked,
// hiding and restoring factory partsets across Cancel and a restart, deleting user partsets
// with the real question answered, and Cancel putting the program and undo history back.

#include "core/FactoryData.h"
#include "tests/support/thread_state.h"
#include "tests/support/time_scale.h"
#include "editor/toolkit/ImageManager.h"
#include "presets/NodePartsetTreeViewItem.h"
#include "presets/PartsetBrowserComponent.h"
#include "presets/PartsetMessages.h"
#include "tests/editor/support/ui_script.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/partset_core_fixture.h"
#include "tests/support/preset_browser_fakes.h"

using namespace ScreenTest;

namespace
{
constexpr int grainKind = 0, trackingKind = 1, voice2 = 3;

struct HostedPartsets : public ::testing::Test, public PartsetCoreFolder
{
    void SetUp() override
    {
        keepGuiUp();
        core = make();
        ASSERT_TRUE (core->isSetUp());
        openEditor();
    }
    void TearDown() override
    {
        editor.reset();
        core.reset();
    }

    void openEditor()
    {
        editor.reset (core->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (waitUntilMapped (*editor)) << "the editor's window was not mapped";
    }
    /** The editor and the core go, preferences are written; then both come back. */
    void restart()
    {
        editor.reset();
        core.reset();
        core = make();
        openEditor();
    }

    PartsetBrowserComponent& open (int kind)
    {
        EXPECT_TRUE (core->openPartsetBrowser (kind));
        auto* browser = core->getPartsetBrowser();
        EXPECT_NE (browser, nullptr);
        // The tree lays its rows out in an update it posts.
        EXPECT_TRUE (UiTest::pumpPosted());
        return *browser;
    }

    std::vector<NodePartsetTreeViewItem*> nodes()
    {
        std::vector<NodePartsetTreeViewItem*> out;
        if (auto* browser = core->getPartsetBrowser())
            for (int i = 0; i < browser->getRootItem().getNumSubItems(); ++i)
                out.push_back (dynamic_cast<NodePartsetTreeViewItem*> (browser->getRootItem().getSubItem (i)));
        return out;
    }
    juce::StringArray aliases()
    {
        juce::StringArray out;
        for (auto* n : nodes())
            out.add (n->getAlias());
        return out;
    }
    NodePartsetTreeViewItem* node (const juce::String& alias)
    {
        for (auto* n : nodes())
            if (n->getAlias() == alias)
                return n;
        return nullptr;
    }

    /** Clicks a row of the open browser's tree as a user does; returns once the last release
        has been taken in. */
    void clickRow (juce::TreeViewItem* item, int clicks = 1)
    {
        ASSERT_NE (item, nullptr);
        auto& tree = core->getPartsetBrowser()->getTree();
        const auto row = item->getItemPosition (true);
        click (tree, { row.getX() + 30, row.getCentreY() }, clicks);
    }

    /** Runs the action; the question it asks is answered with Return on the real alert. */
    void answeringWithReturn (std::function<void()> action)
    {
        UiTest::Script script;
        // The alert, not a menu that may be up before it.
        script.waitFor ([] { return dynamic_cast<juce::AlertWindow*> (UiTest::topModal()) != nullptr && UiTest::modalSettled(); },
                        [] {})
            .pressToClose ("Return");
        script.start();
        action();
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished() || script.timedOut(); }, 60000));
        EXPECT_FALSE (script.timedOut()) << "no question was asked";
        // What the answer changed is shown in a rebuild the browser posts.
        EXPECT_TRUE (UiTest::pumpPosted());
    }

    /** Voice 2's partset values, in the order a partset stores them. */
    std::vector<float> voice2Values()
    {
        std::vector<float> out;
        for (int offset = 0; offset < 12; ++offset)
            out.push_back (valueOf (*core, voiceParameter (2, offset)));
        return out;
    }

    int factoryCount (int kind)
    {
        auto xml = juce::parseXML (core->getPartsetRegistry().findById (kind).getFactoryXml());
        return xml != nullptr ? xml->getNumChildElements() : 0;
    }

    std::unique_ptr<PluginCore> core;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (HostedPartsets, EachKindsBrowserSitsAtItsPlaceOnTopOfTheEditor)
{
    struct Place
    {
        int kind, x, y;
        const char* caption;
    };
    const Place places[] = { { 0, 360, 190, "Grain Settings" },  { 1, 260, 190, "Tracking Settings" },
                             { 2, 445, 95, "Voice 1 Settings" }, { 3, 445, 95, "Voice 2 Settings" },
                             { 4, 445, 95, "Voice 3 Settings" }, { 5, 445, 95, "Voice 4 Settings" },
                             { 6, 445, 95, "Voice 5 Settings" } };
    for (const auto& p : places)
    {
        SCOPED_TRACE (p.caption);
        auto& browser = open (p.kind);
        EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (p.x, p.y, 240, 288));
        EXPECT_EQ (browser.getParentComponent(), editor.get());
        EXPECT_EQ (editor->getIndexOfChildComponent (&browser), editor->getNumChildComponents() - 1);
        EXPECT_TRUE (browser.isVisible());
        EXPECT_EQ (browser.getRootItem().getCaption(), p.caption);
        EXPECT_EQ (browser.getTree().getBounds(), juce::Rectangle<int> (10, 10, 220, 240)); // fifteen rows
        EXPECT_EQ (browser.getOkButton().getBounds(), juce::Rectangle<int> (91, 259, 70, 20));
        EXPECT_EQ (browser.getCancelButton().getBounds(), juce::Rectangle<int> (164, 259, 70, 20));
        core->closeBrowsers (2, true);
        EXPECT_EQ (core->getPartsetBrowser(), nullptr);
        EXPECT_EQ (editor->getIndexOfChildComponent (&browser), -1);
    }
    EXPECT_FALSE (core->openPartsetBrowser (7)); // no such kind: nothing opens
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
}

TEST_F (HostedPartsets, WithoutAnEditorNothingOpens)
{
    editor.reset();
    EXPECT_FALSE (core->openPartsetBrowser (grainKind));
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
}

TEST_F (HostedPartsets, FactoryPartsetsFirstThenTheKindsFiles)
{
    ASSERT_TRUE (kindFolder ("Voice").getChildFile ("Mine.xml").replaceWithText ("<Partset Name=\"Mine\"/>"));
    ASSERT_TRUE (kindFolder ("Grain").getChildFile ("Grainy.xml").replaceWithText ("<Partset Name=\"G\"/>"));
    open (voice2);
    const int factory = factoryCount (voice2);
    ASSERT_GT (factory, 3);
    const auto list = aliases();
    ASSERT_EQ (list.size(), factory + 1);
    for (int i = 0; i < factory; ++i)
        EXPECT_EQ (list[i], "[FPrt]/" + juce::String (i + 1));
    EXPECT_EQ (list[factory], "[Part]/Voice/Mine.xml");
    EXPECT_EQ (nodes().front()->getName(), "Quarter Echo");
    EXPECT_EQ (nodes().back()->getName(), "Mine");
}

TEST_F (HostedPartsets, ClickingRowsLoadsEachAndOkKeepsTheLastOne)
{
    open (voice2);
    clickRow (node ("[FPrt]/2")); // "Dotted Eighth Echo"
    EXPECT_NEAR (valueOf (*core, voiceParameter (2, VoiceParameter::DelayTime)), 0.433012694f, 1e-6f);
    clickRow (node ("[FPrt]/3")); // "Eighth Echo Left"
    EXPECT_NEAR (valueOf (*core, voiceParameter (2, VoiceParameter::Pan)), 0.150000006f, 1e-6f);
    const auto loaded = voice2Values();
    click (core->getPartsetBrowser()->getOkButton(), { 35, 10 });
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
    EXPECT_EQ (voice2Values(), loaded);
    EXPECT_EQ (core->getUndoHistory().getNumSteps(), 2);
}

TEST_F (HostedPartsets, DoubleClickAndReturnKeepTheBrowse)
{
    open (voice2);
    clickRow (node ("[FPrt]/5"), 2);
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return core->getPartsetBrowser() == nullptr; }, 3000)) << "still open";
    const auto slapback = voice2Values();

    open (grainKind);
    clickRow (node ("[FPrt]/2"));
    const float size = valueOf (*core, ParameterIndex::GrainSize);
    xdotool ("key Return");
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return core->getPartsetBrowser() == nullptr; }, 3000)) << "still open";
    EXPECT_EQ (valueOf (*core, ParameterIndex::GrainSize), size);
    EXPECT_EQ (voice2Values(), slapback);
}

TEST_F (HostedPartsets, CancelAfterLoadingTwoPartsetsRemovesBothUndoStepsAndRestoresTheProgram)
{
    // One edit of the user's own before browsing: it stays, with its undo step.
    const int feedback = voiceParameter (2, VoiceParameter::Feedback);
    ParameterChangeSet edit (feedback);
    edit.beginFloat (feedback, valueOf (*core, feedback));
    core->setParameterNotifyingHost (feedback, 0.8f);
    edit.updateFloat (feedback, 0.8f);
    core->recordChange (edit, false);
    const int stepsBefore = core->getUndoHistory().getNumSteps();
    const auto before = voice2Values();
    const bool modifiedBefore = core->isModified();
    const auto pathBefore = core->getPresetPath();

    auto& browser = open (voice2);
    clickRow (node ("[FPrt]/1"));
    clickRow (node ("[FPrt]/6"));
    EXPECT_EQ (core->getUndoHistory().getNumSteps(), stepsBefore + 2);
    EXPECT_NE (voice2Values(), before);

    click (browser.getCancelButton(), { 35, 10 });
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
    EXPECT_EQ (core->getUndoHistory().getNumSteps(), stepsBefore);
    EXPECT_EQ (voice2Values(), before);
    EXPECT_EQ (core->isModified(), modifiedBefore);
    EXPECT_EQ (core->getPresetPath(), pathBefore);
}

TEST_F (HostedPartsets, AHiddenFactoryPartsetStaysHiddenAfterCancelAndARestartInAllFiveVoices)
{
    const auto before = voice2Values();
    open (voice2);
    clickRow (node ("[FPrt]/3"));
    answeringWithReturn ([&] { xdotool ("key Delete"); });
    EXPECT_EQ (node ("[FPrt]/3"), nullptr);
    EXPECT_NE (node ("[FPrt]/4"), nullptr); // the others keep their numbers
    EXPECT_EQ (aliases().size(), factoryCount (voice2) - 1);

    core->closeBrowsers (2, false);
    EXPECT_EQ (voice2Values(), before);
    for (int kind = 2; kind <= 6; ++kind)
    {
        SCOPED_TRACE (kind);
        open (kind);
        EXPECT_EQ (node ("[FPrt]/3"), nullptr);
        core->closeBrowsers (2, false);
    }

    restart();
    EXPECT_TRUE (preferencesFile().loadFileAsString().contains ("DeletedFactoryPartsetsVoice\" val=\"[FPrt]/3\""));
    for (int kind = 2; kind <= 6; ++kind)
    {
        SCOPED_TRACE (kind);
        open (kind);
        EXPECT_EQ (node ("[FPrt]/3"), nullptr);
        EXPECT_NE (node ("[FPrt]/2"), nullptr);
        core->closeBrowsers (2, true);
    }
    open (grainKind);
    EXPECT_EQ (aliases().size(), factoryCount (grainKind));
}

TEST_F (HostedPartsets, RestoreFactoryPartsetsActsOnThisKindOnly)
{
    auto& registry = core->getPartsetRegistry();
    registry.deletedFactoryPartsetsOf (grainKind) = { "[FPrt]/1" };
    registry.deletedFactoryPartsetsOf (trackingKind) = { "[FPrt]/2" };
    for (int kind = 2; kind <= 6; ++kind)
        registry.deletedFactoryPartsetsOf (kind) = { "[FPrt]/1", "[FPrt]/4" };

    auto& browser = open (4); // voice 3
    EXPECT_EQ (aliases().size(), factoryCount (4) - 2);
    browser.getRootItem().runMenuAction (RootPartsetTreeViewItem::restoreFactoryItem);
    EXPECT_TRUE (UiTest::pumpPosted()); // the rows come back in a rebuild the browser posts
    EXPECT_EQ (aliases().size(), factoryCount (4));
    core->closeBrowsers (2, true);

    for (int kind = 2; kind <= 6; ++kind)
        EXPECT_TRUE (registry.deletedFactoryPartsetsOf (kind).isEmpty()) << kind;
    EXPECT_EQ (registry.deletedFactoryPartsetsOf (grainKind), juce::StringArray ({ "[FPrt]/1" }));
    EXPECT_EQ (registry.deletedFactoryPartsetsOf (trackingKind), juce::StringArray ({ "[FPrt]/2" }));

    restart();
    EXPECT_TRUE (core->getPartsetRegistry().deletedFactoryPartsetsOf (5).isEmpty());
    EXPECT_EQ (core->getPartsetRegistry().deletedFactoryPartsetsOf (grainKind), juce::StringArray ({ "[FPrt]/1" }));
}

TEST_F (HostedPartsets, DeletingAUserPartsetRemovesItsFile)
{
    const auto mine = kindFolder ("Grain").getChildFile ("Mine.xml");
    const auto other = kindFolder ("Grain").getChildFile ("Other.xml");
    ASSERT_TRUE (mine.replaceWithText ("<Partset Name=\"Mine\"/>"));
    ASSERT_TRUE (other.replaceWithText ("<Partset Name=\"Other\"/>"));
    open (grainKind);
    clickRow (node ("[Part]/Grain/Mine.xml"));
    answeringWithReturn ([&] { xdotool ("key Delete"); });
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_EQ (node ("[Part]/Grain/Mine.xml"), nullptr);
    EXPECT_NE (node ("[Part]/Grain/Other.xml"), nullptr);
    EXPECT_EQ (aliases().size(), factoryCount (grainKind) + 1);
}

TEST_F (HostedPartsets, RowsShowWholeAndTheHorizontalBarOnlyWhenARowIsWiderThanTheTree)
{
    const int rowHeight = 16;
    const juce::Colour barColour (0xff484848);
    // A user partset of the kind, by its file name (none: the factory rows alone), and whether a
    // row is then wider than the tree.
    const struct
    {
        const char* what;
        int kind;
        const char* folder;
        const char* name;
        bool wider;
    } cases[] = {
        { "grain, factory rows", grainKind, "Grain", nullptr, false },
        { "tracking, factory rows", trackingKind, "Tracking", nullptr, false },
        { "voice, more rows than fit", voice2, "Voice", nullptr, false },
        { "voice, a name that fits", voice2, "Voice", "Echo Left Wide", false },
        { "grain, a name that fits", grainKind, "Grain", "My Smooth Grains", false },
        { "grain, a name wider than the tree", grainKind, "Grain", "A Grain Partset Named Far Too Long To Fit", true },
        { "voice, a name wider than the tree", voice2, "Voice", "Voice Partset With A Very Long Name Indeed", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::File file;
        if (c.name != nullptr)
        {
            file = kindFolder (c.folder).getChildFile (juce::String (c.name) + ".xml");
            ASSERT_TRUE (file.replaceWithText ("<Partset Name=\"x\"/>"));
        }
        auto& browser = open (c.kind);
        auto& tree = browser.getTree();
        auto& viewport = *tree.getViewport();

        // The rows' widest right edge, as the tree lays them out, against the width they have.
        const int rows = 1 + browser.getRootItem().getNumSubItems();
        int widest = browser.getRootItem().getItemPosition (false).getRight();
        for (int i = 0; i < browser.getRootItem().getNumSubItems(); ++i)
            widest = juce::jmax (widest, browser.getRootItem().getSubItem (i)->getItemPosition (false).getRight());
        const bool vertical = viewport.getVerticalScrollBar().isVisible();
        const int width = tree.getWidth() - (vertical ? viewport.getScrollBarThickness() : 0);
        ASSERT_EQ (widest > width, c.wider) << "widest row " << widest << ", width " << width;
        EXPECT_EQ (vertical, rows > (c.wider ? 14 : 15)) << rows << " rows";

        EXPECT_EQ (viewport.getHorizontalScrollBar().isVisible(), c.wider);
        // Whole rows: fifteen, or fourteen above the bar; the tree ends above the buttons.
        EXPECT_EQ (viewport.getMaximumVisibleHeight(), (c.wider ? 14 : 15) * rowHeight);
        EXPECT_EQ (tree.getHeight(), viewport.getMaximumVisibleHeight() + (c.wider ? viewport.getScrollBarThickness() : 0));
        EXPECT_LE (tree.getBottom(), browser.getOkButton().getY() - 6);

        // The picture: the tree's bottom strip, right of the icons and left of a vertical bar, is
        // rows (white, with dark text) unless a row is too wide, and then the bar's dark track.
        const auto shot = browser.createComponentSnapshot (browser.getLocalBounds());
        int dark = 0;
        for (int y = tree.getBottom() - viewport.getScrollBarThickness(); y < tree.getBottom(); ++y)
            for (int x = tree.getX() + 70; x < tree.getRight() - viewport.getScrollBarThickness(); ++x)
                dark += shot.getPixelAt (x, y) == barColour ? 1 : 0;
        if (c.wider)
            EXPECT_GT (dark, 100);
        else
            EXPECT_LT (dark, 20);
        const auto png = juce::File (::testing::TempDir()).getChildFile ("partset_rows_" + juce::String (&c - cases) + ".png");
        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (shot, out);

        core->closeBrowsers (2, false);
        EXPECT_TRUE (UiTest::pumpPosted()); // what the closed browser posted, before the next opens
        if (file != juce::File())
            file.deleteFile();
    }
}

//==============================================================================
// The panel on its own, with a stand-in core and recorded questions.
namespace
{
struct LoosePanel : public ::testing::Test
{
    LoosePanel()
    {
        keepGuiUp();
        static int counter = 0;
        root = TempHome::makeFolder ("loose_panel" + juce::String (++counter));
        folder = root.getChildFile ("Tarvo2/Partsets/Grain");
        folder.createDirectory();
        rootText = root.getFullPathName();
    }

    std::unique_ptr<PartsetBrowserComponent> make()
    {
        auto panel = std::make_unique<PartsetBrowserComponent> (definition, 0, &handler, rootText, nullptr, hidden, asker);
        panel->addToDesktop (0);
        panel->setVisible (true);
        EXPECT_TRUE (UiTest::pumpPosted()); // the tree's layout, in an update it posts
        return panel;
    }

    static juce::StringArray aliasesOf (PartsetBrowserComponent& panel)
    {
        juce::StringArray out;
        for (int i = 0; i < panel.getRootItem().getNumSubItems(); ++i)
            out.add (dynamic_cast<NodePartsetTreeViewItem*> (panel.getRootItem().getSubItem (i))->getAlias());
        return out;
    }

    juce::File root, folder;
    juce::String rootText;
    /** The product's grain kind with its factory partsets. */
    static PartsetDefinition grainDefinition()
    {
        PartsetDefinition::ResourceLoader none = nullptr;
        PartsetDefinition::resourceLoader.compare_exchange_strong (none, &FactoryData::loadResourceBytes);
        return { "Grain", "Grain Settings", 0, 360, 190, "grain", "xml" };
    }

    PartsetDefinition definition = grainDefinition();
    juce::StringArray hidden;
    FakePresetHandler handler;
    FakeAsker asker;
};
} // namespace

TEST_F (LoosePanel, AFileThatCannotBeDeletedIsReportedAndNothingElseIsRemoved)
{
    const auto mine = folder.getChildFile ("Mine.xml"), trap = folder.getChildFile ("Trap.xml");
    ASSERT_TRUE (mine.replaceWithText ("<Partset/>"));
    ASSERT_TRUE (trap.replaceWithText ("<Partset/>"));
    auto panel = make();
    // Between listing and deleting, a folder with the user's files took the listed file's place.
    ASSERT_TRUE (trap.deleteFile());
    ASSERT_TRUE (trap.createDirectory().wasOk());
    ASSERT_TRUE (trap.getChildFile ("keep.txt").replaceWithText ("user data"));

    auto& top = panel->getRootItem();
    for (int i = 0; i < top.getNumSubItems(); ++i)
        if (auto* n = dynamic_cast<NodePartsetTreeViewItem*> (top.getSubItem (i)); n->getAlias().startsWith ("[Part]"))
            n->setSelected (true, false);
    panel->deleteSelectedPartsets();
    EXPECT_EQ (asker.questions, juce::StringArray ({ PartsetMessages::kConfirmRemoveMany }));
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (trap.getChildFile ("keep.txt").existsAsFile());
    ASSERT_EQ (asker.reports.size(), 1);
    EXPECT_TRUE (asker.reports[0].startsWith (PartsetMessages::kRemoveFailed));
    EXPECT_TRUE (asker.reports[0].contains ("Trap"));
    EXPECT_FALSE (asker.reports[0].contains ("Mine"));
}

TEST_F (LoosePanel, TheRootWithOnePartsetAsksInThePluralAndRemovesOnlyThePartset)
{
    auto panel = make();
    const int factory = aliasesOf (*panel).size();
    ASSERT_GT (factory, 3);
    panel->getRootItem().setSelected (true, true);
    panel->getRootItem().getSubItem (2)->setSelected (true, false);
    panel->deleteSelectedPartsets();
    EXPECT_EQ (asker.questions, juce::StringArray ({ PartsetMessages::kConfirmRemoveMany }));
    EXPECT_EQ (hidden, juce::StringArray ({ "[FPrt]/3" }));
    EXPECT_TRUE (UiTest::pumpPosted()); // the tree is rebuilt once the call is over, in an update it posts
    EXPECT_EQ (aliasesOf (*panel).size(), factory - 1);
    EXPECT_FALSE (aliasesOf (*panel).contains ("[FPrt]/3"));
}

TEST_F (LoosePanel, CancellingTheQuestionRemovesNothing)
{
    ASSERT_TRUE (folder.getChildFile ("Mine.xml").replaceWithText ("<Partset/>"));
    auto panel = make();
    asker.answer = false;
    auto& top = panel->getRootItem();
    top.getSubItem (top.getNumSubItems() - 1)->setSelected (true, true);
    panel->deleteSelectedPartsets();
    EXPECT_EQ (asker.questions, juce::StringArray ({ PartsetMessages::kConfirmRemoveOne }));
    EXPECT_TRUE (folder.getChildFile ("Mine.xml").existsAsFile());
    EXPECT_TRUE (hidden.isEmpty());
}

TEST_F (LoosePanel, DeleteWithOnlyTheRootSelectedDoesNothingAndIsTaken)
{
    auto panel = make();
    panel->getRootItem().setSelected (true, true);
    EXPECT_TRUE (panel->getTree().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (asker.questions.isEmpty());
    EXPECT_TRUE (hidden.isEmpty());
}

// A row that deletes itself inside its own call leaves the tree running no code of a deleted
// row: the rebuild waits until the row's call has returned.
TEST_F (LoosePanel, ARowsDeleteLeavesTheRowAliveUntilItsCallReturns)
{
    auto panel = make();
    auto* row = dynamic_cast<NodePartsetTreeViewItem*> (panel->getRootItem().getSubItem (0));
    ASSERT_NE (row, nullptr);
    row->setSelected (true, true);
    row->deleteSelected();
    EXPECT_EQ (panel->getRootItem().getSubItem (0), row); // still there
    EXPECT_EQ (row->getAlias(), "[FPrt]/1");
    EXPECT_TRUE (UiTest::pumpPosted());
    EXPECT_NE (panel->getRootItem().getSubItem (0), row);
    EXPECT_EQ (hidden, juce::StringArray ({ "[FPrt]/1" }));
}

TEST_F (LoosePanel, SelectingLoadsOkAndCancelCloseThePartsetBrowser)
{
    struct ClosingHandler final : public IPresetFileHandler
    {
        bool loadPreset (const juce::String&, bool) override { return false; }
        bool loadPartset (int kind, const juce::String& alias) override
        {
            loads.add (juce::String (kind) + " " + alias);
            return true;
        }
        juce::String readPresetXml (const juce::String&) override { return {}; }
        bool savePreset (const juce::String&, juce::String&, const juce::String&, const juce::String&,
                         const juce::String&, const juce::String&) override
        {
            return false;
        }
        juce::String getCurrentProgramXml() override { return {}; }
        bool initialiseProgram() override { return true; }
        bool setDefaultPreset (const juce::String&) override { return true; }
        void closeBrowsers (int which, bool accepted) override
        {
            closes.add (juce::String (which) + (accepted ? " ok" : " cancel"));
        }
        juce::StringArray loads, closes;
    } closing;
    PartsetBrowserComponent panel (definition, 0, &closing, rootText, nullptr, hidden, asker);
    panel.getRootItem().getSubItem (1)->setSelected (true, true);
    panel.getRootItem().getSubItem (1)->setSelected (false, true); // deselecting loads nothing
    panel.getOkButton().triggerClick();
    panel.getCancelButton().triggerClick();
    EXPECT_TRUE (UiTest::pumpPosted()); // a button's triggerClick posts the click
    EXPECT_EQ (closing.loads, juce::StringArray ({ "0 [FPrt]/2" }));
    EXPECT_EQ (closing.closes, juce::StringArray ({ "2 ok", "2 cancel" }));
}

TEST_F (LoosePanel, ThePanelAndItsRowsPaintTheirColours)
{
    ImageManager images;
    PartsetBrowserComponent panel (definition, 0, &handler, rootText, &images, hidden, asker);
    panel.getRootItem().getSubItem (0)->setSelected (true, true);
    const auto shot = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (6, 6), juce::Colour (0xFF484848));
    const auto row = panel.getRootItem().getSubItem (0)->getItemPosition (true);
    const auto inTree = panel.getTree().getPosition() + juce::Point<int> (row.getRight() - 2, row.getY() + 1);
    EXPECT_EQ (shot.getPixelAt (inTree.x, inTree.y), juce::Colour (0xFFF1C250));
    const auto unselected = panel.getRootItem().getSubItem (1)->getItemPosition (true);
    EXPECT_EQ (shot.getPixelAt (panel.getTree().getX() + unselected.getRight() - 2, panel.getTree().getY() + unselected.getY() + 1),
               juce::Colour (0xFFFFFFFF));
}

TEST_F (HostedPartsets, ClosingFromAnotherThreadWaitsForTheMessageThreadOrGivesUpWhenAskedToStop)
{
    open (voice2);
    clickRow (node ("[FPrt]/4"));
    const auto loaded = voice2Values();

    // A juce::Thread that is asked to stop while it waits gives up and leaves the browser open.
    struct Closer final : public juce::Thread
    {
        explicit Closer (PluginCore& c) : juce::Thread ("closer"), core (c) {}
        void run() override
        {
            id = tarvo2::test::currentThreadId();
            core.closeBrowsers (2, false);
            returned = true;
        }
        PluginCore& core;
        std::atomic<bool> returned { false };
        std::atomic<long> id { 0 };
    } stopping (*core);
    {
        // The message thread is busy (this test holds it), so the closer waits for the lock.
        stopping.startThread();
        EXPECT_TRUE (tarvo2::test::waitUntilBlocked ([&] { return stopping.id.load(); })) << "the closer did not wait";
        EXPECT_FALSE (stopping.returned.load());
        stopping.signalThreadShouldExit();
        EXPECT_TRUE (stopping.waitForThreadToExit (tarvo2::test::scaledMs (5000)));
    }
    EXPECT_TRUE (stopping.returned.load());
    EXPECT_NE (core->getPartsetBrowser(), nullptr);
    EXPECT_EQ (voice2Values(), loaded);

    // Any other thread waits until the message thread lets it in, then cancels the browse.
    std::atomic<bool> done { false };
    std::thread other ([&] {
        core->closeBrowsers (2, false);
        done = true;
    });
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return done.load(); }, 5000));
    other.join();
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
    EXPECT_NE (voice2Values(), loaded);
}

TEST_F (LoosePanel, ShowInExplorerHandsTheFolderToTheOpenerAsOneArgument)
{
    // A library whose path holds spaces, quotes and a ";": a shell would run the rest.
    const auto strange = TempHome::makeFolder ("odd lib 'q\" ;touch pwned");
    const auto kindFolder = strange.getChildFile ("Tarvo2/Partsets/Grain");
    ASSERT_TRUE (kindFolder.createDirectory().wasOk());
    const juce::String strangeRoot = strange.getFullPathName();

    // A stand-in opener first on PATH that writes its arguments, one a line.
    const auto bin = TempHome::makeFolder ("fake_opener");
    const auto record = bin.getChildFile ("args.txt");
    const auto pidFile = bin.getChildFile ("pid.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\necho $$ $PPID > '" + pidFile.getFullPathName()
                                             + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                             + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const juce::String path (std::getenv ("PATH"));
    setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);

    PartsetBrowserComponent panel (definition, 0, &handler, strangeRoot, nullptr, hidden, asker);
    panel.getRootItem().runMenuAction (RootPartsetTreeViewItem::showInExplorerItem);
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return record.existsAsFile() && record.getSize() > 0; }, 5000));
    setenv ("PATH", path.toRawUTF8(), 1);
    EXPECT_EQ (record.loadFileAsString(), kindFolder.getFullPathName() + "\n");
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    // The opener ran detached: its parent was not the host's process, and once it has ended
    // neither it nor the process that started it is left behind as a child of the host's (a
    // child of ours stays a zombie until reaped; a detached one is reaped by init). Only these
    // two are looked at: JUCE's windowing starts a helper of its own (gsettings) and, when it
    // takes over 200 ms to answer, no longer waits for it.
    const auto ids = juce::StringArray::fromTokens (pidFile.loadFileAsString(), false);
    const long openerPid = ids[0].getLargeIntValue(), startedBy = ids[1].getLargeIntValue();
    ASSERT_GT (openerPid, 0) << pidFile.loadFileAsString();
    EXPECT_NE (startedBy, (long) getpid()) << "the opener was started by the host's process itself";
    const auto ended = [openerPid]
    {
        const char state = tarvo2::test::processState (openerPid);
        return state == 0 || state == 'Z';
    };
    EXPECT_TRUE (UiTest::pumpUntil (ended, 5000)) << "the opener did not end";
    const auto children = tarvo2::test::childProcesses();
    for (const long process : { openerPid, startedBy })
        EXPECT_EQ (children.count (process), 0u) << "process " << process << " was left behind as a child of the host's";
}

TEST_F (HostedPartsets, ClosingTheEditorWhileBrowsingKeepsTheLoadedPartset)
{
    open (voice2);
    clickRow (node ("[FPrt]/7"));
    const auto loaded = voice2Values();
    editor.reset(); // a host closes its editor window
    EXPECT_EQ (core->getPartsetBrowser(), nullptr);
    EXPECT_EQ (voice2Values(), loaded);
    EXPECT_EQ (core->getUndoHistory().getNumSteps(), 1);
}

TEST_F (HostedPartsets, EscapeCancelsTheBrowse)
{
    const auto before = voice2Values();
    open (voice2);
    clickRow (node ("[FPrt]/8"));
    EXPECT_NE (voice2Values(), before);
    xdotool ("key Escape");
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return core->getPartsetBrowser() == nullptr; }, 3000)) << "still open";
    EXPECT_EQ (voice2Values(), before);
    EXPECT_EQ (core->getUndoHistory().getNumSteps(), 0);
}
