/*
 * Builds the preset browser panel and turns clicks and keys into loading, saving, list editing or
 * closing. A folder chosen in the tree fills the found list through the shared tree context. A
 * preset chosen there comes back through showEntryInfo, which fills the info column and keeps the
 * url that OK loads. Saving goes through PresetSaveAction, which replaces programXml with the
 * stored program. The construction and destruction orders matter, because the tree, its nodes and
 * the found list hold plain references to one another.
 */
#include "presets/PresetManagerComponent.h"

#include "editor/dialogs/KUVModalDialogWindow.h"
#include "editor/toolkit/FriendlyTextEditor.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "presets/AlertAsker.h"
#include "presets/LibraryTreeView.h"
#include "presets/MidiProgramChangeList.h"
#include "presets/NameDialogAsker.h"
#include "presets/PresetBrowserFolder.h"
#include "presets/PresetPanelLayout.h"
#include "presets/PresetSaveAction.h"
#include "presets/PresetTreeViewItem.h"

namespace
{
constexpr int kFoundIcon = 10026;

const PresetLibrary& libraryOf (const PresetManagerComponent::Arguments& a)
{
    // The library member is a reference and must bind to something that lives as long as the
    // panel. hasLibrary keeps the two cases apart, so saveAs() never writes into this empty
    // stand-by.
    static const PresetLibrary none;
    return a.library != nullptr ? *a.library : none;
}
} // namespace

PresetManagerComponent::PresetManagerComponent (const Arguments& a)
    : mode (a.mode),
      modal (a.modal),
      programXml (a.programXml),
      presetFileHandler (a.handler),
      library (libraryOf (a)),
      hasLibrary (a.library != nullptr),
      programListModel (a.images),
      images (a.images),
      font (juce::Font::getDefaultSansSerifFontName(), getKuvDefaultFontHeight(), juce::Font::plain),
      deletedFactoryPresets (a.deletedFactoryPresets != nullptr ? a.deletedFactoryPresets : &fallbackHidden)
{
    auto& asker = a.asker != nullptr ? *a.asker : AlertAsker::getDefault();
    if (! modal)
    {
        // A component does not own its effect, so the panel keeps it and detaches it again in the
        // destructor.
        shadow = std::make_unique<juce::DropShadowEffect>();
        setComponentEffect (shadow.get());
    }
    setSize (a.width, a.height);
    // At the default 715 x 500 the tree is (715 - 265) / 2 = 225 pixels wide and the found list
    // runs from x = 239 to 464, which leaves the right side for the info column.
    const auto layout = PresetPanelLayout::of (a.width, a.height);

    treeView = std::make_unique<LibraryTreeView>();
    treeView->setRootItemVisible (false);
    treeView->setBounds (layout.tree);
    treeView->setExplicitFocusOrder (1);
    addAndMakeVisible (*treeView);

    // Must exist before the tree context, which takes a reference to this list's model.
    foundList = std::make_unique<FoundPresetsList> (mode, presetFileHandler, a.factoryBankXml, a.hostBankXml, library,
                                                    *deletedFactoryPresets, asker);
    foundList->getModel().setOwner (this);
    foundList->setIcon (image (kFoundIcon));
    foundList->setBounds (layout.foundList);
    foundList->setExplicitFocusOrder (2);
    addAndMakeVisible (*foundList);

    // Made only when the caller brings no name asker. It is a member because the tree context
    // refers to it for as long as nodes exist.
    if (a.names == nullptr)
        ownNames = std::make_unique<NameDialogAsker> (images);
    // The nodes share this one context. The fallback lists stand in for missing ones, so the
    // category and hidden-preset pointers are never null here.
    treeContext = std::make_unique<LibraryTreeContext> (LibraryTreeContext {
        library, foundList->getModel(), presetFileHandler, this, asker, a.names != nullptr ? *a.names : *ownNames,
        images, mode, a.categories != nullptr ? a.categories : &fallbackCategories, deletedFactoryPresets,
        a.hostBankXml.isNotEmpty() });
    rootItem = std::make_unique<PresetTreeViewItem> (LibraryTreeModel::rootSpec(), *treeContext);
    rootItem->setOpen (true);
    // The tree view does not take ownership of its root; rootItem stays with the panel and has to
    // be detached before it is deleted.
    treeView->setRootItem (rootItem.get());

    searchEditor.reset (makeTextEditor (modal));
    searchEditor->setName ("Search");
    searchEditor->setFont (font);
    searchEditor->setBounds (layout.search);
    searchEditor->addListener (this);
    searchEditor->setExplicitFocusOrder (3);
    addAndMakeVisible (*searchEditor);
    // A child of the search field, so its bounds count from the field's corner: x = 157 plus 14
    // wide ends 4 pixels inside the 175-pixel field.
    searchButton = makePresetPanelButton (*searchEditor, *this, images, "Search", PresetPanelButtonIds::search,
                                          layout.searchButton);
    searchButton->setWantsKeyboardFocus (false);

    info = std::make_unique<PresetInfoFields> (*this, *this, font, a.width);

    okButton = makePresetPanelButton (*this, *this, images, "OK", PresetPanelButtonIds::ok, layout.ok);
    cancelButton = makePresetPanelButton (*this, *this, images, "Cancel", PresetPanelButtonIds::cancel, layout.cancel);

    // Handed over in every mode, because getProgramChangeLinks() reads this model even when no
    // column is made.
    if (a.programChangeLinks != nullptr)
        programListModel.setLinks (a.programChangeLinks);
    // Only edit mode has a program column; elsewhere the pointer stays null and the methods that
    // use it return early. It shares its place with the info column, so one of the two is hidden.
    if (mode == editListMode)
    {
        programListModel.setPanel (this);
        programColumn = std::make_unique<ProgramListColumn> (*this, *this, programListModel, images);
        info->setVisible (false);
    }

    for (auto* b : { okButton.get(), cancelButton.get() })
        b->setWantsKeyboardFocus (true);

    if (mode != saveMode)
        info->makeReadOnly();

    // Runs once the tree, found list, info column and OK button exist, since selecting a node can
    // call back into the panel.
    selectInitialFolder (a.currentFolder, a.presetPath);
    showInfo();

    auto& found = foundList->getModel();
    if (mode == loadMode)
    {
        if (a.presetPath.isNotEmpty())
            found.selectUrl (a.presetPath);
        // Switched on only after the current preset has been selected, so that opening the browser
        // does not load that preset again.
        found.setLoadOnSelect (true);
    }
    found.clearSynchronousFill();
    // A save panel may open on a folder that is not the user's, and OK then has to start disabled.
    updateOkButton();
}

