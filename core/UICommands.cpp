// The numbered commands of the editor's menus and buttons and of the standalone window, with
// the small actions that only commands reach: the manual, the maker's web page and compare.

#include "core/PluginCore.h"
#include "core/platform/PlatformFiles.h"
#include "core/platform/SystemOpener.h"
#include "editor/EditorBase.h"
#include "editor/dialogs/AboutDialogComponent.h"
#include "editor/toolkit/UIEventQueue.h"
#include "standalone/StandaloneFilterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace
{
/** What a command does to the open browsers before its action. */
enum class BrowsersFirst
{
    none,
    cancel,
    accept
};

BrowsersFirst browsersFirstFor (int command)
{
    switch (command)
    {
        case 100004: // previous program
        case 100005: // next program
        case 100006: // initialise the program
        case 100011: // audio and MIDI settings
        case 100019: // About box
            return BrowsersFirst::cancel;
        case 100009: // start MIDI learn
        case 100010: // stop MIDI learn
        case 100025: // compare
        case 100026: // load from the preset browser
        case 100027: // save from the preset browser
        case 100028: // edit the program-change list
        case 100030: // open the partset browser
        case 100031: // save a partset
            return BrowsersFirst::accept;
        default:
            return BrowsersFirst::none;
    }
}

bool isCoreCommand (int command)
{
    return browsersFirstFor (command) != BrowsersFirst::none || command == 100021 || command == 100024;
}

/** Asks the open editor to redraw its frame (the MIDI learn state changed). */
void postLearnRefresh (juce::AudioProcessorEditor* editor)
{
    UIEventQueue::postToEditor (editor, UIEvent::refresh (EditorBase::rootContainer));
}
} // namespace

bool PluginCore::handleUICommand (int command, int argument)
{
    // Serialised with the message thread, the editor's timers and the browsers. On the message
    // thread, or with the lock already held, it is taken at once; another thread waits for the
    // message thread to let it in. A juce::Thread gives up as soon as it is asked to stop (the
    // core or the shell is shutting it down while the message thread waits for it).
    std::optional<juce::MessageManagerLock> lock;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        lock.emplace (juce::Thread::getCurrentThread());
        if (! lock->lockWasGained())
            return false;
    }
    return runUICommand (command, argument);
}

bool PluginCore::runUICommand (int command, int argument)
{
    if (! isCoreCommand (command))
    {
        if (processor.handleUICommand (command, argument))
            return true;
        // The editor's own commands (its options and MIDI menus) and whatever else it answers.
        if (auto* editor = dynamic_cast<EditorBase*> (getActiveEditor()))
            return editor->handleUICommand (command, argument);
        return false;
    }

    // The toggles look at their browser before the accept closes it.
    const bool presetBrowserWasOpen = getPresetBrowser() != nullptr;
    const bool partsetBrowserWasOpen = getPartsetBrowser() != nullptr;
    switch (browsersFirstFor (command))
    {
        case BrowsersFirst::cancel: closeBrowsers (0, false); break;
        case BrowsersFirst::accept: closeBrowsers (0, true); break;
        case BrowsersFirst::none: break;
    }

    switch (command)
    {
        case 100004: selectPreviousPreset(); break;
        case 100005: selectNextPreset(); break;
        case 100006: initialiseProgram(); break;
        case 100009: startMidiLearn(); break;
        case 100010: stopMidiLearn(); break;
        case 100011: showStandaloneSettings(); break;
        case 100019: showAboutBox(); break;
        case 100021: openManual(); break;
        case 100024: openMakerWebsite(); break;
        case 100025: toggleCompare(); break;
        case 100026:
            if (! presetBrowserWasOpen)
                openPresetBrowser (0);
            break;
        case 100027: openPresetBrowser (1); break;
        case 100028: openPresetBrowser (2); break;
        case 100030:
            if (! partsetBrowserWasOpen)
                openPartsetBrowser (argument);
            break;
        case 100031:
            savePartset (argument);
            break;
        default: break;
    }
    return true;
}

void PluginCore::showStandaloneSettings()
{
    if (auto* window = dynamic_cast<StandaloneFilterWindow*> (standaloneWindow.load()))
        window->showAudioSettingsDialog();
}

bool PluginCore::startMidiLearn()
{
    setMidiLearnActive (true);
    postLearnRefresh (getActiveEditor());
    return true;
}

bool PluginCore::stopMidiLearn()
{
    setMidiLearnActive (false);
    postLearnRefresh (getActiveEditor());
    return true;
}

//==============================================================================
juce::StringArray PluginCore::getManualLocations()
{
    return { "/Library/Documentation/Vesker/Tarvo2 Manual.pdf", "/Library/Documentation/Tarvo2 Manual.pdf" };
}

juce::File PluginCore::findManual (const juce::StringArray& locations)
{
    // On Windows "/Library/..." lies on the current drive.
    for (const auto& path : locations)
        if (const auto file = PlatformFiles::fileFromRoot (path); file != juce::File() && file.existsAsFile())
            return file;
    return {};
}

bool PluginCore::openManual()
{
    const auto manual = findManual (getManualLocations());
    if (manual != juce::File())
        SystemOpener::open (manual.getFullPathName());
    return true;
}

bool PluginCore::openMakerWebsite()
{
    SystemOpener::open (kMakerWebsite);
    return true;
}

bool PluginCore::toggleCompare()
{
    presetStore.toggleCompare();
    undoHistory.swapMarkedPosition(); // undo follows the program compare put in place
    return true;
}
