/*
 * Wraps JUCE's focus handling so that setTextEntryActive is called before the base class reacts to
 * gaining or losing focus, and supplies a factory choosing between this field and JUCE's own.
 */
#include "editor/toolkit/FriendlyTextEditor.h"

#include "editor/toolkit/TextEntry.h"

namespace Compatibility
{
_FriendlyTextEditor::_FriendlyTextEditor() : juce::TextEditor ({}, 0) {}

void _FriendlyTextEditor::focusGained (FocusChangeType cause)
{
    setTextEntryActive (true);
    juce::TextEditor::focusGained (cause);
}

void _FriendlyTextEditor::focusLost (FocusChangeType cause)
{
    setTextEntryActive (false);
    juce::TextEditor::focusLost (cause);
}
} // namespace Compatibility

juce::TextEditor* makeTextEditor (bool plain)
{
    if (plain)
        return new juce::TextEditor ({}, 0);
    return new Compatibility::_FriendlyTextEditor();
}