PresetManagerComponent::~PresetManagerComponent()
{
    // The component holds a bare pointer to the effect, so it is cleared before the shadow is
    // deleted.
    setComponentEffect (nullptr);
    shadow = nullptr;
    // Stops the search first, while the list that receives its results is still whole.
    foundList->getModel().stopSearch();
    if (searchEditor != nullptr && searchButton != nullptr)
        searchEditor->removeChildComponent (searchButton.get());
    searchButton = nullptr;
    // Detaches the root while both sides are alive; the view would otherwise keep a pointer to an
    // item it does not own.
    treeView->setRootItem (nullptr);
    programColumn = nullptr;
    okButton = nullptr;
    cancelButton = nullptr;
    info = nullptr;
    searchEditor = nullptr;
    treeView = nullptr;
    rootItem = nullptr; // after the tree view, before the found list its nodes fill
    foundList = nullptr;
}

juce::Image PresetManagerComponent::image (int id) const { return presetPanelImage (images, id); }

void PresetManagerComponent::selectInitialFolder (const juce::String& folder, const juce::String& presetPath)
{
    rootItem->selectPath (PresetBrowserFolder::initialComponents (mode, folder, presetPath), 0);
    // Nothing is selected when no node matched the path, and the view then stays where it is.
    if (auto* selected = treeView->getSelectedItem (0))
        treeView->scrollToKeepItemVisible (selected);
}

juce::TreeView& PresetManagerComponent::getTreeView() noexcept { return *treeView; }

//==============================================================================
juce::String PresetManagerComponent::getSelectedFolder() const
{
    // Gives null both for no selection and for an item of another type. The empty alias that
    // follows makes a save stop without a message.
    if (auto* item = dynamic_cast<PresetTreeViewItem*> (treeView->getSelectedItem (0)))
        return item->getPath();
    return {};
}

juce::String PresetManagerComponent::getEditedAuthor() const
{
    // The flag is never reset, so an author typed and then erased also comes back empty, just like
    // an untouched one.
    return authorEdited ? info->author().getText() : juce::String();
}

juce::StringArray PresetManagerComponent::getFoundPresets() const { return foundList->getModel().getUrls(); }

//==============================================================================
bool PresetManagerComponent::saveAs()
{
    // Without the core's library there is no user folder to write into.
    if (presetFileHandler == nullptr || ! hasLibrary)
        return false;
    // Taken as typed. With "[User]/Pads" selected, the name "Lead 1.5" is saved as
    // "[User]/Pads/Lead 1.5.xml".
    const PresetSaveAction::Fields fields { info->name().getText(), info->author().getText(), info->tags().getText(),
                                            info->notes().getText() };
    // A local first, so a failed save leaves the alias of an earlier successful one in
    // saveFileName.
    juce::String saved;
    if (! PresetSaveAction::save (library, *presetFileHandler, treeContext->asker, getSelectedFolder(), fields,
                                  programXml, saved))
        return false;
    saveFileName = saved;
    return true;
}

void PresetManagerComponent::showInfo() { info->showProgram (programXml); }

void PresetManagerComponent::showEntryInfo (const PresetListEntry& entry)
{
    info->show (entry.name, entry.author, entry.notes, entry.tags);
    // OK in load mode loads this url, not the list's row, so it has to follow the entry shown.
    chosenPresetPath = entry.url;
}

void PresetManagerComponent::setNameText (const juce::String& name) { info->name().setText (name, true); }

