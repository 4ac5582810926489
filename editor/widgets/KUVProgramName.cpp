/*
 * Shows the program name and turns clicks and wheel movements into UI commands. The name arrives
 * through setName, while the compare mark is worked out afresh in getDisplayText. paint stores the
 * text it drew, and poll compares that with the current text to notice a change.
 */
#include "editor/widgets/KUVProgramName.h"

#include "core/CoreInterfaces.h"
#include "core/UICommandIds.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"

KUVProgramName::KUVProgramName() : font (getKuvDefaultFontHeight(), juce::Font::plain)
{
    setWidgetId (kWidgetId);
    setFixedSize (kWidth, kHeight);
    setWantsPoll (true);
}

void KUVProgramName::setName (const juce::String& newName)
{
    // An unchanged name costs no repaint.
    if (newName == name)
        return;
    name = newName;
    repaint();
}

juce::String KUVProgramName::getDisplayText() const
{
    auto* presets = getContext().presetQuery;
    return presets != nullptr && presets->isComparing() ? name + "*" : name;
}

void KUVProgramName::poll()
{
    // Comparing can start or stop without a call to setName, so the whole text is checked here,
    // mark included.
    if (getDisplayText() != drawnText)
        repaint();
}

void KUVProgramName::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (hover ? 0xfff2f2f2 : 0xffffffff));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 2.0f);

    if (auto* images = getContext().images)
        g.drawImageAt (images->getImage (kArrowImage), getWidth() - 12, 6);

    // Has to be stored on painting, or poll would find a difference and ask for a repaint again
    // and again.
    drawnText = getDisplayText();
    g.setColour (juce::Colour (0xff161616));
    g.setFont (font);
    g.drawText (drawnText, 4, 1, getWidth() - 12, getHeight() - 2, juce::Justification::centredLeft, true);
}

void KUVProgramName::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void KUVProgramName::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void KUVProgramName::sendCommand (int command)
{
    if (auto* handler = getContext().commandHandler)
        handler->handleUICommand (command, 0);
}

void KUVProgramName::mouseUp (const juce::MouseEvent&)
{
    sendCommand (UICommand::loadFromPresetBrowser);
}

void KUVProgramName::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float increment = e.mods.isShiftDown() ? wheel.deltaX : wheel.deltaY;
    // A movement of exactly 0 counts as upward and steps to the previous program. Just the sign
    // matters, so one event sends one command.
    sendCommand (increment < 0.0f ? UICommand::nextProgram : UICommand::previousProgram);
}
