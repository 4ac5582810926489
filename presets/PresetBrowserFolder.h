#pragma once
// The folder the preset browser opens on, from the folder it showed last and the current
// preset's path.

#include <juce_core/juce_core.h>

namespace PresetBrowserFolder
{
/** The alias of the node to select when the browser opens in the mode (0 load, 1 save,
    2 edit the program-change list) with the remembered folder and the current preset path.
    Saving never opens on the factory bank or a category; banks and program files reopen as
    the user folder of the same path; anything unknown opens on the factory bank. */
juce::String initialFolder (int mode, const juce::String& folder, const juce::String& presetPath);

/** The path components of the node to select (the first is the alias token). */
juce::StringArray initialComponents (int mode, const juce::String& folder, const juce::String& presetPath);
} // namespace PresetBrowserFolder
