// Saving the current settings of one partset kind under a name the user types.

#include "core/PluginCore.h"

#include "core/PartsetNameValidator.h"
#include "editor/toolkit/IImageManagerAccessor.h"
#include "presets/AlertAsker.h"
#include "presets/NameDialogAsker.h"
#include "presets/PartsetMessages.h"

void PluginCore::savePartset (int partsetKind)
{
    // The name dialog is modal: it runs on the message thread over an open editor only.
    auto* editor = getActiveEditor();
    if (editor == nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    auto* accessor = dynamic_cast<IImageManagerAccessor*> (editor);
    NameDialogAsker names (accessor != nullptr ? accessor->getImageManager() : nullptr);
    savePartset (partsetKind, names, AlertAsker::getDefault());
}

bool PluginCore::savePartset (int partsetKind, TreeNameAsker& names, PresetBrowserAsker& asker)
{
    if (! setupComplete)
        return false;
    juce::String kindName;
    try
    {
        kindName = partsetRegistry.findById (partsetKind).getName();
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
    const auto folder = library.getPartsetsFolder();
    PartsetNameValidator validator (folder.isEmpty() ? juce::File() : juce::File (folder).getChildFile (kindName),
                                    asker);
    juce::String name;
    if (! names.askName (PartsetMessages::kSaveTitle, {}, validator, name))
        return false;
    juce::String problem;
    if (folder.isEmpty() || ! writePartsetFile (partsetKind, name, &problem))
    {
        // Why, where the file was tried; the general message where there was no file to try.
        asker.report (problem.isNotEmpty() ? problem : juce::String (PartsetMessages::kSaveFailed));
        return false;
    }
    return true;
}
