#pragma once
// What the value controls show instead of their value while MIDI learn is active: the learnt
// controller of their parameter. Buttons and radios draw it over a dark box; the geometry of box
// and caption is one small value type, so each variant only sets its numbers.

#include <juce_graphics/juce_graphics.h>

class Widget;

/** The caption of the learnt controller of the parameter: "CC 7" (or "7" without the prefix),
    "-" when none is learnt or the core can't be asked. */
juce::String learntControllerCaption (const Widget& widget, bool withPrefix);

/** True while the core is in MIDI-learn mapping mode (asked every time, never cached). */
bool isMappingMode (const Widget& widget);

/** True when the point lies within 0..width and 0..height of the widget, edges included. */
bool isWithinWidget (const Widget& widget, juce::Point<int> localPoint);

struct LearnBox
{
    static constexpr juce::uint32 kBoxColour = 0xff202020;
    static constexpr float kBoxOpacity = 0.8f;

    // A width or height of 0 or less means the widget's size minus twice x or y; a caption y of
    // 0 or less means half the widget height minus 7; a band width of 0 or less the widget width.
    int boxX = 1, boxY = 1, boxWidth = 22, boxHeight = 14;
    int captionX = 0, captionY = 0, bandWidth = 22;

    juce::Rectangle<int> boxArea (int widgetWidth, int widgetHeight) const noexcept;
    int captionTop (int widgetHeight) const noexcept;
    int captionBand (int widgetWidth) const noexcept;

    /** Fills the box and centres the widget's learnt controller ("%i" or "-") in the band. */
    void paint (juce::Graphics& g, const Widget& widget) const;
};
