// Faces of the product's choice buttons: the numbered voice and LFO pages (images 2 to 11), the
// bottom panel's tabs (20 to 23) and the grid's axis words (24 to 37). An unselected face is
// light text on a transparent ground with a faint outline; a selected one lights its text on a
// dark face.

#include "tools/artgen/PixelFont.h"
#include "tools/artgen/ProductArt.h"
#include "tools/artgen/ProductStyle.h"

namespace ProductArt
{
namespace
{
const juce::Colour kSelectedText { 0xfff1c250 };
const juce::Colour kFace { 0xff18181b };

void paintFace (juce::Graphics& g, juce::Rectangle<float> area, bool selected)
{
    if (selected)
    {
        g.setColour (kSelectedText.withAlpha (0.55f));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (kFace);
        g.fillRoundedRectangle (area.reduced (1.0f), 2.0f);
        return;
    }
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.drawRoundedRectangle (area.reduced (0.5f), 2.5f, 1.0f);
}

/** Paints the word centred in a w x h box; upwards turns it a quarter anticlockwise. */
void paintWord (juce::Graphics& g, const juce::String& word, int w, int h, bool upwards, juce::Colour colour)
{
    const int textW = PixelFont::textWidth (word);
    if (! upwards)
    {
        PixelFont::paintText (g, word, (w - textW) / 2, (h - PixelFont::kCapHeight) / 2, colour);
        return;
    }
    // Reading from bottom to top: the text's x runs up the picture, its cap line faces left.
    juce::Graphics::ScopedSaveState save (g);
    // Exact quarter turn (x, y) -> (y, bottom - x), so the pixels stay whole.
    g.addTransform (juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, (float) (h - (h - textW) / 2)));
    PixelFont::paintText (g, word, 0, (w - PixelFont::kCapHeight) / 2, colour);
}
} // namespace

Paint digitFace (int digit, bool selected)
{
    return [digit, selected] (juce::Graphics& g, int w, int h)
    {
        paintFace (g, { 0.0f, 0.0f, (float) w, (float) h }, selected);
        paintWord (g, juce::String (digit), w, h, false, selected ? kSelectedText : ProductStyle::Colours::caption);
    };
}

Paint wordFace (const juce::String& word, bool upwards, bool selected)
{
    return [word, upwards, selected] (juce::Graphics& g, int w, int h)
    {
        paintFace (g, { 0.0f, 0.0f, (float) w, (float) h }, selected);
        paintWord (g, word, w, h, upwards, selected ? kSelectedText : ProductStyle::Colours::dim);
    };
}

Paint tabFace (const juce::String& word, bool selected)
{
    return [word, selected] (juce::Graphics& g, int w, int h)
    {
        // A tab with rounded top corners standing on the panel below it.
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h + 4.0f);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, w, h);
        g.setColour (juce::Colour (0xff1c1c1f));
        g.fillRoundedRectangle (area, 4.0f);
        g.setGradientFill (juce::ColourGradient (selected ? ProductStyle::Colours::sectionTop : juce::Colour (0xff323237),
                                                 0.0f, 0.0f,
                                                 selected ? ProductStyle::Colours::sectionTop : juce::Colour (0xff2a2a2e),
                                                 0.0f, (float) h, false));
        g.fillRoundedRectangle (area.reduced (1.0f), 3.0f);
        if (selected)
        {
            g.setColour (kSelectedText);
            g.fillRect (4, 1, w - 8, 1);
        }
        paintWord (g, word, w, h + 1, false, selected ? kSelectedText : ProductStyle::Colours::dim);
    };
}
} // namespace ProductArt
