// The main panel (image 1): the body with its drop shadow, the voice area with the captions and
// knob seats of the voice controls and its modulation row, the XY grid's field, the Volume and
// sync boxes and the logo. Every caption and seat is placed from the editor's layout table, so
// the picture follows the widgets.

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/PixelFont.h"
#include "tools/artgen/ProductArt.h"
#include "tools/artgen/ProductLogo.h"
#include "tools/artgen/ProductStyle.h"

#include "editor/layout/EditorLayout.h"

using namespace ProductStyle;

namespace ProductArt
{
namespace
{
constexpr int kMain = EditorLayout::kMainPanel;

juce::Rectangle<int> onMain (int widgetId)
{
    return placeOf (widgetId, kMain);
}

juce::Rectangle<int> unionOf (std::initializer_list<int> widgetIds)
{
    juce::Rectangle<int> area;
    for (const int id : widgetIds)
        area = area.isEmpty() ? onMain (id) : area.getUnion (onMain (id));
    return area;
}

/** The knob seats and captions of one voice page; every page shares the rectangle, so voice 1's
    widgets stand for all five. */
void paintVoiceArea (juce::Graphics& g)
{
    using namespace EditorLayout::VoiceOffset;
    const int B = EditorLayout::voicePanel (1);
    const auto area = onMain (B);
    paintSection (g, area);

    // Voice selector: a header left of the five numbered buttons above the page.
    const auto firstRadio = onMain (EditorLayout::kFirstVoiceRadio);
    const juce::String voice ("Voice");
    paintHeader (g, voice, firstRadio.getX() - 7 - PixelFont::textWidth (voice),
                 firstRadio.getY() + (firstRadio.getHeight() - PixelFont::kCapHeight) / 2, 0);

    const std::pair<int, const char*> buttons[] = { { on, "on" },           { echoShift, "echo shift" },
                                                    { diatonic, "diatonic" }, { filterOff, "off" },
                                                    { filterLowPass, "LP" },  { filterBandPass, "BP" },
                                                    { filterHighPass, "HP" } };
    for (const auto& [offset, text] : buttons)
        paintCaptionAbove (g, onMain (B + offset), text);

    // The filter choices as one group, named right of the last one.
    const auto firstFilter = onMain (B + filterOff), lastFilter = onMain (B + filterHighPass);
    const juce::String filter ("filter");
    paintCaption (g, filter, lastFilter.getRight() + 8, PixelFont::textWidth (filter),
                  firstFilter.getY() + (firstFilter.getHeight() - PixelFont::kCapHeight) / 2);

    const std::pair<int, const char*> knobs[] = { { delayTime, "time" }, { feedback, "feedback" }, { tune, "tune" },
                                                  { cutoff, "cutoff" },  { res, "res" },           { pan, "pan" },
                                                  { wetVolume, "volume" } };
    for (const auto& [offset, text] : knobs)
    {
        const auto knob = onMain (B + offset);
        paintKnobSeat (g, knob.getX(), knob.getY());
        paintCaptionAbove (g, knob, text);
    }

    // The modulation row: a sunk strip holding a source box above each amount knob.
    const auto firstSource = onMain (B + timeModSource);
    const auto row = juce::Rectangle<int> (area.getX() + 3, firstSource.getY() - 24, area.getWidth() - 6,
                                           area.getBottom() - 3 - (firstSource.getY() - 24));
    paintInset (g, row);
    paintHeader (g, "Modulation", firstSource.getX() + 2, row.getY() + 6, row.getRight() - 8);
    for (const int offset : { timeMod, feedbackMod, tuneMod, cutoffMod, resMod, panMod, volumeMod })
    {
        const auto knob = onMain (B + offset);
        paintKnobSeat (g, knob.getX(), knob.getY());
    }
}

void paintGridField (juce::Graphics& g)
{
    const auto field = onMain (EditorLayout::kGrid);
    const auto f = field.toFloat();

    // A sunk frame: dark above and left, lit below and right.
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.fillRoundedRectangle (f.expanded (2.0f).translated (0.0f, 1.0f), 3.0f);
    g.setColour (juce::Colour (0xff0c0c0e));
    g.fillRoundedRectangle (f.expanded (2.0f), 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff202024), f.getCentreX(), f.getCentreY(),
                                             Colours::field, f.getX(), f.getY(), true));
    g.fillRect (field);

