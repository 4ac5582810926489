/*
 * Forwards the name question to the modal dialog, handing it the validator and the images.
 */
#include "presets/NameDialogAsker.h"

bool NameDialogAsker::askName (const juce::String& title, const juce::String& initialText,
                               GenericNameDlg::Validator& validator, juce::String& name)
{
    return GenericNameDlg::show (name, title, initialText, &validator, images);
}
