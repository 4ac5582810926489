/*
 * Answers questions about a widget's MIDI-learn state through its context, and draws the learn box
 * from them. The box geometry is worked out from the widget's current size at each paint, so it
 * follows a resize.
 */
#include "editor/widgets/LearnBox.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/Widget.h"

juce::String learntControllerCaption (const Widget& widget, bool withPrefix)
{
    auto* state = widget.getContext().stateValues;
    const int controller = state != nullptr ? state->getMidiControllerFor (widget.getPrimaryParameter()) : -1;
    // Controller 0 is a valid number and shows as "0"; only negative values mean none.
    if (controller < 0)
        return "-";
    return (withPrefix ? "CC " : "") + juce::String (controller);
}

bool isMappingMode (const Widget& widget)
{
    auto* state = widget.getContext().stateValues;
    return state != nullptr && state->isMidiLearnActive();
}

bool isWithinWidget (const Widget& widget, juce::Point<int> p)
{
    // A widget 29 wide accepts x from 0 to 29, one more than its pixel columns.
    return p.x >= 0 && p.y >= 0 && p.x <= widget.getWidth() && p.y <= widget.getHeight();
}

juce::Rectangle<int> LearnBox::boxArea (int widgetWidth, int widgetHeight) const noexcept
{
    // With boxX = 1 and no width set, a widget 29 wide gets a box of 27, leaving the same margin
    // on both sides.
    const int w = boxWidth > 0 ? boxWidth : widgetWidth - 2 * boxX;
    const int h = boxHeight > 0 ? boxHeight : widgetHeight - 2 * boxY;
    return { boxX, boxY, w, h };
}

int LearnBox::captionTop (int widgetHeight) const noexcept
{
    // A height of 19 gives 9 - 7 = 2.
    return captionY > 0 ? captionY : widgetHeight / 2 - 7;
}

int LearnBox::captionBand (int widgetWidth) const noexcept
{
    return bandWidth > 0 ? bandWidth : widgetWidth;
}

void LearnBox::paint (juce::Graphics& g, const Widget& widget) const
{
    g.setColour (juce::Colour (kBoxColour).withMultipliedAlpha (kBoxOpacity));
    g.fillRect (boxArea (widget.getWidth(), widget.getHeight()));

    if (auto* images = widget.getContext().images)
        drawBitmapTextAligned (g, learntControllerCaption (widget, false), captionX, captionTop (widget.getHeight()),
                               captionBand (widget.getWidth()), true, *images, widget.getCaptionFont());
}
