/*
 * Holds the shared look of the panel pictures: where a widget sits, and how surfaces, knob seats,
 * captions, headers and shadows are painted. Callers first ask placeOf for a widget's rectangle
 * relative to the panel being drawn, then pass it or its corner to the paint functions. Those keep
 * no state between calls and simply paint over what is there, so backgrounds have to come before
 * the captions and seats that lie on them.
 */
#include "tools/artgen/ProductStyle.h"

#include "tools/artgen/PixelFont.h"

#include "editor/layout/EditorLayout.h"

namespace ProductStyle
{
// Subtracts one editor position from another: a widget at (120, 300) with its origin at (100, 280)
// gives (20, 20). An id that find does not know keeps a size of zero.
juce::Rectangle<int> placeOf (int widgetId, int originWidgetId)
{
    int x = 0, y = 0, ox = 0, oy = 0, w = 0, h = 0;
    EditorLayout::positionInEditor (widgetId, x, y);
    EditorLayout::positionInEditor (originWidgetId, ox, oy);
    if (const auto* row = EditorLayout::find (widgetId))
        EditorLayout::sizeOnScreen (*row, w, h);
    return { x - ox, y - oy, w, h };
}

void paintRaised (juce::Graphics& g, juce::Rectangle<int> area, const Raised& look)
{
    const auto r = area.toFloat();
    g.setColour (look.edge);
    g.fillRoundedRectangle (r, look.corner);
    g.setGradientFill (juce::ColourGradient (look.top, 0.0f, r.getY(), look.bottom, 0.0f, r.getBottom(), false));
    // One pixel smaller all round, with the corner radius reduced to match, so the edge colour
    // remains as an even border.
    g.fillRoundedRectangle (r.reduced (1.0f), look.corner - 1.0f);
    // A lit top edge, stopping short of the rounded corners.
    const int inset = (int) look.corner - 1;
    g.setColour (juce::Colours::white.withAlpha (look.highlight));
    g.fillRect (area.getX() + inset, area.getY() + 1, area.getWidth() - 2 * inset, 1);
}

void paintSection (juce::Graphics& g, juce::Rectangle<int> area)
{
    paintRaised (g, area, { juce::Colour (0xff1c1c1f), Colours::sectionTop, Colours::sectionBottom, 4.0f, 0.10f });
}

void paintInset (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle (r.withTrimmedTop (1.0f), 3.0f);
    g.setColour (juce::Colour (0xff26262a));
    g.fillRoundedRectangle (r.withTrimmedBottom (1.0f), 3.0f);
    g.setColour (Colours::inset);
    // In an area 40 high the dark edge covers rows 0 to 38, this face 2 to 38, and the light fill
    // shows only in row 39. The thicker dark top makes the surface look sunk.
    g.fillRoundedRectangle (r.reduced (1.0f).withTrimmedTop (1.0f).withTrimmedBottom (0.0f), 2.0f);
}

void paintKnobSeat (juce::Graphics& g, int x, int y)
{
    // Centred a little below the face, so the shadow shows most under the knob.
    const float cx = (float) x + 24.5f, cy = (float) y + 26.0f;
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.55f), cx, cy, juce::Colours::transparentBlack,
                                 cx + 25.0f, cy, true);
    // At a radius of 25 the stops fall at 17.5 and 21.5 pixels, so the shadow stays dense under
    // the knob and fades out just beyond it.
    shadow.addColour (0.70, juce::Colours::black.withAlpha (0.42f));
    shadow.addColour (0.86, juce::Colours::black.withAlpha (0.12f));
    g.setGradientFill (shadow);
    g.fillEllipse (cx - 25.0f, cy - 25.0f, 50.0f, 50.0f);
}

void paintCaption (juce::Graphics& g, const juce::String& text, int x, int width, int capY)
{
    // Text wider than the column sticks out evenly: 60 pixels over a 48-pixel knob start 6 to its
    // left.
    PixelFont::paintText (g, text, x + (width - PixelFont::textWidth (text)) / 2, capY, Colours::caption);
}

void paintCaptionAbove (juce::Graphics& g, const juce::Rectangle<int>& widget, const juce::String& text)
{
    // Descenders end two rows under the baseline, still a row clear of the widget.
    paintCaption (g, text, widget.getX(), widget.getWidth(), widget.getY() - PixelFont::kCapHeight - 4);
}

void paintHeader (juce::Graphics& g, const juce::String& text, int x, int capY, int ruleEnd)
{
    PixelFont::paintText (g, text, x, capY, Colours::header);
    const int ruleStart = x + PixelFont::textWidth (text) + 5;
    // ruleEnd is an x position, not a length. Rules under 4 pixels are dropped, which is also how
    // callers passing 0 get a header without one.
    if (ruleEnd - ruleStart < 4)
        return;
    g.setColour (Colours::rule);
    g.fillRect (ruleStart, capY + 4, ruleEnd - ruleStart, 1);
}

void paintSeparator (juce::Graphics& g, int x, int y, int height)
{
    g.setColour (juce::Colour (0xff2a2a2e));
    g.fillRect (x, y, 1, height);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (x + 1, y, 1, height);
}

void paintDropShadow (juce::Graphics& g, juce::Rectangle<int> area, int depth)
{
    // Layers of faint black, each a pixel wider: dense next to the panel, fading outwards.
    const auto base = area.toFloat().translated (2.0f, 3.0f);
    // Depth 8 gives nine layers, from 6 pixels outside the shifted area to 2 inside it. Where all
    // overlap, the black adds up to about 34 percent.
    for (int k = depth; k >= 0; --k)
    {
        g.setColour (juce::Colours::black.withAlpha (0.045f));
        g.fillRoundedRectangle (base.expanded ((float) k - 2.0f), 6.0f + (float) k);
    }
}
} // namespace ProductStyle
