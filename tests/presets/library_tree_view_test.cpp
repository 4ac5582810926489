// The preset library tree in a test window beside the found-presets list (each test in an X
// server of its own): nodes opened and selected, actions that rebuild or remove the node that
// runs them, and a preset dragged onto a folder with xdotool, moved on disk.

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ToolkitImages.h"
#include "presets/FoundPresetsList.h"
#include "presets/LibraryTreeView.h"
#include "presets/NameDialogAsker.h"
#include "presets/PresetTreeViewItem.h"
#include "tests/editor/support/ui_script.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/library_tree_fixture.h"

#include <gtest/gtest.h>

using namespace ScreenTest;

namespace
{
struct BrowserWindow final : public juce::Component, public juce::DragAndDropContainer
{
    explicit BrowserWindow (LibraryOnDisk& lib, TreeNameAsker* names = nullptr)
        : list (FoundPresetsModel::loadMode, &lib.handler, "<Bank>" + treeProgram ("Big Room") + "</Bank>", {},
                lib.library, lib.hidden, lib.asker),
          ctx { lib.library, list.getModel(), &lib.handler, nullptr, lib.asker, names != nullptr ? *names : lib.names, nullptr, 0, &lib.categories,
                &lib.hidden, false }
    {
        list.getListBox().setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
        tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::white);
        addAndMakeVisible (list);
        addAndMakeVisible (tree);
        root = std::make_unique<PresetTreeViewItem> (LibraryTreeModel::rootSpec(), ctx);
        root->setOpen (true);
        tree.setRootItem (root.get());
        tree.setRootItemVisible (false);
        setBounds (0, 0, 440, 320);
    }
    ~BrowserWindow() override { tree.setRootItem (nullptr); }

    void resized() override
    {
        list.setBounds (0, 0, 200, getHeight());
        tree.setBounds (220, 0, 200, getHeight());
    }

    PresetTreeViewItem* selectedNode() { return dynamic_cast<PresetTreeViewItem*> (tree.getSelectedItem (0)); }

    FoundPresetsList list;
    LibraryTreeView tree;
    LibraryTreeContext ctx;
    std::unique_ptr<PresetTreeViewItem> root;
};

struct TreeOnScreen : public ::testing::Test, public LibraryOnDisk
{
    void SetUp() override
    {
        window = std::make_unique<BrowserWindow> (*this, useDialogs ? &dialogs : nullptr);
        window->addToDesktop (0);
        window->setVisible (true);
        EXPECT_TRUE (waitUntilMapped (*window)) << "the window was not mapped";
    }
    void TearDown() override { window = nullptr; }

    PresetTreeViewItem* child (PresetTreeViewItem* parent, const juce::String& caption)
    {
        return parent != nullptr ? parent->findChild (caption) : nullptr;
    }

    const bool guiUp = (keepGuiUp(), true);
    bool useDialogs = false;
    NameDialogAsker dialogs { nullptr };
    std::unique_ptr<BrowserWindow> window;
};

/** The same window asking names with the real name dialog. */
struct TreeWithDialogs : public TreeOnScreen
{
    void SetUp() override
    {
        useDialogs = true;
        TreeOnScreen::SetUp();
    }

    static GenericNameDlg::NameCmpnt* nameContent()
    {
        auto* w = dynamic_cast<juce::DialogWindow*> (UiTest::topModal());
        return w != nullptr ? dynamic_cast<GenericNameDlg::NameCmpnt*> (w->getContentComponent()) : nullptr;
    }
};
} // namespace

