#pragma once
// What the found-presets list knows and does, apart from drawing: its rows, the background
// search that fills them, the row texts, the right-click menu, deleting and hiding presets,
// setting the start-up preset, the drag text and what a double-click or Return does in each
// mode of the preset browser. FoundPresetsList shows it in a list box.
//
// Everything here runs on the message thread, except appendResults and publishResults,
// which the "PresetSearch" thread calls while it holds JUCE's message-manager lock.

#include "core/CoreInterfaces.h"
#include "core/PresetLibrary.h"
#include "core/PresetXml.h"
#include "presets/PresetBrowserAsker.h"
#include "presets/PresetListEntry.h"
#include "presets/PresetSearchThread.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The preset browser panel as the found list calls it. */
class FoundPresetsOwner
{
public:
    virtual ~FoundPresetsOwner() = default;
    /** Shows a selected entry's name, author, notes and tags and remembers its url. */
    virtual void showEntryInfo (const PresetListEntry& entry) = 0;
    /** Puts a name into the panel's Name field (with a change notification). */
    virtual void setNameText (const juce::String& name) = 0;
    /** Saves the current program under the Name field's text; true on success. */
    virtual bool saveAs() = 0;
    /** Adds the entry to the program-change list being edited. */
    virtual void addEntryToProgramChangeList (const PresetListEntry& entry) = 0;
    /** Closes the browser accepting it (a modal window ends with 1; a docked one closes). */
    virtual void accept() = 0;

protected:
    FoundPresetsOwner() = default;
};

/** What the list box shows of the model; the model tells it when rows change. */
class FoundPresetsView
{
public:
    virtual ~FoundPresetsView() = default;
    /** The rows changed: update and repaint. */
    virtual void rowsChanged() = 0;
    /** Empty the selection and scroll to the top. */
    virtual void clearSelection() = 0;
    /** Select only this row and scroll it into view. */
    virtual void selectOnly (int row) = 0;
    /** Take this row out of the selection. */
    virtual void deselect (int row) = 0;

protected:
    FoundPresetsView() = default;
};

class FoundPresetsModel : public PresetResultsSink
{
public:
    /** Modes of the preset browser. */
    enum Mode
    {
        loadMode = 0,
        saveMode = 1,
        editListMode = 2
    };

    /** Right-click menu results. */
    enum MenuResult
    {
        setAsDefault = 1,
        remove = 2
    };

    struct MenuItem
    {
        juce::String text;
        int result;
    };

    static constexpr int noUrlSelection = -100;
    static constexpr const char* kConfirmOne = "Are you sure you want to remove the selected preset?";
    static constexpr const char* kConfirmSeveral = "Are you sure you want to remove the selected presets?";
    static constexpr const char* kPartOfBank = "File could not be deleted because it is part of a bank.";
    static constexpr const char* kDefaultNotSaved
        = "The default preset could not be set because the preferences could not be written.";

    /** library and deletedFactoryPresets are the core's and outlive the model. */
    FoundPresetsModel (int mode, IPresetFileHandler* handler, const juce::String& factoryBankText,
                       const juce::String& hostBankText, const PresetLibrary& library,
                       juce::StringArray& deletedFactoryPresets, PresetBrowserAsker& asker);
    ~FoundPresetsModel() override;

    void setView (FoundPresetsView* v) { view = v; }
    /** Replaces how a preset file is removed (default juce::File::deleteFile); for tests of
        a file system that refuses. nullptr restores the default. */
    void setFileRemover (std::function<bool (const juce::File&)> remover) { fileRemover = std::move (remover); }
    void setOwner (FoundPresetsOwner* o) { owner = o; }

