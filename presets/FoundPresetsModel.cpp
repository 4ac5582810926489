/*
 * Holds the rows of found presets and carries out what the user does with them. A threaded search
 * or folder listing stops the previous one, empties the rows and starts with its own copy of the
 * core's lists; the "Now" methods do their work on the calling thread instead. Batches are added
 * by appendResults() and announced to the view by publishResults(). Selections, double clicks and
 * keys then act according to panelMode, through a handler and an owner. View, handler and owner
 * may each be null, and the steps that need them are then skipped.
 */
#include "presets/FoundPresetsModel.h"

#include "presets/LibraryPaths.h"
#include "presets/PresetLibraryScan.h"
#include "presets/SearchWords.h"

#include <algorithm>

FoundPresetsModel::FoundPresetsModel (int mode, IPresetFileHandler* h, const juce::String& factoryText,
                                      const juce::String& hostText, const PresetLibrary& lib,
                                      juce::StringArray& deletedFactory, PresetBrowserAsker& a)
    : panelMode (mode), handler (h), factoryBankText (factoryText), hostBankText (hostText), library (lib),
      deletedFactoryPresets (deletedFactory), asker (a)
{
}

FoundPresetsModel::~FoundPresetsModel() { searchThread.stop(); }

//==============================================================================
PresetSearchRequest FoundPresetsModel::makeRequest (int requestMode) const
{
    // Copies taken here, on the message thread: the thread never reads the core's lists.
    PresetSearchRequest r;
    r.mode = requestMode;
    r.library = library;
    r.factoryBankText = factoryBankText;
    r.hostBankText = hostBankText;
    r.hiddenFactoryPresets = deletedFactoryPresets;
    return r;
}

void FoundPresetsModel::restartWith (PresetSearchRequest request, const juce::String& source)
{
    // The old search has to end before the rows are cleared, or a late batch of its results could
    // land among those of the new one.
    searchThread.stop();
    clearResults();
    currentSource = source;
    searchThread.start (std::move (request));
}

void FoundPresetsModel::startSearch (const juce::String& text)
{
    auto r = makeRequest (PresetSearchRequest::search);
    r.words = parseSearchWords (text);
    restartWith (std::move (r), text);
}

void FoundPresetsModel::showFolder (const juce::String& folderAlias)
{
    auto r = makeRequest (PresetSearchRequest::folder);
    r.folderAlias = folderAlias;
    restartWith (std::move (r), folderAlias);
}

void FoundPresetsModel::searchNow (const juce::String& text)
{
    searchThread.stop();
    auto r = makeRequest (PresetSearchRequest::search);
    r.words = parseSearchWords (text);
    PresetSearchThread::runNow (r, *this);
}

// Adds to the rows already present and leaves currentSource alone, as do the two bank listings
// below. Calling them in turn builds one combined list; clearResults() is needed first for a fresh
// one.
void FoundPresetsModel::listFolderNow (const juce::String& folderAlias)
{
    searchThread.stop();
    PresetEntryList found;
    PresetLibraryScan::scanPresetFolder (library, {}, folderAlias, false, found, nullptr);
    appendResults (found);
    publishResults();
}

void FoundPresetsModel::listFactoryBankNow()
{
    searchThread.stop();
    PresetEntryList found;
    PresetLibraryScan::scanFactoryBank ({}, found, factoryBankText, deletedFactoryPresets);
    appendResults (found);
    publishResults();
}

void FoundPresetsModel::listHostBankNow()
{
    searchThread.stop();
    PresetEntryList found;
    PresetLibraryScan::scanHostBank ({}, found, hostBankText);
    appendResults (found);
    publishResults();
}

void FoundPresetsModel::clearResults()
{
    // Emptied before the view is told, so that the view reads a row count of 0 when it refreshes.
    entries.clear();
    if (view != nullptr)
    {
        view->rowsChanged();
        view->clearSelection();
    }
}

// Does not notify the view, so several batches can be added before one publishResults() shows
// them.
void FoundPresetsModel::appendResults (const PresetEntryList& batch)
{
    entries.insert (entries.end(), batch.begin(), batch.end());
}

void FoundPresetsModel::publishResults()
{
    if (view != nullptr)
        view->rowsChanged();
    // The row remembered by selectUrl() is dropped here, so selectUrl() has to be called after
    // publishing, not before.
    urlSelectedRow = noUrlSelection;
}

