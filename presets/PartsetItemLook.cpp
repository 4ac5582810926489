/*
 * Gives the partset tree's rows their shared font, width and painting, with the icon drawn last
 * over the filled background.
 */
#include "presets/PartsetItemLook.h"

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"

namespace PartsetItemLook
{
juce::Font font()
{
    // Looks at the application's default look-and-feel, not at one set on a single component.
    const bool kuv = dynamic_cast<KUVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    return juce::Font (kuv ? getKuvDefaultFontHeight() : 12.0f, juce::Font::plain);
}

// Text 50.4 wide gives 50 + 22 = 72: it starts at 19, which leaves about 3 after it.
int width (const juce::Font& f, const juce::String& text) { return juce::roundToInt (f.getStringWidthFloat (text)) + 22; }

void paint (juce::Graphics& g, int w, int h, const juce::String& text, bool selected, const juce::Font& f,
            ImageManager* images, int iconId)
{
    g.setColour (juce::Colour (selected ? kSelectedColour : kBackgroundColour));
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour (kTextColour));
    g.setFont (f);
    g.drawText (text, 19, 0, w, h, juce::Justification::centredLeft, true);
    // Without a manager or a valid image the row is still painted, just without its icon.
    if (images != nullptr)
    {
        const auto icon = images->getImage (iconId);
        if (icon.isValid())
            g.drawImageAt (icon, 2, 1);
    }
}
} // namespace PartsetItemLook
