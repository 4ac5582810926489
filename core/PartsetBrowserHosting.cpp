// The partset browser while the core hosts it: opening takes a snapshot and marks the undo
// history, cancelling drops the steps the browse added and puts the program back.

#include "core/PluginCore.h"

#include "editor/toolkit/IImageManagerAccessor.h"

bool PluginCore::openPartsetBrowser (int partsetKind)
{
    // One partset browser at a time: one still open is given up first.
    closePartsetBrowser (false);

    browserSnapshot = BrowserSnapshot::take (presetStore);
    undoHistory.setMark();

    auto* editor = getActiveEditor();
    if (editor == nullptr)
        return false;
    try
    {
        auto& definition = partsetRegistry.findById (partsetKind);
        auto* accessor = dynamic_cast<IImageManagerAccessor*> (editor);
        partsetBrowser = std::make_unique<PartsetBrowserComponent> (
            definition, partsetKind, this, library.libraryRoot, accessor != nullptr ? accessor->getImageManager() : nullptr,
            partsetRegistry.deletedFactoryPartsetsOf (partsetKind));
    }
    catch (const std::runtime_error&)
    {
        return false; // an unknown kind opens nothing
    }
    const auto& definition = partsetRegistry.findById (partsetKind);
    partsetBrowser->setSize (PartsetBrowserComponent::kWidth, PartsetBrowserComponent::kHeight);
    editor->addAndMakeVisible (partsetBrowser.get());
    partsetBrowser->setTopLeftPosition (definition.getBrowserX(), definition.getBrowserY());
    return true;
}

void PluginCore::restorePartsetSnapshot()
{
    undoHistory.truncateToMark();
    const juce::ScopedLock sl (presetStore.getLock());
    browserSnapshot.restoreInto (presetStore);
}

void PluginCore::closePartsetBrowser (bool accepted)
{
    if (partsetBrowser == nullptr)
        return;
    // From another thread: waits for the message thread, and gives up when this thread is a
    // juce::Thread asked to stop.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
    if (! mml.lockWasGained() || partsetBrowser == nullptr)
        return;
    partsetBrowser->setVisible (false);
    // Kinds of one name (the five voices) share their hidden factory partsets.
    partsetRegistry.shareDeletedFactoryPartsets (partsetBrowser->getPartsetId());
    if (! accepted)
        restorePartsetSnapshot();
    if (auto* parent = partsetBrowser->getParentComponent())
        parent->removeChildComponent (partsetBrowser.get());
    partsetBrowser.reset();
}
