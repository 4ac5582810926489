// The numbered commands of the editor's menus and buttons and of the standalone window, with
// the small actions that only commands reach: the manual, the maker's web page and compare.

#include "core/PluginCore.h"
#include "core/UICommandIds.h"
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
        case UICommand::previousProgram:
        case UICommand::nextProgram:
        case UICommand::initialiseProgram:
        case UICommand::audioMidiSettings:
        case UICommand::aboutBox:
            return BrowsersFirst::cancel;
        case UICommand::startMidiLearn:
        case UICommand::stopMidiLearn:
        case UICommand::compare:
        case UICommand::loadFromPresetBrowser:
        case UICommand::saveFromPresetBrowser:
        case UICommand::editProgramChangeList:
        case UICommand::openPartsetBrowser:
        case UICommand::savePartset:
            return BrowsersFirst::accept;
        default:
            return BrowsersFirst::none;
    }
}

bool isCoreCommand (int command)
{
    return browsersFirstFor (command) != BrowsersFirst::none || command == UICommand::manual || command == UICommand::makerWebsite;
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
        case UICommand::previousProgram: selectPreviousPreset(); break;
        case UICommand::nextProgram: selectNextPreset(); break;
        case UICommand::initialiseProgram: initialiseProgram(); break;
        case UICommand::startMidiLearn: startMidiLearn(); break;
        case UICommand::stopMidiLearn: stopMidiLearn(); break;
        case UICommand::audioMidiSettings: showStandaloneSettings(); break;
        case UICommand::aboutBox: showAboutBox(); break;
        case UICommand::manual: openManual(); break;
        case UICommand::makerWebsite: openMakerWebsite(); break;
        case UICommand::compare: toggleCompare(); break;
        case UICommand::loadFromPresetBrowser:
            if (! presetBrowserWasOpen)
                openPresetBrowser (0);
            break;
        case UICommand::saveFromPresetBrowser: openPresetBrowser (1); break;
        case UICommand::editProgramChangeList: openPresetBrowser (2); break;
        case UICommand::openPartsetBrowser:
            if (! partsetBrowserWasOpen)
                openPartsetBrowser (argument);
            break;
        case UICommand::savePartset:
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
