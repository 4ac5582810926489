/*
 * Paints a panel's background in the way drawMode selects, with a repaint after a change of mode
 * or image.
 */
#include "editor/widgets/KUVContainer.h"

#include "editor/toolkit/ImageManager.h"

KUVContainer::KUVContainer()
{
    setInterceptsMouseClicks (false, true);
}

void KUVContainer::setImage (int id)
{
    imageId = id;
    // Setting an image also replaces the current fill mode, so a different mode has to be set
    // afterwards.
    drawMode = drawImage;
    repaint();
}

void KUVContainer::setDrawMode (int mode)
{
    drawMode = mode;
    repaint();
}

void KUVContainer::paint (juce::Graphics& g)
{
    switch (drawMode)
    {
        case drawImage:
            if (auto* images = getContext().images)
                if (images->hasImage (imageId))
                    g.drawImageAt (images->getImage (imageId), 0, 0);
            break;

        case drawFramedField:
        {
            // Leaves a rim of one pixel unpainted: a panel of 100 x 40 gets a field of 98 x 38.
            const juce::Rectangle<int> field (1, 1, getWidth() - 2, getHeight() - 2);
            g.setColour (juce::Colour (0xff484848));
            g.fillRect (field);
            g.setColour (juce::Colour (0xff6a6a6a));
            g.drawRect (field, 1);
            break;
        }

        case drawDarkFill:
            g.fillAll (juce::Colour (0xff202020));
            break;

        case drawLightFill:
            g.fillAll (juce::Colour (0xffe0e0e0));
            break;

        // The mode is a plain int, so values without a case, such as 2, arrive here and draw
        // nothing.
        default:
            break;
    }
}
