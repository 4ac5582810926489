/*
 * Draws simple frame widgets (panels, picture buttons, text labels and a program name field) and
 * turns mouse actions into UI commands. Setters store their value and ask for a repaint; paint()
 * then looks up pictures by id through the widget's context, so a missing picture is dealt with
 * while drawing. Commands go to the context's handler: a button sends its own widget id, the name
 * field sends fixed ids. The name field is also polled, because its comparing mark can change
 * without a setter being called.
 */
#include "editor/EditorFrameWidgets.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"

namespace EditorFrameWidgets
{
namespace
{
/** The picture of that id when the editor has one. */
juce::Image imageOf (const Widget& w, int imageId)
{
    // Id 0 means no picture. For 0, an unknown id or a context without images the result is an
    // invalid image, which callers must test for before drawing.
    auto* images = w.getContext().images;
    return images != nullptr && imageId != 0 && images->hasImage (imageId) ? images->getImage (imageId)
                                                                           : juce::Image();
}
} // namespace

//==============================================================================
Panel::Panel() { setInterceptsMouseClicks (false, true); }

void Panel::setImage (int id)
{
    // Setting a picture also selects draw mode 1 and so replaces a mode set earlier; to keep
    // another mode, call setDrawMode afterwards.
    imageId = id;
    drawMode = 1;
    repaint();
}

void Panel::setDrawMode (int mode)
{
    drawMode = mode;
    repaint();
}

void Panel::paint (juce::Graphics& g)
{
    // Modes without a case here, 0 and 2 among them, draw nothing, so whatever lies behind the
    // panel shows through.
    switch (drawMode)
    {
        case 1:
        {
            // A missing picture leaves the panel empty, unlike CommandButton, which fills itself
            // with a colour.
            const auto image = imageOf (*this, imageId);
            if (image.isValid())
                g.drawImageAt (image, 0, 0);
            break;
        }
        case 3:
        {
            // The field is inset by one pixel: in a panel of 100 by 28 the fill and its border
            // cover 98 by 26, and the rim stays undrawn.
            const auto area = getLocalBounds().reduced (1);
            g.setColour (juce::Colour (0xff484848));
            g.fillRect (area);
            g.setColour (juce::Colour (0xff6a6a6a));
            g.drawRect (area, 1);
            break;
        }
        case 4: g.fillAll (juce::Colour (0xff202020)); break;
        case 5: g.fillAll (juce::Colour (0xffe0e0e0)); break;
        default: break;
    }
}

//==============================================================================
CommandButton::CommandButton() { setBufferedToImage (true); }

void CommandButton::setImages (int normal, int pressedId, int hoverId)
{
    normalImage = normal;
    pressedImage = pressedId;
    hoverImage = hoverId;
    imagesSet = true;
    repaint();
}

void CommandButton::paint (juce::Graphics& g)
{
    // Until setImages is called nothing is drawn, so the cyan fill below appears only for a
    // picture that was set but cannot be found.
    if (! imagesSet)
        return;
    // The later test wins: pressed goes before hover, and hover before normal. An id of 0 leaves
    // the earlier choice standing, so with pictures 10, 11 and 0 hovering still shows 10 and
    // pressing shows 11.
    int id = normalImage;
    if (hover && hoverImage != 0)
        id = hoverImage;
    if (pressed && pressedImage != 0)
        id = pressedImage;
    const auto image = imageOf (*this, id);
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
    else
        g.fillAll (juce::Colour (0xff00ffff));
}

void CommandButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void CommandButton::mouseExit (const juce::MouseEvent&)
{
    // Leaving clears both states, so the normal picture comes back.
    hover = pressed = false;
    repaint();
}

void CommandButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void CommandButton::mouseUp (const juce::MouseEvent&)
{
    // Reset before the handler is called, since the widget may be gone afterwards. A release
    // outside the button only ends the pressed look, because isMouseOver() is then false and no
    // command is sent.
    pressed = false;
    repaint();
    // The handler may open a modal menu or close the editor: nothing of this widget is used after.
    if (auto* handler = getContext().commandHandler; handler != nullptr && isMouseOver())
        handler->handleUICommand (getWidgetId(), 0);
}

//==============================================================================
Label::Label() { setInterceptsMouseClicks (false, false); }

void Label::setText (const juce::String& newText)
{
    // Setting the same text again costs no repaint.
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void Label::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1d1d1d));
    g.setFont (juce::Font (getKuvDefaultFontHeight(), juce::Font::bold));
    // The last argument lets JUCE shorten a text that does not fit and end it with an ellipsis.
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

//==============================================================================
ProgramName::ProgramName()
{
    // The same number as EditorBase::programName, written out here; the two must stay equal for
    // the editor to find this widget by its id.
    setWidgetId (100003);
    setFixedSize (160, 20);
    // Asks for the poll() calls that notice a change of the comparing state.
    setWantsPoll (true);
}

void ProgramName::setName (const juce::String& newName)
{
    if (newName == name)
        return;
    name = newName;
    repaint();
}

// While the preset query reports comparing, a star is added: "Lead" reads "Lead*". The stored name
// stays unchanged, and without a preset query it is shown as it is.
juce::String ProgramName::getDisplayText()
{
    auto* presets = getContext().presetQuery;
    return presets != nullptr && presets->isComparing() ? name + "*" : name;
}

void ProgramName::poll()
{
    // Compares with the text last painted, so a change is noticed whether the name or the
    // comparing state caused it. Until paint() has run, each poll asks for a repaint again.
    if (getDisplayText() != drawnText)
        repaint();
}

void ProgramName::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (hover ? 0xfff2f2f2 : 0xffffffff));
    g.fillRoundedRectangle (getLocalBounds().reduced (1).toFloat(), 2.0f);
    const auto arrow = imageOf (*this, 10019);
    if (arrow.isValid())
        g.drawImageAt (arrow, getWidth() - 12, 6);
    // Recorded only here, so poll() compares with what was really drawn.
    drawnText = getDisplayText();
    g.setColour (juce::Colour (0xff161616));
    g.setFont (juce::Font (getKuvDefaultFontHeight()));
    g.drawText (drawnText, juce::Rectangle<int> (4, 1, getWidth() - 12, getHeight() - 2),
                juce::Justification::centredLeft, true);
}

void ProgramName::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ProgramName::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ProgramName::mouseUp (const juce::MouseEvent&) { send (100026); }

void ProgramName::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // With Shift held the horizontal movement is read; macOS, for one, reports a wheel turned with
    // Shift that way.
    const float increment = e.mods.isShiftDown() ? wheel.deltaX : wheel.deltaY;
    // Only the sign counts, not the distance: -0.1 and -0.8 both send 100005 once.
    send (increment < 0.0f ? 100005 : 100004);
}

// Without a handler the action is dropped. The mouse methods do nothing after this call, so the
// widget is not used again once the handler returns.
void ProgramName::send (int command)
{
    if (auto* handler = getContext().commandHandler)
        handler->handleUICommand (command, 0);
}
} // namespace EditorFrameWidgets