//==============================================================================
juce::String FoundPresetsModel::getRowText (int row) const
{
    if (! isEntry (row))
        return {};
    const auto& e = getEntry (row);
    // Only programs inside a bank get a suffix: "Lead" from a user fxb bank reads "Lead (fxb)",
    // and a bank that is neither fxb nor user XML gives "Lead (bank)".
    if (! e.inBank)
        return e.name;
    if (isUserFxbAlias (e.url))
        return e.name + " (fxb)";
    if (isUserXmlBankAlias (e.url))
        return e.name + " (xml bank)";
    return e.name + " (bank)";
}

juce::StringArray FoundPresetsModel::getUrls() const { return PresetLibraryScan::urlsOf (entries); }

// Selects the first row with exactly this url. Without a match, both the selection and the
// remembered row stay as they were.
void FoundPresetsModel::selectUrl (const juce::String& url)
{
    for (int row = 0; row < getNumRows(); ++row)
    {
        if (getEntry (row).url == url)
        {
            if (view != nullptr)
                view->selectOnly (row);
            // Set after selectOnly(), whose selection callback has already run by then, so the
            // mark applies to later clicks.
            urlSelectedRow = row;
            return;
        }
    }
}

void FoundPresetsModel::removeEntryByUrl (const juce::String& url)
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&] (const PresetListEntry& e) { return e.url == url; });
    if (it == entries.end())
        return;
    entries.erase (it);
    if (view != nullptr)
        view->rowsChanged();
}

std::vector<ProgramChangeLink> FoundPresetsModel::getSelectedPresets (const juce::SparseSet<int>& rows) const
{
    std::vector<ProgramChangeLink> links;
    for (int i = 0; i < rows.size(); ++i)
    {
        const int row = rows[i];
        // A SparseSet yields its rows in ascending order; the first one that is no entry ends the
        // result, and the links before it are kept.
        if (! isEntry (row))
            break;
        links.push_back ({ getEntry (row).name, getEntry (row).url });
    }
    return links;
}

// True only when loading on selection is on, a handler exists and that handler reports success.
bool FoundPresetsModel::loadPresetIfEnabled (const juce::String& url)
{
    return loadOnSelect && handler != nullptr && handler->loadPreset (url, false);
}

//==============================================================================
void FoundPresetsModel::selectedRowsChanged (int lastRow)
{
    // In save mode a selection neither shows information nor loads; the name is taken on a double
    // click instead.
    if (! isEntry (lastRow) || (panelMode != loadMode && panelMode != editListMode))
        return;
    const auto entry = getEntry (lastRow); // the owner may change the rows
    if (owner != nullptr)
        owner->showEntryInfo (entry);
    if (panelMode == loadMode)
        loadPresetIfEnabled (entry.url);
}

std::vector<FoundPresetsModel::MenuItem> FoundPresetsModel::getMenuItems (int row) const
{
    std::vector<MenuItem> items;
    if (! isEntry (row))
        return items;
    items.push_back ({ "Set as Default", setAsDefault });
    // Programs inside a bank have no file of their own, so they get no "Delete" item.
    if (! getEntry (row).inBank)
        items.push_back ({ "Delete", remove });
    return items;
}

// The default is set from the row that was clicked, whereas deletion covers the whole selection,
// which may hold other rows.
void FoundPresetsModel::menuChosen (int row, int result, const juce::SparseSet<int>& selectedRows)
{
    if (result == setAsDefault)
        setDefaultPreset (row);
    else if (result == remove)
        deleteSelected (selectedRows);
}

void FoundPresetsModel::setDefaultPreset (int row)
{
    if (! isEntry (row) || handler == nullptr)
        return;
    if (! handler->setDefaultPreset (getEntry (row).url))
        asker.report (kDefaultNotSaved);
}

// Returns true when the file is gone afterwards, including when it was missing from the start, so
// that the caller can drop the row. False means the user has been told and the row should stay.
bool FoundPresetsModel::deleteFileOf (const PresetListEntry& entry)
{
    auto alias = entry.url;
    // A trailing "/0" is not part of the file's path: "a/b/0" is resolved as "a/b".
    if (alias.endsWith ("/0"))
        alias = alias.upToLastOccurrenceOf ("/0", false, false);
    // Never makes folders: with no library folder there is nothing of ours to delete.
    const auto file = LibraryPaths::resolveEntry (library, alias, LibraryPaths::Folders::mustExist);
    if (file == juce::File() || ! file.existsAsFile())
        return true; // already gone
    const bool removed = fileRemover ? fileRemover (file) : file.deleteFile();
    // The disk has the last word: a remover that reports success while the file is still there
    // counts as a failure.
    if (removed && ! file.existsAsFile())
        return true;
    asker.report ("File '" + file.getFileName() + "' could not be deleted.");
    return false;
}

