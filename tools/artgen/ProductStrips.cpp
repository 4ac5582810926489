// The product's film strips: the coloured knob (image 12) and the pitch display's tuning ring
// (image 41), frames of 48 x 48 side by side.

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/ProductArt.h"

namespace ProductArt
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

const juce::Colour kKnobGreen { 0xff5cc26e };

/** The ring's arc colour for a deviation of 0 (in tune) to 1 (half a semitone off). */
juce::Colour ringColour (float deviation)
{
    const juce::Colour inTune (0xff5cc26e), near (0xfff1c250), far (0xffe0483e);
    return deviation < 0.5f ? inTune.interpolatedWith (near, deviation * 2.0f)
                            : near.interpolatedWith (far, (deviation - 0.5f) * 2.0f);
}

void paintRingFrame (juce::Graphics& g, float cx, float cy, int frame)
{
    const float radius = 19.0f;
    const int offset = frame - kRingFrames / 2;          // below: flat, above: sharp
    const float deviation = (float) std::abs (offset) / (float) (kRingFrames / 2);
    const float sweep = 0.92f * kPi * deviation;         // a full half semitone nearly closes the ring

    // The dial: a dark disc with a faint track.
    g.setColour (juce::Colour (0xff141417));
    g.fillEllipse (cx - 22.0f, cy - 22.0f, 44.0f, 44.0f);
    g.setColour (juce::Colour (0xff34343a));
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 4.0f);

    // The needle's scale: a tick every eighth of a semitone, the quarters longer.
    for (int t = -4; t <= 4; ++t)
    {
        if (t == 0)
            continue;
        const float a = (float) t * 0.1f * kPi;
        const float inner = radius - (t % 2 == 0 ? 8.5f : 6.5f);
        juce::Path tick;
        tick.startNewSubPath (cx + inner * std::sin (a), cy - inner * std::cos (a));
        tick.lineTo (cx + (radius - 4.0f) * std::sin (a), cy - (radius - 4.0f) * std::cos (a));
        g.setColour (juce::Colour (0xff5a5a62));
        g.strokePath (tick, juce::PathStrokeType (1.0f));
    }

    if (offset != 0)
    {
        juce::Path arc;
        const float from = offset < 0 ? -sweep : 0.0f;
        const float to = offset < 0 ? 0.0f : sweep;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.setColour (ringColour (deviation));
        g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // The mark at the top: lit green when in tune, a plain notch otherwise.
    const bool inTune = offset == 0;
    if (inTune)
    {
        g.setColour (kKnobGreen.withAlpha (0.35f));
        g.fillEllipse (cx - 7.0f, cy - radius - 7.0f, 14.0f, 14.0f);
    }
    g.setColour (inTune ? kKnobGreen : juce::Colour (0xffc8c8ce));
    g.fillRoundedRectangle (cx - 1.5f, cy - radius - 4.0f, 3.0f, 8.0f, 1.0f);

    // A needle from the hub, swinging up to 72 degrees either way.
    const float needleAngle = (float) offset / (float) (kRingFrames / 2) * 0.4f * kPi;
    const auto needleColour = inTune ? kKnobGreen : ringColour (deviation);
    juce::Path needle;
    needle.startNewSubPath (cx, cy);
    needle.lineTo (cx + (radius - 8.0f) * std::sin (needleAngle), cy - (radius - 8.0f) * std::cos (needleAngle));
    g.setColour (needleColour);
    g.strokePath (needle, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillEllipse (cx - 2.5f, cy - 2.5f, 5.0f, 5.0f);
}
} // namespace

void paintColouredKnobStrip (juce::Graphics& g, int, int)
{
    // The knobs that use this strip are bipolar: the arc grows from the top either way.
    for (int f = 0; f < kColouredKnobFrames; ++f)
        ArtStyle::paintKnob (g, (float) (f * kFrameSize) + 24.0f, 24.0f, (float) f / (float) (kColouredKnobFrames - 1),
                             0.5f, kKnobGreen);
}

void paintPitchRingStrip (juce::Graphics& g, int, int)
{
    for (int f = 0; f < kRingFrames; ++f)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (f * kFrameSize, 0, kFrameSize, kFrameSize);
        paintRingFrame (g, (float) (f * kFrameSize) + 24.0f, 24.0f, f);
    }
}
} // namespace ProductArt
