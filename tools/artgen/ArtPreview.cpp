/*
 * Composes pictures of the artwork in memory: a mock-up of the whole editor, an enlarged crop of
 * one picture, and a sheet of the small ones. The mock-up walks the layout table in order, drops
 * the rows that are hidden themselves or lie in a hidden parent, asks the layout for each position
 * and hands the row to a painter chosen by widget type. Each entry point makes its own picture
 * cache, so a numbered picture is rendered at most once per cache and nothing is kept between
 * calls. The crop can also take the mock-up as its source.
 */
#include "tools/artgen/ArtPreview.h"

#include "tools/artgen/ArtTable.h"
#include "tools/artgen/PixelFont.h"

#include "editor/layout/EditorLayout.h"
#include "editor/toolkit/WidgetFactory.h"

#include <map>

namespace ArtPreview
{
namespace
{
namespace T = WidgetTypeId;

class Pictures
{
public:
    // Named pictures share id 0 and could not be told apart in a map keyed by id, so they are left
    // out.
    Pictures()
    {
        for (const auto& a : allArt())
            if (a.id != 0)
                art[a.id] = a;
    }

    // Renders on first request and answers from the cache afterwards. An unknown id gives a null
    // image, which is cached as well, so callers must cope with an invalid picture.
    juce::Image get (int id)
    {
        auto found = rendered.find (id);
        if (found != rendered.end())
            return found->second;
        auto source = art.find (id);
        const auto image = source == art.end() ? juce::Image() : renderArt (source->second);
        rendered[id] = image;
        return image;
    }

private:
    std::map<int, ArtImage> art;
    std::map<int, juce::Image> rendered;
};

/** Whether the widget itself shows, as the editor's rules decide for the first voice page and
    the first LFO: with tempo sync, the diatonic mode and the tracking panel off, or (alternate)
    all three on. */
bool showsItself (const EditorLayout::Row& row, bool alternate)
{
    using namespace EditorLayout;
    // Voices 2 to 5 are ruled out by their panels alone; shown() then drops everything inside them
    // through the parent chain.
    for (int voice = 2; voice <= 5; ++voice)
        if (row.id == voicePanel (voice))
            return false;
    // A widget of a voice has the id of its voice panel plus a fixed offset, so B plus an offset
    // names a widget of voice 1.
    const int B = voicePanel (1);
    if (row.id == B + VoiceOffset::delayTime || row.id == B + VoiceOffset::tune || row.id == kLfoPanel)
        return ! alternate;
    if (row.id == B + VoiceOffset::syncTime || row.id == B + VoiceOffset::diatonicTune || row.id == kTrackingPanel
        || row.id == kTimeSnapBox)
        return alternate;
    // The free rate shows and the synced rate stays hidden for all four LFOs, whichever variant is
    // drawn. These ids are settled here and never reach the table's own visible flag.
    for (int lfo = 1; lfo <= 4; ++lfo)
        if (row.id == lfoSyncRate (lfo))
            return false;
        else if (row.id == lfoRate (lfo))
            return true;
    return row.visible;
}

bool shown (const EditorLayout::Row& row, bool alternate)
{
    // Climbs from the row to its outermost parent; one hidden ancestor hides the row. The climb
    // ends when find() has no row for the parent id.
    for (const auto* r = &row; r != nullptr; r = EditorLayout::find (r->parent))
        if (! showsItself (*r, alternate))
            return false;
    return true;
}

/** A made-up value per widget, so neighbouring knobs do not all look alike. */
float sampleValue (int widgetId)
{
    // 37 shares no factor with 100, so a hundred consecutive ids get a hundred different values
    // from 0 to 1. Id 1 gives 37 / 99 = 0.37 and id 2 gives 74 / 99 = 0.75.
    return (float) ((widgetId * 37) % 100) / 99.0f;
}

void drawFrame (juce::Graphics& g, const juce::Image& strip, int x, int y, int frame, int size = 48)
{
    // Frames lie side by side in the strip, so frame 38 at size 48 is read from x = 1824.
    if (strip.isValid())
        g.drawImage (strip, x, y, size, size, frame * size, 0, size, size);
}

void drawValueText (juce::Graphics& g, const juce::String& text, int x, int y, int width)
{
    PixelFont::paintText (g, text, x + (width - PixelFont::textWidth (text)) / 2, y, juce::Colour (0xffe8e8e8));
}

void drawWidget (juce::Graphics& g, Pictures& pictures, const EditorLayout::Row& row, int x, int y, int w)
{
    const float v = sampleValue (row.id);
    switch (row.type)
    {
        case T::container:
            if (row.images[0] != 0)
                g.drawImageAt (pictures.get (row.images[0]), x, y);
            break;
        case T::rotary:
        case T::colouredRotary:
            // The value reaches at most 1, so the frame stays within 0 to 255, the range of the
            // 256-frame strip 12.
            drawFrame (g, pictures.get (row.type == T::rotary ? 10000 : 12), x, y, (int) (v * 255.0f));
            drawValueText (g, juce::String (juce::roundToInt (v * 100.0f)) + "%", x, y + 52, w);
            break;
        case T::pitchDisplay:
            drawFrame (g, pictures.get (41), x, y, 38);
            drawValueText (g, "A#4", x, y + 52, w);
            break;
        case T::button:
        case T::radioButton:
        case T::toggleRadio:
            // In a radio group the button with value 1 is drawn with picture 10005 and the others
            // with 10006. A negative value means there is no such choice, so the sample value
            // decides.
            g.drawImageAt (pictures.get (row.radioValue == 1 || (row.radioValue < 0 && v > 0.5f) ? 10005 : 10006), x, y);
            break;
        case T::combo:
            g.drawImageAt (pictures.get (10014), x, y);
            PixelFont::paintText (g, "LFO 1", x + 3, y + 4, juce::Colour (0xffe8e8e8));
            break;
        case T::vuMeter:
            g.drawImageAt (pictures.get (10008), x, y);
            // The meter strip holds frames 3 pixels wide and 71 high. A value of 0.374 picks frame
            // 37, read from x = 111.
            g.drawImage (pictures.get (10009), x + 2, y + 1, 3, 71, 3 * (int) (v * 100.0f), 0, 3, 71);
            break;
        case T::sizeableRadioButton:
            g.drawImageAt (pictures.get (row.radioValue == 0 ? row.images[1] : row.images[0]), x, y);
            break;
        case T::sizeableButton:
        case T::partsetOpen:
        case T::partsetSave:
            g.drawImageAt (pictures.get (row.images[0]), x, y);
            break;
        case T::grid:
            // The five tap handles, pictures 15 to 19, climb from lower left to upper right: voice
            // 0 at (30, 200) and voice 4 at (210, 48) within the grid.
            for (int voice = 0; voice < 5; ++voice)
                g.drawImageAt (pictures.get (15 + voice), x + 30 + 45 * voice, y + 200 - 38 * voice);
            break;
        // Widget types without a case leave the background as it is.
        default: break;
    }
}
} // namespace

juce::Image editor (bool alternate)
{
    Pictures pictures;
    juce::Image image (juce::Image::ARGB, EditorLayout::kEditorWidth, EditorLayout::kEditorHeight, true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xffd8d8d8));
    g.setColour (juce::Colour (0xff6a6a6a));
    g.fillRect (2, 2, 776, 26);
    g.setColour (juce::Colour (0xff484848));
    g.fillRect (3, 3, 774, 24);
    int x = 6;
    // The first picture takes a 296 pixel step and the rest 53, which puts the five at x = 6, 302,
    // 355, 408 and 461.
    for (const int id : { 10031, 10034, 10037, 10040, 10043 })
    {
        g.drawImageAt (pictures.get (id), x, 5);
        x += id == 10031 ? 296 : 53;
    }
    g.drawImageAt (pictures.get (10002), 749, 496);
    g.drawImageAt (pictures.get (10004), 763, 496);
    PixelFont::paintText (g, "Status: ready", 10, 501, juce::Colour (0xff303030));

