#pragma once
// One handle of the XY grid: a 20 x 20 picture of its voice that lets clicks through to the grid.

#include "editor/widgets/GridComponent.h"

class ImageManager;

class GridComponent::TapComponent : public juce::Component
{
public:
    explicit TapComponent (int voiceIndex);

    void setImageManager (ImageManager* manager) noexcept { images = manager; }
    int getVoiceIndex() const noexcept { return voice; }
    /** Image 16 to 19 for voice indices 1 to 4, image 15 otherwise. */
    static int imageIdFor (int voiceIndex) noexcept;

    void paint (juce::Graphics& g) override;

private:
    int voice;
    ImageManager* images = nullptr;
};