TEST_F (TreeOnScreen, PathsOpenAndSelectNodesThatFillTheList)
{
    auto* top = window->root.get();
    ASSERT_EQ (top->getNumSubItems(), 3);
    top->selectPath ({ "[User]", "Pads" }, 0);
    auto* pads = window->selectedNode();
    ASSERT_NE (pads, nullptr);
    EXPECT_EQ (pads->getPath(), "[User]/Pads");
    EXPECT_TRUE (pads->mightContainSubItems());
    EXPECT_EQ (window->list.getModel().getUrls(), juce::StringArray ({ "[User]/Pads/Warm.xml" }));

    auto* live = child (child (top, "User"), "Live");
    ASSERT_NE (live, nullptr);
    EXPECT_FALSE (live->mightContainSubItems());
    EXPECT_EQ (live->getItemHeight(), 16);

    // Painted: the selection colour behind the node, the caption from x 19, the folder icon at (2, 1).
    ImageManager images;
    ASSERT_GT (ToolkitImages::registerBaseImages (images), 0);
    window->ctx.images = &images;
    window->tree.repaint();
    EXPECT_TRUE (UiTest::pumpPosted());
    const auto shot = window->tree.createComponentSnapshot (window->tree.getLocalBounds());
    const auto padsRow = pads->getItemPosition (true), liveRow = live->getItemPosition (true);
    const juce::Colour selected (PresetTreeViewItem::selectedColour);
    EXPECT_EQ (shot.getPixelAt (padsRow.getX() + 17, padsRow.getY() + 2), selected);
    EXPECT_EQ (shot.getPixelAt (liveRow.getX() + 17, liveRow.getY() + 2), juce::Colours::white);
    int dark = 0, icon = 0;
    for (int y = liveRow.getY(); y < liveRow.getBottom(); ++y)
    {
        for (int x = 19; x < 60; ++x)
            dark += shot.getPixelAt (liveRow.getX() + x, y).getBrightness() < 0.3f;
        for (int x = 2; x < 16; ++x)
            icon += shot.getPixelAt (liveRow.getX() + x, y) != juce::Colours::white;
    }
    EXPECT_GT (dark, 10);
    EXPECT_GT (icon, 20);
    window->ctx.images = nullptr;

    // No match: nothing selected anew.
    top->selectPath ({ "[User]", "Nowhere" }, 0);
    EXPECT_EQ (window->selectedNode(), pads);

    top->selectPath ({ "[Ctgr]", "Echo" }, 0);
    ASSERT_NE (window->selectedNode(), nullptr);
    EXPECT_EQ (window->selectedNode()->getItemHeight(), 17);
}

TEST_F (TreeOnScreen, ActionsRebuildOrRemoveTheirOwnNodeSafely)
{
    auto* top = window->root.get();
    top->selectPath ({ "[User]", "Live" }, 0);
    auto* live = window->selectedNode();
    ASSERT_NE (live, nullptr);

    // New Folder: the node reopens with an expander and its new child.
    names.typed = { "Sub" };
    live->runMenuAction (PresetTreeViewItem::newFolderItem);
    EXPECT_TRUE (live->mightContainSubItems());
    EXPECT_NE (live->findChild ("Sub"), nullptr);

    // Rename: the parent is rebuilt (the node that ran the action is deleted) and the
    // renamed node selected.
    names.typed = { "Stage" };
    live->runMenuAction (PresetTreeViewItem::renameFolderItem);
    auto* stage = window->selectedNode();
    ASSERT_NE (stage, nullptr);
    EXPECT_EQ (stage->getPath(), "[User]/Stage");
    EXPECT_TRUE (presets.getChildFile ("Stage/Kick.xml").existsAsFile());

    // Delete: the parent is selected, the node removed.
    stage->runMenuAction (PresetTreeViewItem::deleteFolderItem);
    auto* user = window->selectedNode();
    ASSERT_NE (user, nullptr);
    EXPECT_EQ (user->getPath(), "[User]");
    EXPECT_EQ (user->findChild ("Stage"), nullptr);
    EXPECT_FALSE (presets.getChildFile ("Stage").exists());

    // The same for categories.
    top->selectPath ({ "[Ctgr]", "Echo" }, 0);
    names.typed = { "Delay" };
    window->selectedNode()->runMenuAction (PresetTreeViewItem::renameCategoryItem);
    ASSERT_NE (window->selectedNode(), nullptr);
    EXPECT_EQ (window->selectedNode()->getPath(), "[Ctgr]/Delay");
    window->selectedNode()->runMenuAction (PresetTreeViewItem::deleteCategoryItem);
    EXPECT_EQ (window->selectedNode()->getPath(), "[Ctgr]");
    EXPECT_FALSE (categories.contains ("Delay"));

    names.typed = { "Bass" };
    window->selectedNode()->runMenuAction (PresetTreeViewItem::newCategoryItem);
    EXPECT_EQ (window->selectedNode()->getSubItem (0)->getUniqueName(), "[Ctgr]/Bass");
}

