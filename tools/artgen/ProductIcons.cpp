// The product's small icons: the XY grid's numbered tap handles (images 15 to 19), the axis
// locks (39, 40), and the folder and floppy disk of the preset-part buttons (42 to 45).

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/PixelFont.h"
#include "tools/artgen/ProductArt.h"

namespace ProductArt
{
namespace
{
// Voices 1 to 5: purple, green, blue, orange, red.
const juce::Colour kVoiceColours[5] = { juce::Colour (0xffa46ee0), juce::Colour (0xff4fbf62),
                                        juce::Colour (0xff4a90e2), juce::Colour (0xfff0962e),
                                        juce::Colour (0xffe2483f) };

// The folder and floppy switch between these two colours; a closed padlock also takes the lit one,
// while an open padlock uses a grey of its own.
const juce::Colour kIconLight { 0xffd2d2d8 };
const juce::Colour kIconLit { 0xfff1c250 };
} // namespace

// `voice` counts from 0 and indexes kVoiceColours unchecked, so it must lie within 0 to 4. The
// number drawn is one higher: voice 2 gives a blue disc marked 3.
Paint tapHandle (int voice)
{
    return [voice] (juce::Graphics& g, int w, int h)
    {
        const auto colour = kVoiceColours[voice];
        const auto disc = juce::Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (disc);
        // The radial gradient starts 3 pixels left of the middle, near the top, and darkens
        // towards the lower right, so the disc looks like a ball lit from above left. Filling one
        // pixel inside the first ellipse leaves that one visible as a dark rim.
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.45f), disc.getCentreX() - 3.0f, disc.getY() + 2.0f,
                                                 colour.darker (0.35f), disc.getCentreX() + 3.0f, disc.getBottom(),
                                                 true));
        g.fillEllipse (disc.reduced (1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.drawEllipse (disc.reduced (1.5f), 0.8f);

        const auto* rows = PixelFont::digitRows (voice + 1);
        const int digitW = PixelFont::rowsWidth (rows);
        // Integer division keeps the digit on whole pixels. An odd remainder falls to the right
        // and bottom: a 5-pixel digit in an 18-pixel width starts at 6 and leaves 7 after it.
        const int x = (w - digitW) / 2, y = (h - PixelFont::kCapHeight) / 2;
        PixelFont::paintRows (g, rows, x + 1, y + 1, juce::Colours::black.withAlpha (0.45f));
        PixelFont::paintRows (g, rows, x, y, juce::Colours::white);
    };
}

// Only the closed lock's frame follows w and h. The lock itself has fixed coordinates, so another
// image size would need new numbers here.
Paint padlock (bool closed)
{
    return [closed] (juce::Graphics& g, int w, int h)
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
        if (closed)
        {
            g.setColour (kIconLit.withAlpha (0.55f));
            g.fillRoundedRectangle (area, 3.0f);
            g.setColour (juce::Colour (0xff18181b));
            g.fillRoundedRectangle (area.reduced (1.0f), 2.0f);
        }
        const auto colour = closed ? kIconLit : juce::Colour (0xffa4a4ac);

        // The shackle: closed, it enters the body on both sides; open, it swings up on the right.
        juce::Path shackle;
        const float left = 5.5f, right = 11.5f, bodyTop = 8.0f;
        const float lift = closed ? 0.0f : 2.5f;
        // Closed, both legs end at bodyTop. Open, the left leg ends at 8 - 1.5 - 2.5 = 4, four
        // pixels above the body, while the right leg still runs down to 8 and holds the shackle.
        shackle.startNewSubPath (left, closed ? bodyTop : bodyTop - 1.5f - lift);
        shackle.lineTo (left, 6.0f - lift);
        shackle.quadraticTo (left, 3.0f - lift, 8.5f, 3.0f - lift);
        shackle.quadraticTo (right, 3.0f - lift, right, 6.0f - lift);
        shackle.lineTo (right, bodyTop);
        g.setColour (colour);
        g.strokePath (shackle, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        // Uses the colour set for the shackle. The body spans 4 to 13, so its middle, 8.5, is also
        // that of the shackle and the keyhole.
        g.fillRoundedRectangle (4.0f, bodyTop, 9.0f, 6.5f, 1.2f);
        g.setColour (closed ? juce::Colour (0xff18181b) : juce::Colour (0xff3a3a40));
        g.fillRect (8, 10, 1, 3);
    };
}

// The size arguments are ignored: the drawing reaches x = 18 and y = 15.5, and a smaller image
// would cut it off.
Paint folderIcon (bool highlighted)
{
    return [highlighted] (juce::Graphics& g, int, int)
    {
        const auto colour = highlighted ? kIconLit : kIconLight;
        // The back with its tab, then the front leaning forward.
        g.setColour (colour.darker (0.45f));
        g.fillRoundedRectangle (2.0f, 3.0f, 7.0f, 4.0f, 1.2f);
        g.fillRoundedRectangle (2.0f, 4.5f, 15.0f, 11.0f, 1.4f);
        juce::Path front;
        front.startNewSubPath (4.0f, 7.5f);
        front.lineTo (18.0f, 7.5f);
        front.lineTo (16.5f, 15.5f);
        front.lineTo (2.0f, 15.5f);
        front.closeSubPath();
        // The gradient runs exactly from the front's top edge to its bottom edge, so both ends
        // move with the path's y values.
        g.setGradientFill (juce::ColourGradient (colour, 0.0f, 7.5f, colour.darker (0.2f), 0.0f, 15.5f, false));
        g.fillPath (front);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.fillRect (5, 8, 12, 1);
    };
}

Paint floppyIcon (bool highlighted)
{
    return [highlighted] (juce::Graphics& g, int, int)
    {
        const auto colour = highlighted ? kIconLit : kIconLight;
        // The case with a clipped corner, the metal shutter at the top and the label below.
        juce::Path body;
        body.startNewSubPath (2.0f, 2.0f);
        body.lineTo (13.5f, 2.0f);
        body.lineTo (16.0f, 4.5f);
        body.lineTo (16.0f, 16.0f);
        body.lineTo (2.0f, 16.0f);
        body.closeSubPath();
        g.setColour (colour);
        g.fillPath (body);
        g.setColour (juce::Colour (0xff2c2c31));
        g.fillRect (5, 2, 7, 5);
        g.setColour (colour);
        // Painted in the case's colour, this slot looks like a hole through the dark shutter.
        g.fillRect (9, 3, 2, 3);
        g.setColour (juce::Colour (0xff2c2c31));
        g.fillRoundedRectangle (4.0f, 9.0f, 10.0f, 6.0f, 1.0f);
        g.setColour (colour.withAlpha (0.6f));
        g.fillRect (5, 11, 8, 1);
        g.fillRect (5, 13, 6, 1);
    };
}
} // namespace ProductArt
