/*
 * Draws the wordmark as stroked centre lines instead of font glyphs. Each letter function adds its
 * lines to a path at a pen position and returns how far the pen moves, and buildPaths chains them
 * into one path for the word and one for the figure. paint scales both paths to the wanted cap
 * height, turns them into outlines, and fills first the shadows, then the gradients. width answers
 * from a constant that repeats the same advances, so the letters and that constant have to change
 * together.
 */
#include "tools/artgen/ProductLogo.h"

namespace ProductLogo
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

// Letters on a grid 20 units high (cap height), x-height 14; each entry adds its strokes at the
// pen position and returns its advance.
constexpr float kUnits = 20.0f;
constexpr float kXTop = 6.0f;   // top of the lower-case letters
constexpr float kBowl = 6.5f;   // radius of the round letters

float letterT (juce::Path& p, float x)
{
    p.startNewSubPath (x, 0.0f);
    p.lineTo (x + 14.0f, 0.0f);
    p.startNewSubPath (x + 7.0f, 0.0f);
    p.lineTo (x + 7.0f, kUnits);
    return 16.0f;
}

// The bowl is 13 units across and the stem stands on its right edge; the other 4 units of the
// advance are the gap to the next letter.
float letterA (juce::Path& p, float x)
{
    p.addCentredArc (x + kBowl, kUnits - kBowl, kBowl, kBowl, 0.0f, 0.0f, 2.0f * kPi, true);
    p.startNewSubPath (x + 2.0f * kBowl, kXTop);
    p.lineTo (x + 2.0f * kBowl, kUnits);
    return 17.0f;
}

float letterR (juce::Path& p, float x)
{
    p.startNewSubPath (x, kXTop);
    p.lineTo (x, kUnits);
    p.startNewSubPath (x, kXTop + 6.5f);
    p.quadraticTo (x + 1.0f, kXTop, x + 8.0f, kXTop);
    return 12.0f;
}

float letterV (juce::Path& p, float x)
{
    p.startNewSubPath (x, kXTop);
    p.lineTo (x + 6.5f, kUnits);
    p.lineTo (x + 13.0f, kXTop);
    return 16.0f;
}

float letterO (juce::Path& p, float x)
{
    p.addCentredArc (x + kBowl, kUnits - kBowl, kBowl, kBowl, 0.0f, 0.0f, 2.0f * kPi, true);
    return 17.0f;
}

float figureTwo (juce::Path& p, float x)
{
    const float r = 6.5f;
    // JUCE measures arc angles clockwise from the top, so this runs from the upper left over the
    // top to the lower right, where the diagonal to the baseline takes over.
    p.addCentredArc (x + r, r, r, r, 0.0f, -0.42f * kPi, 0.62f * kPi, true);
    p.lineTo (x, kUnits);
    p.lineTo (x + 13.5f, kUnits);
    return 14.0f;
}

// The pen stops at 16, 33, 45, 61 and 78; the figure starts one unit further on, at 79, and its
// own advance is not needed.
void buildPaths (juce::Path& word, juce::Path& figure)
{
    float x = 0.0f;
    x += letterT (word, x);
    x += letterA (word, x);
    x += letterR (word, x);
    x += letterV (word, x);
    x += letterO (word, x);
    figureTwo (figure, x + 1.0f);
}

// Adds up to 92.5 units, ending with the figure's drawn width of 13.5, not its advance of 14. The
// stroke's overhang of half its thickness at either end is not included.
constexpr float kFullWidth = 16.0f + 17.0f + 12.0f + 16.0f + 17.0f + 1.0f + 13.5f;
} // namespace

float width (float capHeight)
{
    return kFullWidth * capHeight / kUnits;
}

void paint (juce::Graphics& g, float x, float baseline, float capHeight)
{
    juce::Path word, figure;
    buildPaths (word, figure);
    const float scale = capHeight / kUnits;
    // Scales first, then moves, so unit 0 lands on the cap line and unit 20 on the baseline.
    const auto place = juce::AffineTransform::scale (scale).translated (x, baseline - capHeight);
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path wordOutline, figureOutline;
    // The transform acts on the path's points, not on the stroke thickness, so lines stay 3 wide
    // at any cap height.
    stroke.createStrokedPath (wordOutline, word, place);
    stroke.createStrokedPath (figureOutline, figure, place);

    const auto shadow = juce::AffineTransform::translation (1.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (wordOutline, shadow);
    g.fillPath (figureOutline, shadow);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffbfbfc), 0.0f, baseline - capHeight,
                                             juce::Colour (0xffc9c9d0), 0.0f, baseline, false));
    g.fillPath (wordOutline);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff6d06a), 0.0f, baseline - capHeight,
                                             juce::Colour (0xffe39a1e), 0.0f, baseline, false));
    g.fillPath (figureOutline);
}
} // namespace ProductLogo
