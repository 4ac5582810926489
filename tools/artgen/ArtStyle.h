#pragma once
// Colours and the drawing steps shared by the toolkit's pictures, so buttons, boxes and
// labels look alike everywhere.

#include <juce_graphics/juce_graphics.h>

namespace ArtStyle
{
namespace Colours
{
const juce::Colour panel { 0xff484848 };      // dialog and alert background
const juce::Colour dark { 0xff1d1d1f };       // value boxes
const juce::Colour edge { 0xff161616 };       // outer edges
const juce::Colour line { 0xff5e5e5e };       // box outlines, separators
const juce::Colour text { 0xffe8e8e8 };       // captions on dark
const juce::Colour textDim { 0xff8c8c8c };    // unavailable
const juce::Colour accent { 0xfff1c250 };     // highlight, lit parts
const juce::Colour accentDeep { 0xffe39a1e }; // lit lights
const juce::Colour blue { 0xff4f8fd6 };
const juce::Colour green { 0xff58b368 };
const juce::Colour red { 0xffe0483e };
const juce::Colour icon { 0xff505054 };       // symbols drawn on the light status bar
} // namespace Colours

/** State of a three-picture button. */
enum class ButtonState
{
    normal,
    pressed,
    highlighted
};

/** A rounded dark button with its caption in the pixel font, centred. */
void paintCaptionButton (juce::Graphics& g, int w, int h, const juce::String& caption, ButtonState state);

/** The dark value box with a thin outline, in (x, 0, w, h). */
void paintValueBox (juce::Graphics& g, int x, int w, int h);

/** A caption in light text on transparent, cap line one pixel below the top. */
void paintLabel (juce::Graphics& g, const juce::String& text);

/** A white knob with its pointer over a dark 270 degree track, centred at (cx, cy) in a 48 x 48
    frame; the value arc in `arcColour` runs from `arcFrom` to `value` (both 0..1 along the sweep),
    so a knob lit from the minimum passes 0 and one lit from the middle 0.5. */
void paintKnob (juce::Graphics& g, float cx, float cy, float value, float arcFrom, juce::Colour arcColour);

/** An eighth note with its head's left edge at x and the head's bottom at baseY. */
void paintNote (juce::Graphics& g, float x, float baseY, juce::Colour colour);
} // namespace ArtStyle
