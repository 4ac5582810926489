#pragma once
// The name check of "New Folder": a single path component not yet taken in the parent folder.

#include "editor/dialogs/GenericNameDlg.h"
#include "presets/PresetBrowserAsker.h"

class NewFolderNameValidator final : public GenericNameDlg::Validator
{
public:
    /** parentPath: the folder that receives the new folder. */
    NewFolderNameValidator (const juce::File& parent, PresetBrowserAsker& a) : parentPath (parent), asker (a) {}
    bool validate (const juce::String& name) override;

    /** The common part of both folder checks: a message for a name the folder cannot take,
        empty when it can. */
    static juce::String problemWith (const juce::File& parentPath, const juce::String& name, const char* noNameMessage);

private:
    juce::File parentPath;
    PresetBrowserAsker& asker;
};
