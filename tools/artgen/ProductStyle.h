#pragma once
// The product panel's look: its colours and the drawing steps the main panel, the bottom
// panels and the time-snap box share (sections, knob seats, captions placed from the layout
// table, group headers, the panel's drop shadow).

#include <juce_graphics/juce_graphics.h>

namespace ProductStyle
{
namespace Colours
{
const juce::Colour bodyTop { 0xff3b3b40 };     // main panel, top of its gradient
const juce::Colour bodyBottom { 0xff2c2c30 };  // main panel, bottom
const juce::Colour sectionTop { 0xff4d4d53 };  // grouped controls
const juce::Colour sectionBottom { 0xff434348 };
const juce::Colour inset { 0xff38383d };       // a row or box sunk into a section
const juce::Colour field { 0xff18181b };       // the XY grid's field
const juce::Colour caption { 0xffe8e8e8 };     // control captions (one exact colour, no blending)
const juce::Colour header { 0xfff1c250 };      // group headers
const juce::Colour rule { 0xff65656c };        // thin lines beside headers, separators
const juce::Colour dim { 0xff9a9aa2 };         // words of unselected choices
} // namespace Colours

/** The widget's rectangle in the coordinates of a picture that covers `originWidgetId`
    (both from the editor's layout table; sizes as the widgets show on screen). */
juce::Rectangle<int> placeOf (int widgetId, int originWidgetId);

/** How a raised, rounded area looks: its outer edge, the gradient inside it from top to bottom,
    its corner radius and how strongly its top edge is lit. */
struct Raised
{
    juce::Colour edge, top, bottom;
    float corner;
    float highlight;
};

void paintRaised (juce::Graphics& g, juce::Rectangle<int> area, const Raised& look);

/** A raised, rounded section of grouped controls. */
void paintSection (juce::Graphics& g, juce::Rectangle<int> area);

/** A box sunk into a section (darker, lit along its lower edge). */
void paintInset (juce::Graphics& g, juce::Rectangle<int> area);

/** The soft shadow a 48 x 48 knob or ring frame casts, for a widget whose top left is (x, y). */
void paintKnobSeat (juce::Graphics& g, int x, int y);

/** A caption in the caption colour centred over the span [x, x + width), its cap line at capY. */
void paintCaption (juce::Graphics& g, const juce::String& text, int x, int width, int capY);

/** The widget's caption centred over its column, right above it. */
void paintCaptionAbove (juce::Graphics& g, const juce::Rectangle<int>& widget, const juce::String& text);

/** A group header from (x, capY) in the header colour, followed by a thin rule up to `ruleEnd`
    (no rule when ruleEnd leaves no room). */
void paintHeader (juce::Graphics& g, const juce::String& text, int x, int capY, int ruleEnd);

/** A vertical separator line with a lit edge, from y to y + height. */
void paintSeparator (juce::Graphics& g, int x, int y, int height);

/** A soft shadow that a rounded panel of this area casts down and to the right. */
void paintDropShadow (juce::Graphics& g, juce::Rectangle<int> area, int depth);
} // namespace ProductStyle
