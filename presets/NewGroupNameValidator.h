#pragma once
// The name check of "New Category": a name not in the category list, ignoring ASCII case.

#include "editor/dialogs/GenericNameDlg.h"
#include "presets/PresetBrowserAsker.h"

class NewGroupNameValidator final : public GenericNameDlg::Validator
{
public:
    NewGroupNameValidator (const juce::StringArray* list, PresetBrowserAsker& a) : categories (list), asker (a) {}
    bool validate (const juce::String& name) override;

    /** The common part of both category checks: a message for a name the list cannot take,
        empty when it can. */
    static juce::String problemWith (const juce::StringArray* categories, const juce::String& name,
                                     const char* noNameMessage);

private:
    const juce::StringArray* categories;
    PresetBrowserAsker& asker;
};