    // Lines every tenth of the field, the middle ones stronger.
    for (int k = 1; k < 10; ++k)
    {
        const int dx = field.getX() + field.getWidth() * k / 10;
        const int dy = field.getY() + field.getHeight() * k / 10;
        g.setColour (k == 5 ? juce::Colour (0xff3a3a42) : juce::Colour (0xff26262c));
        g.fillRect (dx, field.getY() + 1, 1, field.getHeight() - 2);
        g.fillRect (field.getX() + 1, dy, field.getWidth() - 2, 1);
    }
}

void paintLevelBox (juce::Graphics& g)
{
    const auto input = onMain (20001), output = onMain (20002);
    const auto content = unionOf ({ 20001, 20002, EditorLayout::kInputMeterLeft, EditorLayout::kOutputMeterRight });
    const auto box = juce::Rectangle<int>::leftTopRightBottom (content.getX() - 8, content.getY() - 38,
                                                               content.getRight() + 8, content.getBottom() + 9);
    paintSection (g, box);
    const juce::String volume ("Volume");
    paintHeader (g, volume, box.getX() + (box.getWidth() - PixelFont::textWidth (volume)) / 2, box.getY() + 7, 0);
    for (const auto& [knob, text] : { std::pair<juce::Rectangle<int>, const char*> { input, "input" },
                                      std::pair<juce::Rectangle<int>, const char*> { output, "output" } })
    {
        paintKnobSeat (g, knob.getX(), knob.getY());
        paintCaptionAbove (g, knob, text);
    }
}

void paintSyncBox (juce::Graphics& g, int top)
{
    const auto button = onMain (20016);
    const auto content = unionOf ({ 20016, EditorLayout::kTimeSnapBox });
    const auto box = juce::Rectangle<int>::leftTopRightBottom (button.getX() - 8, top, content.getRight() + 6,
                                                               content.getBottom() + 6);
    paintSection (g, box);
    paintCaptionAbove (g, button, "sync");

    // Where the time-snap box shows while tempo sync is on: an empty slot with its caption dimmed.
    const auto slot = onMain (EditorLayout::kTimeSnapBox);
    paintInset (g, slot);
    const auto snapKnob = placeOf (20017, EditorLayout::kTimeSnapBox).translated (slot.getX(), slot.getY());
    const juce::String snap ("snap");
    PixelFont::paintText (g, snap, snapKnob.getX() + (snapKnob.getWidth() - PixelFont::textWidth (snap)) / 2,
                          snapKnob.getY() - PixelFont::kCapHeight - 4, Colours::dim.darker (0.4f));
}

void paintLogo (juce::Graphics& g)
{
    // Top right, above the grid's field and ending with it.
    const auto field = onMain (EditorLayout::kGrid);
    constexpr float capHeight = 20.0f;
    const float baseline = 28.0f;
    const float nameX = (float) field.getRight() - 1.5f - ProductLogo::width (capHeight);
    ProductLogo::paint (g, nameX, baseline, capHeight);

    const juce::String tagline ("five-voice pitch delay & harmonizer");
    PixelFont::paintText (g, tagline, (int) nameX - 14 - PixelFont::textWidth (tagline),
                          (int) baseline - PixelFont::kCapHeight + 1, Colours::dim);
}
} // namespace

void paintMainPanel (juce::Graphics& g, int, int)
{
    // Nothing may reach the status bar below the panel or past the editor's right edge.
    g.reduceClipRegion (0, 0, kVisibleWidth, kVisibleHeight);

    const auto body = juce::Rectangle<int> (0, 0, 764, 452);
    paintDropShadow (g, body, 8);
    paintRaised (g, body, { juce::Colour (0xff141416), Colours::bodyTop, Colours::bodyBottom, 6.0f, 0.12f });

    paintVoiceArea (g);
    paintSection (g, onMain (EditorLayout::kLfoPanel));
    paintGridField (g);

    const int lowerBoxesTop = onMain (EditorLayout::kInputMeterLeft).getY() - 38;
    paintLevelBox (g);
    paintSyncBox (g, lowerBoxesTop);
    paintLogo (g);
}
} // namespace ProductArt
