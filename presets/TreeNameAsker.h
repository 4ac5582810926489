#pragma once
// How the library tree asks for a name: the modal name dialog in the product, a script in
// tests. The validator decides, with its own alerts, whether a typed name is taken.

#include "editor/dialogs/GenericNameDlg.h"

class TreeNameAsker
{
public:
    virtual ~TreeNameAsker() = default;
    /** Shows the name dialog under the title with the initial text; the dialog stays open
        while the validator refuses. True, with name set to the accepted (trimmed) text, when
        a name was accepted; false on Cancel. Message thread. */
    virtual bool askName (const juce::String& title, const juce::String& initialText,
                          GenericNameDlg::Validator& validator, juce::String& name) = 0;

protected:
    TreeNameAsker() = default;
};
