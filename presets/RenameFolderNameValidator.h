#pragma once
// The name check of "Rename Folder": the unchanged name passes (nothing is done), otherwise a
// single path component not yet taken beside the folder.

#include "editor/dialogs/GenericNameDlg.h"
#include "presets/PresetBrowserAsker.h"

class RenameFolderNameValidator final : public GenericNameDlg::Validator
{
public:
    /** parent: the folder holding the one renamed; current: its name now. */
    RenameFolderNameValidator (const juce::File& parent, const juce::String& current, PresetBrowserAsker& a)
        : parentPath (parent), currentName (current), asker (a)
    {
    }
    bool validate (const juce::String& name) override;

private:
    juce::File parentPath;
    juce::String currentName;
    PresetBrowserAsker& asker;
};
