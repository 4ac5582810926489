// The About box picture and the program icon: a dark field with five delayed, transposed
// voices as waves, and the product's name in a light rounded box at the top right.

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/ArtTable.h"
#include "tools/artgen/PixelFont.h"

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

const juce::Colour kVoiceColours[5] = { juce::Colour (0xfff1c250), juce::Colour (0xffe8874a),
                                        juce::Colour (0xff58b368), juce::Colour (0xff4f8fd6),
                                        juce::Colour (0xffb07ad8) };

// Every voice starts 18 pixels further right than the one before but ends at the same right edge,
// so the later ones are squeezed into less width. In the 200 pixel wide About area voice 4 starts
// 72 pixels in and has 128 left. In the icon the area is 48 wide, so voices 3 and 4 (delays 54 and
// 72) start beyond its edge, their loops never run and only three waves appear.
void paintVoices (juce::Graphics& g, juce::Rectangle<float> area)
{
    for (int v = 0; v < 5; ++v)
    {
        const float delay = 18.0f * (float) v;
        // A step of 2^(1/6) is two semitones, so the voices go from 2.5 cycles up to about 3.97
        // for voice 4.
        const float cycles = 2.5f * std::pow (2.0f, (float) v / 6.0f);
        // The 4 pixels held back keep the stroke inside the area. At a height of 80 voice 0 swings
        // 36 pixels either way and voice 4 about 13.
        const float amplitude = (area.getHeight() / 2.0f - 4.0f) * (1.0f - 0.16f * (float) v);
        juce::Path wave;
        bool started = false;
        for (float x = area.getX() + delay; x <= area.getRight(); x += 0.5f)
        {
            const float t = (x - area.getX() - delay) / (area.getWidth() - delay);
            // The envelope is zero at t = 0 and t = 1, so a wave starts and ends on the centre
            // line even though its cycle count is not whole.
            const float env = std::sin (kPi * t);
            const float y = area.getCentreY() - amplitude * env * std::sin (2.0f * kPi * cycles * t);
            if (! started)
                wave.startNewSubPath (x, y);
            else
                wave.lineTo (x, y);
            started = true;
        }
        g.setColour (kVoiceColours[v].withAlpha (0.85f - 0.1f * (float) v));
        g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void paintLogoBox (juce::Graphics& g, juce::Rectangle<int> box)
{
    // The shadow goes down first, two pixels lower, so the box painted next leaves only its lower
    // rim showing.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRoundedRectangle (box.toFloat().translated (0.0f, 2.0f), 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f4f4), 0.0f, (float) box.getY(),
                                             juce::Colour (0xffd6d6d8), 0.0f, (float) box.getBottom(), false));
    g.fillRoundedRectangle (box.toFloat(), 8.0f);

    constexpr int scale = 4;
    const juce::String name ("Tarvo2");
    // textWidth counts unscaled font pixels, so it is multiplied by the scale before centring; the
    // tagline below is drawn at scale 1 and needs no factor.
    const int nameX = box.getX() + (box.getWidth() - PixelFont::textWidth (name) * scale) / 2;
    PixelFont::paintText (g, name, nameX, box.getY() + 11, juce::Colour (0xff26262a), scale);

    const juce::String tagline ("pitch delay & harmonizer");
    PixelFont::paintText (g, tagline, box.getX() + (box.getWidth() - PixelFont::textWidth (tagline)) / 2,
                          box.getBottom() - 16, juce::Colour (0xff6a6a70));
}

void paintAbout (juce::Graphics& g, int w, int h)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2c31), 0.0f, 0.0f, juce::Colour (0xff19191c), 0.0f,
                                             (float) h, false));
    g.fillAll();
    paintVoices (g, { 14.0f, 14.0f, 200.0f, 80.0f });
    paintLogoBox (g, { w - 170, 14, 156, 66 });
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRect (9, 102, w - 18, 1);
}

void paintIcon (juce::Graphics& g, int w, int h)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3a40), 0.0f, 0.0f, juce::Colour (0xff1c1c1f), 0.0f,
                                             (float) h, false));
    g.fillRoundedRectangle (area, 10.0f);
    // The letters above are 7 x 3 = 21 pixels high from y 8 and end at 29. For the 64 pixel icon
    // this area covers y 30 to 48, so the waves start just below them.
    paintVoices (g, area.reduced (6.0f, 14.0f).withTrimmedTop (14.0f));
    PixelFont::paintText (g, "T2", 12, 8, juce::Colour (0xfff1c250), 3);
}
} // namespace

ArtImage aboutArt()
{
    // 282 pixels high: exactly the About box, which is 400 x 282.
    return { 0, "about.png", 400, 282, paintAbout };
}

ArtImage iconArt()
{
    return { 0, "icon.png", 64, 64, paintIcon };
}