void PresetManagerComponent::addSelectedToProgramChangeList()
{
    if (programColumn != nullptr)
        programColumn->addPresets (
            foundList->getModel().getSelectedPresets (foundList->getListBox().getSelectedRows()));
}

void PresetManagerComponent::addEntryToProgramChangeList (const PresetListEntry& entry)
{
    if (programColumn != nullptr)
        programColumn->addEntry (entry.name, entry.url);
}

void PresetManagerComponent::clearProgramChangeList()
{
    if (programColumn != nullptr)
        programColumn->clear();
}

void PresetManagerComponent::updateOkButton()
{
    // The other modes leave OK enabled whatever folder is selected.
    if (mode == saveMode && okButton != nullptr)
        okButton->setEnabled (isUserPresetAlias (getSelectedFolder()));
}

//==============================================================================
void PresetManagerComponent::close (bool accepted)
{
    if (modal)
    {
        // Without a dialog window above the panel nothing is closed.
        if (auto* window = findParentDialogWindow (this))
            window->exitModalState (accepted ? 1 : 0);
    }
    else if (presetFileHandler != nullptr)
        presetFileHandler->closeBrowsers (1, accepted); // deletes this panel
}

void PresetManagerComponent::showProgramList (bool show)
{
    if (programColumn == nullptr)
        return;
    programColumn->showList (show);
    info->setVisible (! show);
    // paint() picks its frame height and label pictures by which column is shown.
    repaint();
}

void PresetManagerComponent::startSearch()
{
    const auto text = searchEditor->getText();
    // An empty field starts no search and leaves the list as it is.
    if (text.isNotEmpty())
        foundList->getModel().startSearch (text);
}

void PresetManagerComponent::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
    {
        // With no row selected, OK loads nothing and only closes the panel as accepted.
        if (mode == loadMode && foundList->getListBox().getNumSelectedRows() > 0 && presetFileHandler != nullptr)
            presetFileHandler->loadPreset (chosenPresetPath, true);
        else if (mode == saveMode && ! saveAs())
            return;
        // Stays last, because a docked panel is deleted inside this call. A failed save has
        // returned before it, so the typed fields are kept for another try.
        close (true);
    }
    else if (button == cancelButton.get())
        close (false);
    else if (button == searchButton.get())
        startSearch();
    else if (programColumn == nullptr || button == nullptr)
        return;
    else if (button == &programColumn->getAddButton())
        addSelectedToProgramChangeList();
    else if (button == &programColumn->getNewButton())
        clearProgramChangeList();
    else if (button == &programColumn->getBankInfoButton())
        showProgramList (true);
    else if (button == &programColumn->getPresetInfoButton())
        showProgramList (false);
}

void PresetManagerComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // The search field reports here too and is created before the info column, hence the null
    // test.
    if (info != nullptr && &editor == &info->author())
        authorEdited = true;
}

void PresetManagerComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return searches from the search field. In save mode it saves from an info field other than
    // the notes, and the folder is tested before saveAs() so that nothing is asked for a folder OK
    // would refuse.
    if (&editor == searchEditor.get())
        startSearch();
    else if (mode == saveMode && &editor != &info->notes() && info->isField (&editor)
             && isUserPresetAlias (getSelectedFolder()) && saveAs())
        close (true);
}

void PresetManagerComponent::textEditorEscapeKeyPressed (juce::TextEditor&) { close (false); }

//==============================================================================
void PresetManagerComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int t = PresetPanelLayout::of (w, h).columnWidth;
    g.setColour (juce::Colour (kPanelColour));
    // A docked panel is drawn 4 pixels in from each edge, which leaves a margin for its shadow.
    if (modal)
        g.fillAll();
    else
        g.fillRoundedRectangle (4.0f, 4.0f, (float) (w - 8), (float) (h - 8), 2.0f);

    auto draw = [&] (int id, int x, int y)
    {
        const auto picture = image (id);
        // Without an image manager or picture the label is simply left out.
        if (picture.isValid())
            g.drawImageAt (picture, x, y);
    };
    draw (10075, 10, 15);
    draw (10076, t + 14, 15);

    g.setColour (juce::Colour (kFrameColour));
    if (isProgramListShown())
    {
        draw (10082, w - 237, 40);
        g.setColour (juce::Colour (kFrameColour));
        // Ends 35 pixels above the bottom edge: at height 500 it spans 55 to 465, clear of the OK
        // and Cancel row at 471.
        g.fillRoundedRectangle ((float) (w - 240), 55.0f, 230.0f, (float) (h - 90), 4.0f);
    }
    else
    {
        // Spans y = 55 to 312, which encloses the fields from the name at 60 to the end of the
        // tags at 307. The label pictures at 65, 90, 115 and 240 sit 5 pixels below the tops of
        // their fields.
        g.fillRoundedRectangle ((float) (w - 240), 55.0f, 230.0f, 257.0f, 4.0f);
        draw (10081, w - 237, 40);
        draw (10072, w - 228, 65);
        draw (10078, w - 232, 90);
        draw (10079, w - 229, 115);
        draw (10077, w - 223, 240);
    }
    draw (10080, w - 232, 15);
}
