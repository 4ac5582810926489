#pragma once
// The name check of "Rename Category": the unchanged name passes (nothing is done), otherwise
// a name not in the category list, ignoring ASCII case.

#include "editor/dialogs/GenericNameDlg.h"
#include "presets/PresetBrowserAsker.h"

class RenameGroupNameValidator final : public GenericNameDlg::Validator
{
public:
    RenameGroupNameValidator (const juce::StringArray* list, const juce::String& current, PresetBrowserAsker& a)
        : categories (list), currentName (current), asker (a)
    {
    }
    bool validate (const juce::String& name) override;

private:
    const juce::StringArray* categories;
    juce::String currentName;
    PresetBrowserAsker& asker;
};
