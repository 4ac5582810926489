// The two bottom panels (images 13 and 14) and the time-snap box (image 38): section
// backgrounds with group headers, control captions and knob seats, placed from the editor's
// layout table relative to the panel that shows the picture.

#include "tools/artgen/PixelFont.h"
#include "tools/artgen/ProductArt.h"
#include "tools/artgen/ProductStyle.h"

#include "editor/layout/EditorLayout.h"

using namespace ProductStyle;

namespace ProductArt
{
namespace
{
struct Control
{
    int widgetId;
    const char* caption;
};

/** Seats and captions of knobs (or the pitch ring) shown by a panel. */
void paintKnobs (juce::Graphics& g, int panelId, std::initializer_list<Control> knobs)
{
    for (const auto& k : knobs)
    {
        const auto knob = placeOf (k.widgetId, panelId);
        paintKnobSeat (g, knob.getX(), knob.getY());
        paintCaptionAbove (g, knob, k.caption);
    }
}

/** A group header over the knobs from `first` on, its rule stopping short of `ruleEnd`. */
void paintGroupHeader (juce::Graphics& g, int panelId, const juce::String& text, int first, int ruleEnd)
{
    paintHeader (g, text, placeOf (first, panelId).getX() + 2, 11, ruleEnd);
}

/** The header of a group of one control, centred over its column. */
void paintSingleHeader (juce::Graphics& g, int panelId, const juce::String& text, int widget)
{
    const auto column = placeOf (widget, panelId);
    paintHeader (g, text, column.getX() + (column.getWidth() - PixelFont::textWidth (text)) / 2, 11, 0);
}

/** A separator halfway between two neighbouring widgets' columns. */
void paintSeparatorBetween (juce::Graphics& g, int panelId, int leftWidget, int rightWidget, int height)
{
    const int x = (placeOf (leftWidget, panelId).getRight() + placeOf (rightWidget, panelId).getX()) / 2;
    paintSeparator (g, x, 8, height - 16);
}
} // namespace

void paintLfoGrainPanel (juce::Graphics& g, int width, int height)
{
    constexpr int panel = EditorLayout::kLfoPanel;
    paintSection (g, { 0, 0, width, height });

    // LFO: the page selector after the header, then the shown box's sync, rate and shape.
    const auto firstPage = placeOf (EditorLayout::kFirstLfoRadio, panel);
    const auto box = placeOf (EditorLayout::kFirstLfoBox, panel);
    paintHeader (g, "LFO", box.getX() + 2, firstPage.getY() + (firstPage.getHeight() - PixelFont::kCapHeight) / 2, 0);
    paintCaptionAbove (g, placeOf (EditorLayout::lfoTempoSync (1), panel), "sync");
    paintKnobs (g, panel, { { EditorLayout::lfoRate (1), "rate" } });
    paintCaptionAbove (g, placeOf (EditorLayout::lfoShape (1), panel), "shape");

    paintSeparatorBetween (g, panel, EditorLayout::lfoRate (1), 20240, height);
    paintGroupHeader (g, panel, "Grains", 20240, placeOf (20238, panel).getX() - 6);
    paintKnobs (g, panel, { { 20240, "size" }, { 20241, "range" }, { 20242, "shape" } });

    paintSeparatorBetween (g, panel, 20242, 20003, height);
    paintSingleHeader (g, panel, "Dry", 20003);
    paintKnobs (g, panel, { { 20003, "volume" } });
}

void paintTrackingPanel (juce::Graphics& g, int width, int height)
{
    constexpr int panel = EditorLayout::kTrackingPanel;
    paintSection (g, { 0, 0, width, height });

    paintGroupHeader (g, panel, "Sensitivity", 20008, placeOf (20011, panel).getX() - 6);
    paintKnobs (g, panel, { { 20008, "channel" }, { 20013, "highpass" }, { 20014, "lowpass" }, { 20015, "speed" } });

    paintSeparatorBetween (g, panel, 20015, 20009, height);
    paintGroupHeader (g, panel, "Tuning", 20009, placeOf (20010, panel).getRight() - 2);
    paintKnobs (g, panel, { { 20009, "key" }, { 20010, "scale" } });

    paintSeparatorBetween (g, panel, 20010, EditorLayout::kPitchDisplay, height);
    paintSingleHeader (g, panel, "Display", EditorLayout::kPitchDisplay);
    paintKnobs (g, panel, { { EditorLayout::kPitchDisplay, "pitch" } });
}

void paintTimeSnapBox (juce::Graphics& g, int width, int height)
{
    constexpr int box = EditorLayout::kTimeSnapBox;
    paintInset (g, { 0, 0, width, height });
    const auto knob = placeOf (20017, box);
    paintKnobSeat (g, knob.getX(), knob.getY());
    paintCaptionAbove (g, knob, "snap");
}
} // namespace ProductArt
