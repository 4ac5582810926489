#pragma once
// The preset browser: loads programs from the library, saves the current program into a user
// folder, or edits the 128-slot MIDI program-change list. The core makes it for a command in
// one of three modes and hosts it docked in the editor or in a modal dialog; it takes the
// panel's results back when the panel closes (getProgramXml, getSelectedFolder,
// getSaveFileName, getEditedAuthor, getFoundPresets, getProgramChangeLinks).
//
// Everything here runs on the message thread.

#include "core/CoreInterfaces.h"
#include "core/PresetLibrary.h"
#include "core/PresetXml.h"
#include "presets/FoundPresetsList.h"
#include "presets/LibraryTreeContext.h"
#include "presets/MIDIProgramChangeListModel.h"
#include "presets/PresetInfoFields.h"
#include "presets/ProgramListColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ImageManager;
class LibraryTreeView;
class MidiProgramChangeList;
class PresetTreeViewItem;

class PresetManagerComponent final : public juce::Component,
                                     public juce::Button::Listener,
                                     public juce::TextEditor::Listener,
                                     public juce::DragAndDropContainer,
                                     private PresetTreeOwner,
                                     private FoundPresetsOwner,
                                     private ProgramChangeListOwner
{
public:
    /** The panel's modes. */
    enum Mode
    {
        loadMode = 0,
        saveMode = 1,
        editListMode = 2
    };

    static constexpr juce::uint32 kPanelColour = 0xFF484848;
    static constexpr juce::uint32 kFrameColour = 0xFF545454;

    /** What the core hands over. The lists are the core's, edited in place; the others are
        read during construction or handed on to the found list and the tree. */
    struct Arguments
    {
        int mode = loadMode;
        bool modal = false;
        int width = 715, height = 500;
        /** The current program's text with its program-change list (copied). */
        juce::String programXml;
        IPresetFileHandler* handler = nullptr;
        /** The core's library (its root folder); outlives the panel. */
        const PresetLibrary* library = nullptr;
        /** The folder the browser showed last, and the current preset's path. */
        juce::String currentFolder, presetPath;
        juce::String hostBankXml, factoryBankXml;
        /** The core's 128 program-change links (read in edit mode); may be null. */
        const ProgramChangeLink* programChangeLinks = nullptr;
        ImageManager* images = nullptr;
        juce::StringArray* deletedFactoryPresets = nullptr;
        juce::StringArray* categories = nullptr;
        /** Questions and reports; the toolkit's alerts when null. */
        PresetBrowserAsker* asker = nullptr;
        /** Names the tree asks for; the toolkit's name dialog when null. */
        TreeNameAsker* names = nullptr;
    };

    explicit PresetManagerComponent (const Arguments& arguments);
    ~PresetManagerComponent() override;

    //== What the core reads when the panel closes =================================
    /** The program text: the one handed over, or the program last saved from the panel. */
    const juce::String& getProgramXml() const noexcept { return programXml; }
    /** The alias of the tree's selected node; empty when none. */
    juce::String getSelectedFolder() const;
    /** The alias of the last successful save (ending in ".xml"); empty until then. */
    const juce::String& getSaveFileName() const noexcept { return saveFileName; }
    /** The Author field's text once the user typed into it; empty otherwise. */
    juce::String getEditedAuthor() const;
    /** The urls of the presets the found list shows, in its order. */
    juce::StringArray getFoundPresets() const;
    /** The 128 links as edited (the core's copy unless in edit mode). */
    const ProgramChangeLink* getProgramChangeLinks() const noexcept { return programListModel.getLinks(); }

    //== Actions ===================================================================
    /** Saves the current program under the Name field into the selected folder; true when
        written. Stays open on every failure. */
    bool saveAs() override;
    /** Fills the info column from the program text. */
    void showInfo();
    /** Shows a found preset in the info column and remembers its url. */
    void showEntryInfo (const PresetListEntry& entry) override;
    void addSelectedToProgramChangeList() override;
    void addEntryToProgramChangeList (const PresetListEntry& entry) override;
    void clearProgramChangeList();
    /** Save mode: OK is enabled exactly while a user folder is selected. */
    void updateOkButton() override;

    //== Parts, for the core and tests ============================================
    int getMode() const noexcept { return mode; }
    bool isModal() const noexcept { return modal; }
    const juce::String& getChosenPresetPath() const noexcept { return chosenPresetPath; }
    /** Edit mode: true while the right column shows the program-change list. */
    bool isProgramListShown() const noexcept { return programColumn != nullptr && programColumn->isListShown(); }
    juce::TreeView& getTreeView() noexcept;
    PresetTreeViewItem* getRootItem() noexcept { return rootItem.get(); }
    FoundPresetsList& getFoundList() noexcept { return *foundList; }
    juce::TextEditor& getSearchField() noexcept { return *searchEditor; }
    PresetInfoFields& getInfoFields() noexcept { return *info; }
    juce::Button& getOkButton() noexcept { return *okButton; }
    juce::Button& getCancelButton() noexcept { return *cancelButton; }
    juce::Button& getSearchButton() noexcept { return *searchButton; }
    /** Edit mode only, else null. */
    ProgramListColumn* getProgramColumn() noexcept { return programColumn.get(); }
    juce::Button* getAddToListButton() noexcept { return programColumn ? &programColumn->getAddButton() : nullptr; }
    juce::Button* getNewButton() noexcept { return programColumn ? &programColumn->getNewButton() : nullptr; }
    juce::Button* getBankInfoButton() noexcept { return programColumn ? &programColumn->getBankInfoButton() : nullptr; }
    juce::Button* getPresetInfoButton() noexcept
    {
        return programColumn ? &programColumn->getPresetInfoButton() : nullptr;
    }
    MidiProgramChangeList* getProgramList() noexcept { return programColumn ? &programColumn->getList() : nullptr; }
    MIDIProgramChangeListModel& getProgramListModel() noexcept { return programListModel; }

    //== Listeners =================================================================
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor&) override {}
    void paint (juce::Graphics& g) override;

