/*
 * Tracks hover and press for an image button and sends a command on release. The mouse methods
 * change the two flags and ask for a repaint, and paint picks the picture from them. A release
 * over the button goes through the virtual released, where a subclass can replace the default
 * command.
 */
#include "editor/widgets/KUVCommand.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ImageManager.h"

KUVCommand::KUVCommand()
{
    // JUCE keeps the drawn picture, so a change of the flags shows only after a repaint.
    setBufferedToImage (true);
}

void KUVCommand::setImages (int normal, int pressedImageId, int hoverImageId) noexcept
{
    normalImage = normal;
    pressedImage = pressedImageId;
    hoverImage = hoverImageId;
    imagesSet = true;
}

void KUVCommand::drawImageOrMissing (juce::Graphics& g, int imageId)
{
    auto* images = getContext().images;
    if (imageId != 0 && images != nullptr && images->hasImage (imageId))
        g.drawImageAt (images->getImage (imageId), 0, 0);
    else
        g.fillAll (juce::Colour (kMissingImageColour));
}

void KUVCommand::paint (juce::Graphics& g)
{
    if (! imagesSet)
        return;

    // Pressed wins over hover and hover over normal; a pressed or hover id of 0 leaves the earlier
    // choice standing.
    int id = normalImage;
    if (hover && hoverImage != 0)
        id = hoverImage;
    if (pressed && pressedImage != 0)
        id = pressedImage;
    drawImageOrMissing (g, id);
}

void KUVCommand::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void KUVCommand::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    pressed = false;
    repaint();
}

void KUVCommand::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void KUVCommand::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
    if (isMouseOver())
        released();
}

void KUVCommand::released()
{
    sendCommand (getWidgetId(), 0);
}

void KUVCommand::sendCommand (int command, int argument)
{
    if (auto* handler = getContext().commandHandler)
        handler->handleUICommand (command, argument);
}
