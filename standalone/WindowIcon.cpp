/*
 * Draws every measure as a fraction of the size, so the icon keeps its proportions. The image
 * starts transparent, which leaves the tile's corners clear.
 */
#include "standalone/WindowIcon.h"

namespace WindowIcon
{
juce::Image create (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;

    // An orange tile with a dark rim.
    const auto tile = juce::Rectangle<float> (0.0f, 0.0f, s, s).reduced (s * 0.04f);
    g.setColour (juce::Colour (0xff343434));
    g.fillRoundedRectangle (tile, s * 0.18f);
    g.setColour (juce::Colour (255, 128, 64));
    g.fillRoundedRectangle (tile.reduced (s * 0.05f), s * 0.14f);

    // Five voices: five bars rising and fading like delayed, shifted echoes.
    const float barWidth = s * 0.1f;
    const float gap = s * 0.045f;
    // Five bars and four gaps span 0.68 of the size, so centring leaves 0.16 each side: 16 pixels
    // at size 100.
    const float left = (s - (5.0f * barWidth + 4.0f * gap)) * 0.5f;
    const float bottom = s * 0.78f;
    for (int i = 0; i < 5; ++i)
    {
        // Heights grow from 0.22 to 0.62 of the size while alpha falls from 255 to 135.
        const float h = s * (0.22f + 0.1f * (float) i);
        const auto alpha = (juce::uint8) (255 - 30 * i);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRoundedRectangle (left + (float) i * (barWidth + gap), bottom - h, barWidth, h, barWidth * 0.4f);
    }
    return image;
}
} // namespace WindowIcon
