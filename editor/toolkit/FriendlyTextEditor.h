#pragma once
// A text field that raises the text-entry flag while it has the keyboard focus, so a host's
// space bar reaches it while the user types.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Compatibility
{
class _FriendlyTextEditor : public juce::TextEditor
{
public:
    _FriendlyTextEditor();

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (_FriendlyTextEditor)
};
} // namespace Compatibility

/** A new text field (the caller owns it): a plain one when plain is true, else a friendly one. */
juce::TextEditor* makeTextEditor (bool plain);
