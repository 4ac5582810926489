/*
 * Draws the shared pieces of the artwork, such as buttons, value boxes, labels, knobs and notes,
 * straight into the caller's graphics context. Outlines are made by filling a shape in the edge
 * colour and filling a smaller one over it, so the order of the fills matters. Text goes through
 * the pixel font, placed by its cap height. The functions keep no state of their own, but they
 * leave the context's colour or gradient changed.
 */
#include "tools/artgen/ArtStyle.h"

#include "tools/artgen/PixelFont.h"

namespace ArtStyle
{
void paintCaptionButton (juce::Graphics& g, int w, int h, const juce::String& caption, ButtonState state)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
    const bool pressed = state == ButtonState::pressed;
    const bool lit = state == ButtonState::highlighted;

    const auto top = pressed ? juce::Colour (0xff262628) : (lit ? juce::Colour (0xff5a5a5e) : juce::Colour (0xff4a4a4e));
    const auto bottom = pressed ? juce::Colour (0xff323235) : (lit ? juce::Colour (0xff404044) : juce::Colour (0xff343437));

    g.setColour (Colours::edge);
    g.fillRoundedRectangle (area, 3.0f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 1.0f, bottom, 0.0f, (float) h - 1.0f, false));
    g.fillRoundedRectangle (area.reduced (1.0f), 2.0f);
    // The light line along the top makes the button look raised, so the pressed face goes without
    // it.
    if (! pressed)
    {
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillRect (3, 1, w - 6, 1);
    }

    const auto colour = lit ? Colours::accent : (pressed ? Colours::text.darker (0.15f) : Colours::text);
    const int tw = PixelFont::textWidth (caption);
    const int x = (w - tw) / 2;
    // Centres the capitals only; descenders hang below. At a height of 21 the cap line is at 7, or
    // at 8 when pressed, so the caption sinks with the button.
    const int y = (h - PixelFont::kCapHeight) / 2 + (pressed ? 1 : 0);
    PixelFont::paintText (g, caption, x, y, colour);
}

void paintValueBox (juce::Graphics& g, int x, int w, int h)
{
    const auto area = juce::Rectangle<float> ((float) x, 0.0f, (float) w, (float) h);
    g.setColour (Colours::line);
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (Colours::dark);
    g.fillRoundedRectangle (area.reduced (1.0f), 1.5f);
}

void paintLabel (juce::Graphics& g, const juce::String& text)
{
    PixelFont::paintText (g, text, 0, 1, Colours::text);
}

void paintKnob (juce::Graphics& g, float cx, float cy, float value, float arcFrom, juce::Colour arcColour)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // Angles count clockwise from straight up, so the sweep runs from -135 to 135 degrees. A value
    // of 0.5 points straight up and 0.75 gives 67.5 degrees.
    const float start = -0.75f * pi, end = 0.75f * pi;
    const auto angleOf = [&] (float v) { return start + v * (end - start); };
    const float angle = angleOf (value);
    const float arcRadius = 20.0f;

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour (juce::Colour (0xff3a3a3e));
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // With the value at its origin there is no arc to draw and only the dark track shows.
    if (value != arcFrom)
    {
        juce::Path arc;
        // Ordering the two ends lets the arc grow either way from its origin: from 0.5 to a value
        // of 0.25 it covers -67.5 to 0 degrees.
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, angleOf (juce::jmin (arcFrom, value)),
                           angleOf (juce::jmax (arcFrom, value)), true);
        g.setColour (arcColour);
        g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float r = 15.0f;
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (cx - r, cy - r + 1.5f, 2.0f * r, 2.0f * r);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), cx - 6.0f, cy - 9.0f,
                                             juce::Colour (0xffc9c9cc), cx + 8.0f, cy + 12.0f, true));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0xff7d7d82));
    g.drawEllipse (cx - r + 0.5f, cy - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f, 1.0f);

    juce::Path pointer;
    // With the angle measured from the top and y growing downwards, sine gives x and minus cosine
    // gives y. The pointer runs from 5 to 12 pixels out, inside the knob's radius of 15.
    pointer.startNewSubPath (cx + 5.0f * std::sin (angle), cy - 5.0f * std::cos (angle));
    pointer.lineTo (cx + 12.0f * std::sin (angle), cy - 12.0f * std::cos (angle));
    g.setColour (juce::Colour (0xff26262a));
    g.strokePath (pointer, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintNote (juce::Graphics& g, float x, float baseY, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (x, baseY - 3.5f, 4.5f, 3.5f);
    // The stem's right side is at x + 4.5, flush with the head's right edge, and the flag starts
    // at its top corner.
    g.fillRect (x + 3.5f, baseY - 11.0f, 1.0f, 9.5f);
    juce::Path flag;
    flag.startNewSubPath (x + 4.5f, baseY - 11.0f);
    flag.quadraticTo (x + 5.0f, baseY - 8.0f, x + 7.5f, baseY - 6.5f);
    g.strokePath (flag, juce::PathStrokeType (1.0f));
}
} // namespace ArtStyle
