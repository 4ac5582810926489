/*
 * Paints a background picture and then the digits on top of it, taking both from the image manager
 * in the widget's context; without an image manager it draws nothing at all.
 */
#include "editor/widgets/DigitReadout.h"

#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"

namespace DigitReadout
{
void draw (juce::Graphics& g, const Widget& widget, int backgroundId, const juce::String& text)
{
    auto* images = widget.getContext().images;
    if (images == nullptr)
        return;
    g.drawImageAt (images->getImage (backgroundId), 0, 0);
    // Vertically centred in the readout's height.
    const int top = (widget.getHeight() - BitmapFont::kDigitCellHeight) / 2;
    drawBitmapDigitsRight (g, text, widget.getWidth() - 2, top, *images);
}
} // namespace DigitReadout
