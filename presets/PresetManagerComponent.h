#pragma once
// The preset browser: loads, saves and organises programs and edits the program-change list,
// docked in the editor or in a modal dialog.

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManagerComponent : public juce::Component
{
public:
    PresetManagerComponent() = default;
};