private:
    //== FoundPresetsOwner ========================================================
    void setNameText (const juce::String& name) override;
    void accept() override { close (true); }

    /** Closes through the core: a modal dialog ends with 1 or 0, a docked panel asks the core
        to close the preset browser (which deletes this panel). Nothing may follow it. */
    void close (bool accepted);
    void showProgramList (bool show);
    void startSearch();
    juce::Image image (int id) const;
    void selectInitialFolder (const juce::String& folder, const juce::String& presetPath);

    const int mode;
    const bool modal;
    juce::String programXml;
    IPresetFileHandler* const presetFileHandler;
    const PresetLibrary& library;
    const bool hasLibrary;
    juce::String saveFileName;
    std::unique_ptr<juce::TextEditor> searchEditor;
    std::unique_ptr<LibraryTreeView> treeView;
    std::unique_ptr<PresetInfoFields> info;
    std::unique_ptr<FoundPresetsList> foundList;
    std::unique_ptr<juce::ImageButton> okButton, cancelButton, searchButton;
    MIDIProgramChangeListModel programListModel;
    std::unique_ptr<ProgramListColumn> programColumn;
    juce::String chosenPresetPath;
    ImageManager* const images;
    juce::Font font;
    bool authorEdited = false;
    std::unique_ptr<juce::DropShadowEffect> shadow;
    juce::StringArray* const deletedFactoryPresets;

    // What the tree's nodes share; made before the root and outliving it.
    juce::StringArray fallbackHidden, fallbackCategories;
    std::unique_ptr<TreeNameAsker> ownNames;
    std::unique_ptr<LibraryTreeContext> treeContext;
    std::unique_ptr<PresetTreeViewItem> rootItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponent)
};
