#pragma once
// The partset browser: factory and user partsets of one kind, docked in the editor.

#include <juce_gui_basics/juce_gui_basics.h>

class PartsetBrowserComponent : public juce::Component
{
public:
    PartsetBrowserComponent() = default;
};
