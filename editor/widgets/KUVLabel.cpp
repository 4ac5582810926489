/*
 * Stores a line of text and draws it across the widget's full size.
 */
#include "editor/widgets/KUVLabel.h"

#include "editor/toolkit/KUVLookAndFeel.h"

void KUVLabel::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void KUVLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (kTextColour));
    // Built on each paint, so it takes the default height current then.
    g.setFont (juce::Font (getKuvDefaultFontHeight(), juce::Font::bold));
    g.drawText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centredLeft, true);
}
