#pragma once
// The display text of its parameter, centred in the regular bitmap font. It repaints only when
// a Refresh UI event polls it.

#include "editor/toolkit/Widget.h"

class ParamDisplayWidget : public Widget
{
public:
    void paint (juce::Graphics& g) override;
};
