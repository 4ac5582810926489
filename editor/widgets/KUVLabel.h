#pragma once
// A line of dark bold text, left-aligned and vertically centred, shortened with an ellipsis.

#include "editor/toolkit/Widget.h"

class KUVLabel : public Widget
{
public:
    static constexpr juce::uint32 kTextColour = 0xff1d1d1d;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
};