TEST_F (TreeOnScreen, PresetDraggedOntoAFolderRowMovesTheFile)
{
    auto* top = window->root.get();
    top->selectPath ({ "[User]", "Pads" }, 0);
    window->list.getModel().clearSynchronousFill();
    // The list's row, and the tree's Live row laid out on screen (the tree lays out its rows later).
    EXPECT_TRUE (UiTest::pumpUntil ([this, top]
    {
        auto* liveNode = child (child (top, "User"), "Live");
        return window->list.getModel().getNumRows() == 1 && liveNode != nullptr && window->tree.getItemComponent (liveNode) != nullptr;
    })) << "the rows were not laid out";
    auto* live = child (child (top, "User"), "Live");
    ASSERT_NE (live, nullptr);
    ASSERT_EQ (window->list.getModel().getNumRows(), 1);

    // A node never wants a drag out of its own folder.
    auto* pads = window->selectedNode();
    EXPECT_FALSE (pads->isInterestedInDragSource ({ "[User]/Pads\n[User]/Pads/Warm.xml\nmove\n", nullptr, {} }));

    // Grab row 0 of the list and let go near the top edge of the Live row: the row under the
    // pointer takes it (not the User folder above it). The pauses between the steps are a
    // hand's drag, time by design: the X server hands the program the steps in order whenever
    // it takes them in, and the drop is waited for below.
    const auto livePos = live->getItemPosition (true);
    const auto from = screenPoint (window->list, { 60, 9 });
    const auto to = screenPoint (window->tree, { livePos.getX() + 30, livePos.getY() + 2 });
    const auto near = screenPoint (window->tree, { livePos.getX() + 20, livePos.getY() + 6 });
    xdotool ("mousemove " + from + " mousedown 1 sleep 0.3 mousemove_relative 10 0 sleep 0.3 mousemove_relative 30 5"
             " sleep 0.3 mousemove " + near + " sleep 0.3 mousemove " + to + " sleep 0.5 mouseup 1");
    EXPECT_TRUE (UiTest::pumpUntil ([this] { return presets.getChildFile ("Live/Warm.xml").existsAsFile() && window->list.getModel().getNumRows() == 0; }))
        << "the drop did not move the file";

    EXPECT_TRUE (presets.getChildFile ("Live/Warm.xml").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Pads/Warm.xml").exists());
    EXPECT_FALSE (presets.getChildFile ("Warm.xml").exists());
    EXPECT_EQ (window->list.getModel().getNumRows(), 0);
    EXPECT_TRUE (asker.reports.isEmpty());
}

TEST_F (TreeWithDialogs, NewFolderFromTheRightClickMenuThroughTheNameDialog)
{
    window->root->selectPath ({ "[User]", "Live" }, 0);
    EXPECT_TRUE (UiTest::pumpUntil ([this] { return window->selectedNode() != nullptr && window->tree.getItemComponent (window->selectedNode()) != nullptr; }));
    auto* live = window->selectedNode();
    ASSERT_NE (live, nullptr);
    const auto row = live->getItemPosition (true);

    juce::String title;
    UiTest::Script script;
    // The menu runs its own loop inside the click; the script's timer runs within it. Once the
    // menu is up and the pointer has left it for the list (keys go to the window under the
    // pointer, and the program's windows hand them to the menu; an item under the pointer would
    // be highlighted already), its first item is taken.
    const auto aside = window->tree.localPointToGlobal (juce::Point<int> { row.getX() + 30 - 150, row.getCentreY() });
    script.waitFor (UiTest::popupMenuShown, [aside] { UiTest::xdotool ({ "mousemove", juce::String (aside.x), juce::String (aside.y) }); })
        .waitFor (UiTest::pointerSeenByMenuAt (aside), [] { UiTest::xdotool ({ "key", "Down", "key", "Return" }); })
        .waitFor ([] { return nameContent() != nullptr && UiTest::modalSettled(); },
                  [&] { title = UiTest::topModal()->getName(); })
        .repeatUntil ([] { UiTest::typeText ("Drums"); },
                      [] { return nameContent() != nullptr && nameContent()->getNameField().getText() == "Drums"; })
        .pressToClose ("Return");
    script.start();
    xdotool ("mousemove " + screenPoint (window->tree, { row.getX() + 30, row.getCentreY() }) + " click 3");
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished() || script.timedOut(); }, 60000));
    EXPECT_FALSE (script.timedOut());
    EXPECT_EQ (title, "New Folder Name");
    EXPECT_TRUE (presets.getChildFile ("Live/Drums").isDirectory());
    auto* reopened = window->root->findChild ("User")->findChild ("Live");
    ASSERT_NE (reopened, nullptr);
    EXPECT_NE (reopened->findChild ("Drums"), nullptr);
}
