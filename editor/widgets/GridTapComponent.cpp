/*
 * Draws one voice's handle from the image manager's pictures, or nothing until a manager is set.
 */
#include "editor/widgets/GridTapComponent.h"

#include "editor/toolkit/ImageManager.h"

GridComponent::TapComponent::TapComponent (int voiceIndex) : voice (voiceIndex)
{
    // The grid does its own hit test on the handle's bounds, so it must receive the clicks.
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

int GridComponent::TapComponent::imageIdFor (int voiceIndex) noexcept
{
    return voiceIndex >= 1 && voiceIndex <= 4 ? 15 + voiceIndex : 15;
}

void GridComponent::TapComponent::paint (juce::Graphics& g)
{
    if (images != nullptr)
        g.drawImageAt (images->getImage (imageIdFor (voice)), 0, 0);
}
