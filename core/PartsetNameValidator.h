#pragma once
// The name check of "Save Partset": a name that is one file name in the kind's folder; a
// partset the save would refuse (read-only) is reported before anything is asked; an existing
// partset of that name is replaced only when the user says so.

#include "editor/dialogs/GenericNameDlg.h"
#include "presets/PresetBrowserAsker.h"

class PartsetNameValidator final : public GenericNameDlg::Validator
{
public:
    PartsetNameValidator (const juce::File& kindFolder, PresetBrowserAsker& a) : folder (kindFolder), asker (a) {}

    /** Refuses an empty name and one that is not a single path component (with an alert);
        refuses a partset the save would refuse (read-only), saying why; asks before an
        existing partset is replaced. */
    bool validate (const juce::String& name) override;

    /** The file a name saves to. */
    juce::File fileFor (const juce::String& name) const { return folder.getChildFile (name + ".xml"); }

    /** The folder the new partset goes into. */
    juce::File folder;

private:
    PresetBrowserAsker& asker;
};