    //== Requests ===============================================================
    /** Searches the factory bank, the host's bank and the user library in the background. */
    void startSearch (const juce::String& text);
    /** Lists one user folder in the background. */
    void showFolder (const juce::String& folderAlias);
    /** The same search on this thread (the background search is stopped first). */
    void searchNow (const juce::String& text);
    /** Lists one user folder on this thread. */
    void listFolderNow (const juce::String& folderAlias);
    /** Lists the factory bank's (not hidden) programs on this thread. */
    void listFactoryBankNow();
    /** Lists the host bank's programs on this thread. */
    void listHostBankNow();
    /** Stops the background search and waits for it. */
    void stopSearch() { searchThread.stop(); }
    bool isSearching() const { return searchThread.isRunning(); }
    void clearResults();

    //== PresetResultsSink ======================================================
    void appendResults (const PresetEntryList& batch) override;
    void publishResults() override;

    //== Rows ===================================================================
    int getNumRows() const { return (int) entries.size(); }
    bool isEntry (int row) const { return row >= 0 && row < getNumRows(); }
    const PresetListEntry& getEntry (int row) const { return entries[(size_t) row]; }
    const PresetEntryList& getEntries() const { return entries; }
    /** The name with " (fxb)", " (xml bank)" or " (bank)" for a program inside a bank. */
    juce::String getRowText (int row) const;
    juce::StringArray getUrls() const;

    void setCurrentSource (const juce::String& s) { currentSource = s; }
    bool isCurrentSource (const juce::String& s) const { return currentSource == s; }
    bool isSynchronousFill() const { return synchronousFill; }
    void clearSynchronousFill() { synchronousFill = false; }
    void setLoadOnSelect (bool on) { loadOnSelect = on; }
    bool hasNoUrlSelection() const { return urlSelectedRow == noUrlSelection; }
    int getUrlSelectedRow() const { return urlSelectedRow; }
    const juce::String& getFactoryBankText() const { return factoryBankText; }
    const juce::String& getHostBankText() const { return hostBankText; }

    /** Selects the first row whose url is exactly url; nothing when there is none. */
    void selectUrl (const juce::String& url);
    void removeEntryByUrl (const juce::String& url);
    /** The selected rows (ascending) as {name, url}, up to the first row that is no entry. */
    std::vector<ProgramChangeLink> getSelectedPresets (const juce::SparseSet<int>& rows) const;
    bool loadPresetIfEnabled (const juce::String& url);

    //== User actions ===========================================================
    void selectedRowsChanged (int lastRow);
    /** Before a click is handled: a left click on the row selectUrl chose selects it anew. */
    bool clickReselects (int row, bool leftButton) const { return leftButton && row == urlSelectedRow; }
    void clickHandled() { urlSelectedRow = noUrlSelection; }
    std::vector<MenuItem> getMenuItems (int row) const;
    void menuChosen (int row, int result, const juce::SparseSet<int>& selectedRows);
    /** Sets the start-up preset; tells the user when it could not be stored. */
    void setDefaultPreset (int row);
    void deleteSelected (const juce::SparseSet<int>& rows);
    void doubleClicked (int row, bool leftButton);
    void returnKeyPressed();
    juce::String getDragSourceDescription (const juce::SparseSet<int>& rows) const;

private:
    PresetSearchRequest makeRequest (int requestMode) const;
    void restartWith (PresetSearchRequest request, const juce::String& source);
    /** Deletes the file of a user entry; false when it is there and could not be deleted. */
    bool deleteFileOf (const PresetListEntry& entry);

    const int panelMode;
    IPresetFileHandler* const handler;
    const juce::String factoryBankText;
    const juce::String hostBankText;
    const PresetLibrary& library;
    juce::StringArray& deletedFactoryPresets;
    PresetBrowserAsker& asker;
    FoundPresetsView* view = nullptr;
    FoundPresetsOwner* owner = nullptr;
    std::function<bool (const juce::File&)> fileRemover;

    PresetEntryList entries;
    bool loadOnSelect = false;
    int urlSelectedRow = noUrlSelection;
    bool synchronousFill = true;
    juce::String currentSource;

    PresetSearchThread searchThread { *this };

    JUCE_DECLARE_NON_COPYABLE (FoundPresetsModel)
};