    // Later rows paint over earlier ones, so a container has to come before its children in the
    // table or its picture would cover them.
    for (const auto& row : EditorLayout::rows())
    {
        if (! shown (row, alternate))
            continue;
        int px = 0, py = 0, w = 0, h = 0;
        EditorLayout::positionInEditor (row.id, px, py);
        EditorLayout::sizeOnScreen (row, w, h);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, EditorLayout::kEditorWidth, EditorLayout::kEditorHeight);
        drawWidget (g, pictures, row, px, py, w);
    }
    return image;
}

juce::Image zoom (int imageId, juce::Rectangle<int> area, int scale)
{
    Pictures pictures;
    // Ids 0 and -1 stand for the two editor variants and do not go through the picture cache made
    // here.
    const auto source = imageId == 0 ? editor (false) : imageId == -1 ? editor (true) : pictures.get (imageId);
    // Checked before the image is made, because its size is the area times the scale.
    if (! source.isValid() || scale < 1 || area.isEmpty())
        return {};
    juce::Image image (juce::Image::ARGB, area.getWidth() * scale, area.getHeight() * scale, true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff45454a));
    // Low quality resampling keeps each source pixel a hard-edged square instead of blurring it
    // into its neighbours.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (source, 0, 0, image.getWidth(), image.getHeight(), area.getX(), area.getY(), area.getWidth(),
                 area.getHeight());
    return image;
}

juce::Image sheet (int scale)
{
    // The product's small pictures (ids below the toolkit's), in id order, eight to a row.
    Pictures pictures;
    std::vector<juce::Image> small;
    // The size limit fits the 80 pixel cell: with the 2 pixel margin the tallest picture ends at
    // 79, short of the next row.
    for (const auto& a : allArt())
        if (a.id != 0 && a.id < 10000 && a.width <= 73 && a.height <= 77)
            small.push_back (pictures.get (a.id));
    constexpr int cell = 80, columns = 8;
    // Rounds up, so a partly filled last row still gets its space: 9 pictures give (9 + 7) / 8 = 2
    // rows.
    const int rows = ((int) small.size() + columns - 1) / columns;
    juce::Image image (juce::Image::ARGB, columns * cell * scale, rows * cell * scale, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff45454a));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (size_t i = 0; i < small.size(); ++i)
    {
        const auto& p = small[i];
        const int x = (int) (i % columns) * cell * scale, y = (int) (i / columns) * cell * scale;
        g.drawImage (p, x + 2 * scale, y + 2 * scale, p.getWidth() * scale, p.getHeight() * scale, 0, 0, p.getWidth(),
                     p.getHeight());
    }
    return image;
}
} // namespace ArtPreview
