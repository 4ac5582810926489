// The preset browser while the core hosts it: opening takes a snapshot, closing takes the
// panel's result over or puts the snapshot back.

#include "core/PluginCore.h"

#include "editor/EditorBase.h"
#include "editor/dialogs/KUVModalDialogWindow.h"

namespace
{
// Any mode other than 0 and 1 gets the list title, which matches openPresetBrowser folding all
// other modes into 2.
const char* titleOf (int mode)
{
    switch (mode)
    {
        case 0: return "Load Preset";
        case 1: return "Save Preset";
        default: return "Edit MIDI Program Change List";
    }
}
} // namespace

bool PluginCore::openPresetBrowser (int mode)
{
    // One preset browser at a time: one still open is accepted first.
    if (presetBrowser != nullptr)
        closePresetBrowser (true, true);

    // Taken only after an earlier browser has been closed, because finishPresetBrowser still works
    // with the old snapshot and mode. The undo snapshot saved next is its partner: a cancelled
    // load puts both back.
    browserSnapshot = BrowserSnapshot::take (presetStore);
    undoHistory.saveSnapshot();
    presetBrowserMode = (mode == 0 || mode == 1) ? mode : 2;
    // Saving is modal whatever the preference says; the other modes follow the preference.
    const bool modal = presetBrowserMode == 1 || preferences.modalPresetBrowser;

    auto* editor = getActiveEditor();
    if (editor == nullptr)
        return true;
    auto* imageAccess = dynamic_cast<IImageManagerAccessor*> (editor);
    const auto links = presetStore.getProgramChangeLinks();

    PresetManagerComponent::Arguments a;
    a.mode = presetBrowserMode;
    a.modal = modal;
    // A modal panel has a fixed size, while an embedded one follows the editor and leaves 50
    // pixels of its height free: an editor 700 high gives a panel 650 high.
    a.width = modal ? 715 : editor->getWidth();
    a.height = modal ? 500 : editor->getHeight() - 50;
    a.programXml = browserSnapshot.programXml;
    a.handler = this;
    a.library = &library;
    a.currentFolder = preferences.currentFolder;
    a.presetPath = browserSnapshot.path;
    a.hostBankXml = presetStore.getHostBankXml();
    a.factoryBankXml = factoryBankXml;
    a.programChangeLinks = links.data();
    a.images = imageAccess != nullptr ? imageAccess->getImageManager() : nullptr;
    a.deletedFactoryPresets = &preferences.deletedFactoryPresets;
    a.categories = &preferences.presetCategories;

    if (! modal)
    {
        if (auto* base = dynamic_cast<EditorBase*> (editor))
            base->setMainPanelVisible (false);
        // The member owns an embedded panel until closePresetBrowser takes it out, so this
        // function returns while the panel is still in use and the results are collected later.
        presetBrowser = std::make_unique<PresetManagerComponent> (a);
        presetBrowser->setVisible (true);
        editor->addChildComponent (*presetBrowser);
        presetBrowser->toFront (false);
        presetBrowser->setTopLeftPosition (0, 28);
        return true;
    }

    // A modal panel lives on the stack: the dialog has ended before its results are read, and a
    // result of zero or less counts as cancelled.
    PresetManagerComponent panel (a);
    const int result = runModalDialog (titleOf (presetBrowserMode), &panel);
    finishPresetBrowser (panel, result > 0);
    return true;
}

// The common end of modal and embedded browsing. It reads its results out of the panel, so the
// panel must still exist here, hidden or not.
void PluginCore::finishPresetBrowser (PresetManagerComponent& panel, bool accepted)
{
    const int mode = presetBrowserMode;
    const auto savedPath = panel.getSaveFileName();
    if (accepted)
    {
        preferences.currentFolder = panel.getSelectedFolder();
        if (mode == 1 && savedPath.isNotEmpty())
            browserSnapshot.path = savedPath;
    }
    browserSnapshot.programXml = panel.getProgramXml();

    if (mode == 1 && accepted)
    {
        const auto editedAuthor = panel.getEditedAuthor();
        if (editedAuthor.isNotEmpty())
            preferences.author = editedAuthor;
    }
    if (mode == 0 && accepted)
        presetStore.setFolderList (panel.getFoundPresets());
    if (mode != 2 && accepted)
    {
        const juce::ScopedLock sl (presetStore.getLock());
        presetStore.clearCompareProgramXml();
    }

    if (mode == 0 && ! accepted)
    {
        // Put back the program of the moment the browser opened: the panel loaded others.
        suspend (true);
        // Suspension encloses the whole change, and the inner block gives the store lock back
        // before the undo history, the rebuild event and the host are dealt with.
        notifyStateReloaded();
        {
            const juce::ScopedLock sl (presetStore.getLock());
            browserSnapshot.restoreInto (presetStore);
        }
        undoHistory.restoreSnapshot();
        sendRebuildEvent();
        suspend (false);
        tellHostOfChanges();
    }
    else if (mode == 1 && accepted && savedPath.isNotEmpty())
    {
        // The saved program becomes the current one under its new path.
        suspend (true);
        notifyStateReloaded();
        {
            const juce::ScopedLock sl (presetStore.getLock());
            // The stored values and the compare text are replaced, but the last argument leaves
            // the program change slots as they are.
            presetStore.applyProgramXml (panel.getProgramXml(), savedPath, true, true, false);
        }
        suspend (false);
        tellHostOfChanges();
    }
    else if (mode == 2 && accepted)
    {
        presetStore.setProgramChangeLinks (panel.getProgramChangeLinks());
        if (presetStore.hasLinkedSlots())
            presetLoader.ensureStarted();
        tellHostOfChanges();
    }

    if (mode == 0 && accepted)
    {
        const juce::ScopedLock sl (presetStore.getLock());
        // Turns the list text left in the store into slot links, or empties the slots when there
        // is no such text.
        presetStore.readProgramChangeListXml();
    }
}

void PluginCore::closePresetBrowser (bool accepted, bool showMainPanel)
{
    if (presetBrowser == nullptr)
        return;
    // Any thread may close the browser; one that is asked to stop gives up waiting.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
    // The member is tested again because another thread may have closed the browser while this one
    // waited for the lock.
    if (! mml.lockWasGained() || presetBrowser == nullptr)
        return;
    // Taken out of the member first: the panel's own button may be what closes it.
    std::unique_ptr<PresetManagerComponent> panel (std::move (presetBrowser));
    panel->setVisible (false);
    finishPresetBrowser (*panel, accepted);
    // Destroyed only after its results were read, and before the main panel is shown again.
    panel = nullptr;
    if (showMainPanel)
        if (auto* base = dynamic_cast<EditorBase*> (getActiveEditor()))
            base->setMainPanelVisible (true);
}