// Works in two passes after one question for the whole selection. The first deletes files or hides
// factory presets and notes which rows succeeded; the second erases those rows. Erasing during the
// first pass would shift the row numbers still to be visited.
void FoundPresetsModel::deleteSelected (const juce::SparseSet<int>& rows)
{
    if (rows.isEmpty())
        return;
    if (! asker.confirm (rows.size() == 1 ? kConfirmOne : kConfirmSeveral))
        return;

    std::vector<int> sorted;
    for (int i = 0; i < rows.size(); ++i)
        sorted.push_back (rows[i]);
    std::sort (sorted.begin(), sorted.end());

    std::vector<int> toRemove;
    for (const int row : sorted)
    {
        if (! isEntry (row) || getEntry (row).inBank)
            continue; // programs inside banks stay, without a word
        // A copy: while a report is shown the search thread may append rows.
        const auto e = getEntry (row);
        if (e.kind != factoryProgram && e.kind != userProgramFile && e.kind != userVstProgramFile)
        {
            asker.report (kPartOfBank);
            continue;
        }
        if (isFactoryPresetAlias (e.url))
        {
            // Factory presets are hidden, never deleted.
            bool listed = false;
            // Compared ignoring case so that a preset already hidden is not listed twice. The list
            // belongs to the core and is shared by reference; the next request copies it and so
            // leaves the preset out.
            for (int i = deletedFactoryPresets.size(); --i >= 0 && ! listed;)
                listed = deletedFactoryPresets[i].equalsIgnoreCase (e.url);
            if (! listed)
                deletedFactoryPresets.add (e.url);
            toRemove.push_back (row);
        }
        else if (deleteFileOf (e))
            toRemove.push_back (row);
        // a file that could not be deleted keeps its row: the list still matches the disk
    }

    // Goes from the highest row down so that the remaining numbers stay valid: with rows 2 and 5,
    // erasing 2 first would turn 5 into 4. Each row is deselected before it is erased, while its
    // number still refers to it.
    for (auto it = toRemove.rbegin(); it != toRemove.rend(); ++it)
    {
        if (view != nullptr)
            view->deselect (*it);
        entries.erase (entries.begin() + *it);
    }
    if (view != nullptr)
        view->rowsChanged();
}

void FoundPresetsModel::doubleClicked (int row, bool leftButton)
{
    if (! isEntry (row) || ! leftButton || owner == nullptr)
        return;
    if (panelMode == loadMode)
        owner->accept();
    else if (panelMode == saveMode)
    {
        // The name goes in first because saveAs() takes no argument. The browser is accepted only
        // if the save succeeds, so a failed or refused save leaves it open.
        owner->setNameText (getEntry (row).name);
        if (owner->saveAs())
            owner->accept();
    }
    else if (panelMode == editListMode)
    {
        // A copy, since the owner may change the rows while it handles the entry.
        const auto entry = getEntry (row);
        owner->addEntryToProgramChangeList (entry);
    }
}

void FoundPresetsModel::returnKeyPressed()
{
    if (owner == nullptr)
        return;
    // Return has no effect in edit list mode; there, entries are added by double click.
    if (panelMode == loadMode)
        owner->accept();
    else if (panelMode == saveMode && owner->saveAs())
        owner->accept();
}

// Builds lines of text: the folder of the first selected row, then a url and an action for each
// valid row. Two rows give "folder\nurl1\nmove\nurl2\ncopy\n". Only the first row's folder is
// given, even when the selection spans several.
juce::String FoundPresetsModel::getDragSourceDescription (const juce::SparseSet<int>& rows) const
{
    if (rows.isEmpty())
        return {};
    juce::String text = (isEntry (rows[0]) ? getEntry (rows[0]).folder : juce::String()) + "\n";
    for (int i = 0; i < rows.size(); ++i)
    {
        if (! isEntry (rows[i]))
            continue;
        const auto& e = getEntry (rows[i]);
        // Bank programs and factory presets are marked "copy" because they have no user file that
        // could be moved; the others are marked "move".
        text << e.url << "\n" << (e.inBank || e.kind == factoryProgram ? "copy" : "move") << "\n";
    }
    return text;
}
