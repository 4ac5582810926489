// The toolkit's pictures: knob and meter strips, lights, buttons with their captions, icons,
// the glyph and digit sheets and the preset manager's labels.

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/ArtTable.h"
#include "tools/artgen/PixelFont.h"

#include "editor/toolkit/BitmapText.h"

using namespace ArtStyle;

namespace
{
using Paint = std::function<void (juce::Graphics&, int, int)>;

// JUCE measures arc angles in radians clockwise from twelve o'clock, so the arcs below that use
// this constant start from the top, not from the right.
constexpr float kPi = juce::MathConstants<float>::pi;

//==============================================================================
// Knob: 256 frames of 48 x 48, value 0 at the left end of a 270 degree sweep.
constexpr int kKnobFrames = 256;
// The centre offsets of 24 in paintKnobStrip are half of this size but written out as numbers, so
// a new size needs both changed.
constexpr int kKnobSize = 48;

// Ignores the picture size it is given and lays the frames out from the constants, so the table
// entry must be kKnobFrames * kKnobSize wide, which is 12288 pixels.
void paintKnobStrip (juce::Graphics& g, int, int)
{
    // Dividing by kKnobFrames - 1 makes the ends exact: frame 0 shows 0, frame 255 shows 1, and
    // frame 51 shows 51 / 255 = 0.2.
    for (int f = 0; f < kKnobFrames; ++f)
        paintKnob (g, (float) (f * kKnobSize) + 24.0f, 24.0f, (float) f / (float) (kKnobFrames - 1), 0.0f, Colours::accent);
}

//==============================================================================
// Level meter: 128 frames of 3 x 71, lit from the bottom in segments of two rows.
constexpr int kMeterFrames = 128;
// The meter background picture is 73 high, which leaves exactly these 71 rows inside its one-pixel
// border; change both together.
constexpr int kMeterHeight = 71;

// The colour depends on the row's own height and not on the level, so a segment keeps its colour
// in every frame that lights it.
juce::Colour meterColour (int rowFromBottom, bool clipped)
{
    if (clipped)
        return Colours::red;
    // Row 0 gives 0 and row 70 gives 1. Rows 0 to 48 are therefore green, rows 49 to 62 accent and
    // rows 63 to 70 deep accent.
    const float t = (float) rowFromBottom / (float) (kMeterHeight - 1);
    if (t < 0.7f)
        return Colours::green;
    if (t < 0.9f)
        return Colours::accent;
    return Colours::accentDeep;
}

// Captures the flag by value, because the returned painter runs after this function has returned.
// The other painter factories below do the same with their arguments.
Paint meterStrip (bool clipped)
{
    return [clipped] (juce::Graphics& g, int, int)
    {
        for (int f = 0; f < kMeterFrames; ++f)
        {
            // Rounds f * 71 / 127 to the nearest row count by adding about half the divisor first.
            // Frame 0 gives 64 / 127 = 0 rows, frame 1 gives 135 / 127 = 1, frame 64 gives 36 and
            // frame 127 gives 71, so only frame 0 is fully dark.
            const int lit = (f * kMeterHeight + kMeterFrames / 2) / (kMeterFrames - 1);
            for (int row = 0; row < juce::jmin (lit, kMeterHeight); ++row)
            {
                // Skipping rows 2, 5, 8 and so on up to 68 makes the gaps. The 71 rows hold 24
                // segments of two rows and 23 gaps, so the top segment is complete.
                if (row % 3 == 2)
                    continue;
                g.setColour (meterColour (row, clipped));
                // Row 0 lands on the bottom line, y = 70. Gaps and rows above the level are not
                // painted at all.
                g.fillRect (f * 3, kMeterHeight - 1 - row, 3, 1);
            }
        }
    };
}

void paintMeterBackground (juce::Graphics& g, int w, int h)
{
    // Fills the whole area with the line colour and then covers all but the outermost pixels,
    // which leaves a one-pixel frame.
    g.setColour (Colours::line);
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour (0xff141416));
    g.fillRect (1, 1, w - 2, h - 2);
}

//==============================================================================
// Glyph sheets.
void paintFontSheet (juce::Graphics& g, int, int)
{
    // The character code alone decides the cell: the remainder by kColumns is the column and the
    // quotient is the row. Codes without a glyph still keep their cell, so the later ones do not
    // move up.
    for (int code = 0; code < 128; ++code)
    {
        const auto* rows = PixelFont::glyphRows (code);
        // A glyph must be at least one pixel narrower than its advance, or it would touch the next
        // character. Null rows, for a code without a glyph, pass the check, which runs in debug
        // builds only.
        jassert (rows == nullptr || PixelFont::rowsWidth (rows) < BitmapFont::advance (code));
        PixelFont::paintRows (g, rows, (code % BitmapFont::kColumns) * BitmapFont::kCellSize,
                              (code / BitmapFont::kColumns) * BitmapFont::kCellSize + PixelFont::kCapRow,
                              Colours::text);
    }
}

void paintDigitSheet (juce::Graphics& g, int, int)
{
    // The 13 cells must fit the 130-pixel sheet in the table, so a digit pitch above 10 would push
    // the last cell off the picture.
    for (int cell = 0; cell < 13; ++cell)
        PixelFont::paintRows (g, PixelFont::digitRows (cell), cell * BitmapFont::kDigitCellPitch, 1, Colours::text);
}

//==============================================================================
// Lights: a MIDI socket symbol split in two pictures, an arrow on either side when active.
void paintSocket (juce::Graphics& g, bool active)
{
    // Coordinates are those of the whole symbol, 28 pixels wide, with the centre at x = 14. The
    // two pictures that show it are 15 and 13 wide.
    const float cx = 14.0f, cy = 7.5f, r = 5.5f;
    const auto colour = active ? Colours::accentDeep : Colours::icon;
    g.setColour (colour);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.2f);
    g.fillRect (cx - 1.0f, cy - r - 0.5f, 2.0f, 2.0f);
    // Five pins on the lower half of a circle of radius 3.2 around the centre. The diagonal ones
    // use 2.3 on both axes, since 3.2 times 0.707 is about 2.3.
    for (const auto& p : { juce::Point<float> (-3.2f, 0.0f), juce::Point<float> (3.2f, 0.0f),
                           juce::Point<float> (-2.3f, 2.3f), juce::Point<float> (2.3f, 2.3f),
                           juce::Point<float> (0.0f, 3.2f) })
        g.fillEllipse (cx + p.x - 0.9f, cy + p.y - 0.9f, 1.8f, 1.8f);
    if (active)
    {
        // Both arrows point outwards, with their tips half a pixel inside the left and right ends
        // of the 28-pixel symbol.
        juce::Path arrows;
        arrows.addTriangle (0.5f, 7.5f, 4.5f, 4.0f, 4.5f, 11.0f);
        arrows.addTriangle (27.5f, 7.5f, 23.5f, 4.0f, 23.5f, 11.0f);
        g.fillPath (arrows);
    }
}

// Each half draws the complete symbol and lets the picture's edge cut it, so the two pictures join
// without a seam when placed side by side.
Paint socketHalf (bool right, bool active)
{
    return [right, active] (juce::Graphics& g, int, int)
    {
        // Puts the origin back when the painter returns, so the shift does not carry over to
        // whatever is drawn next on the same context.
        juce::Graphics::ScopedSaveState save (g);
        // The shift equals the width of the left picture. The right arrow's tip at x = 27.5 then
        // falls at 12.5 in the 13-pixel right half.
        if (right)
            g.setOrigin (-15, 0);
        paintSocket (g, active);
    };
}

//==============================================================================
// Small two-state button with a light strip.
Paint smallButton (int state) // 0 lit, 1 unlit, 2 pressed
{
    return [state] (juce::Graphics& g, int w, int h)
    {
        paintCaptionButton (g, w, h, {}, state == 2 ? ButtonState::pressed : ButtonState::normal);
        // The light is centred vertically and moves down by one pixel when pressed. In the 29 x 19
        // picture it is 17 wide, starting at y = 7.5, or 8.5 when pressed.
        const auto led = juce::Rectangle<float> (6.0f, (float) h / 2.0f - 2.0f + (state == 2 ? 1.0f : 0.0f),
                                                 (float) w - 12.0f, 4.0f);
        // The translucent glow, 1.5 pixels larger on each side, has to go down before the strip
        // that covers its middle. The pressed state shares the unlit colour.
        if (state == 0)
        {
            g.setColour (Colours::accent.withAlpha (0.35f));
            g.fillRoundedRectangle (led.expanded (1.5f), 3.0f);
            g.setColour (Colours::accent);
        }
        else
        {
            g.setColour (juce::Colour (0xff5a4a28));
        }
        g.fillRoundedRectangle (led, 1.5f);
    };
}

//==============================================================================
// Icons.
void paintDownTriangle (juce::Graphics& g, int, int)
{
    juce::Path p;
    p.addTriangle (0.5f, 2.0f, 7.5f, 2.0f, 4.0f, 6.5f);
    g.setColour (Colours::text);
    g.fillPath (p);
}

Paint chevrons (bool right, bool lit)
{
    return [right, lit] (juce::Graphics& g, int w, int h)
    {
        juce::Path p;
        // Each chevron is its own sub-path with the point at dx and both arms 3.5 pixels to its
        // right, so the pair points left.
        for (float dx : { 1.5f, 6.0f })
        {
            p.startNewSubPath (dx + 3.5f, 4.5f);
            p.lineTo (dx, (float) h / 2.0f);
            p.lineTo (dx + 3.5f, (float) h - 4.5f);
        }
        // Mirrors by x -> w - x: at width 11 a point at 1.5 moves to 9.5. The scale must come
        // before the translation, otherwise the path ends up left of the picture.
        if (right)
            p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float) w, 0.0f));
        g.setColour (lit ? Colours::accent : Colours::text.darker (0.25f));
        g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    };
}

Paint folderIcon (juce::Colour colour)
{
    return [colour] (juce::Graphics& g, int, int)
    {
        // The tab and back are painted first in the darker shade. The front starts 1.5 pixels
        // lower and covers the rest, so a dark strip stays visible above it.
        g.setColour (colour.darker (0.3f));
        g.fillRoundedRectangle (1.0f, 2.0f, 6.0f, 3.0f, 1.0f);
        g.fillRoundedRectangle (1.0f, 3.5f, 12.0f, 9.0f, 1.2f);
        g.setColour (colour);
        g.fillRoundedRectangle (1.0f, 5.0f, 12.0f, 7.5f, 1.2f);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (2, 5, 10, 1);
    };
}

Paint documentIcon (juce::Colour colour)
{
    return [colour] (juce::Graphics& g, int, int)
    {
        // The outline skips the top right corner, going from (7.5, 0.5) to (10.5, 3.5), which
        // draws the page's cut corner. The fill comes before the stroke so that it does not cover
        // the inner half of the line.
        juce::Path page;
        page.startNewSubPath (1.5f, 0.5f);
        page.lineTo (7.5f, 0.5f);
        page.lineTo (10.5f, 3.5f);
        page.lineTo (10.5f, 13.5f);
        page.lineTo (1.5f, 13.5f);
        page.closeSubPath();
        g.setColour (juce::Colours::white);
        g.fillPath (page);
        g.setColour (colour);
        g.strokePath (page, juce::PathStrokeType (1.0f));
        paintNote (g, 3.5f, 11.5f, colour);
    };
}

void paintBranchIcon (juce::Graphics& g, int, int)
{
    // The lines come first because the dots cover their ends: the branch at row 7 stops at x = 9,
    // inside the dot that spans 8 to 13.
    g.setColour (Colours::green.darker (0.2f));
    g.fillRect (3, 3, 1, 10);
    g.fillRect (3, 7, 6, 1);
    g.fillRect (3, 12, 6, 1);
    g.setColour (Colours::green);
    for (const auto& p : { juce::Point<float> (3.5f, 2.5f), juce::Point<float> (10.5f, 7.5f), juce::Point<float> (10.5f, 12.5f) })
        g.fillEllipse (p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f);
}

void paintSpeakerIcon (juce::Graphics& g, int, int h)
{
    juce::Path body;
    body.startNewSubPath (1.0f, 5.0f);
    body.lineTo (4.0f, 5.0f);
    body.lineTo (7.5f, 1.5f);
    body.lineTo (7.5f, (float) h - 1.5f);
    body.lineTo (4.0f, (float) h - 5.0f);
    body.lineTo (1.0f, (float) h - 5.0f);
    body.closeSubPath();
    g.setColour (Colours::icon);
    g.fillPath (body);
    juce::Path wave;
    // Sweeps from 36 to 144 degrees clockwise from the top, an arc centred on the right-hand side,
    // level with the middle of the speaker.
    wave.addCentredArc (7.5f, (float) h / 2.0f, 4.0f, 4.0f, 0.0f, 0.2f * kPi, 0.8f * kPi, true);
    g.strokePath (wave, juce::PathStrokeType (1.2f));
}

void paintSeparator (juce::Graphics& g, int, int h)
{
    g.setColour (Colours::line);
    g.fillRect (0, 2, 1, h - 4);
}

Paint transportIcon (bool stop, juce::Colour colour)
{
    return [stop, colour] (juce::Graphics& g, int w, int h)
    {
        g.setColour (colour);
        if (stop)
        {
            g.fillRoundedRectangle (4.0f, 4.0f, (float) w - 8.0f, (float) h - 8.0f, 1.5f);
            return;
        }
        juce::Path p;
        p.addTriangle (5.0f, 3.5f, 5.0f, (float) h - 3.5f, (float) w - 3.5f, (float) h / 2.0f);
        g.fillPath (p);
    };
}

Paint magnifier (juce::Colour colour)
{
    return [colour] (juce::Graphics& g, int, int)
    {
        g.setColour (colour);
        g.drawEllipse (1.5f, 1.5f, 8.0f, 8.0f, 1.6f);
        juce::Path handle;
        // The handle starts about 4.6 from the ring's centre, inside the ring's stroke, which
        // reaches from 3.2 to 4.8, so no gap shows between them.
        handle.startNewSubPath (8.5f, 9.0f);
        handle.lineTo (12.5f, 13.5f);
        g.strokePath (handle, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
}

Paint undoArrow (bool redo, juce::Colour colour)
{
    return [redo, colour] (juce::Graphics& g, int w, int)
    {
        juce::Path p;
        // Runs clockwise over the top, from 108 degrees left of it to 99 degrees right of it.
        p.addCentredArc (10.5f, 11.0f, 6.0f, 5.0f, 0.0f, -0.6f * kPi, 0.55f * kPi, true);
        g.setColour (colour);
        juce::Path head;
        head.addTriangle (1.5f, 6.0f, 8.5f, 2.0f, 8.5f, 10.0f);
        juce::Path stroked;
        // Turns the arc into a filled outline so that it and the arrow head form one path, which
        // is mirrored and filled in one go. Redo moves the head's tip from x = 1.5 to 19.5 at
        // width 21.
        juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (stroked, p);
        stroked.addPath (head);
        if (redo)
            stroked.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float) w, 0.0f));
        g.fillPath (stroked);
    };
}

// Draws the notes, 7 pixels apart, and a value box from boxX to the right edge. With one note and
// a box at 18, the 55-pixel picture gets a box 37 wide.
Paint tempoField (int notes, int boxX)
{
    return [notes, boxX] (juce::Graphics& g, int w, int h)
    {
        for (int n = 0; n < notes; ++n)
            paintNote (g, 1.0f + 7.0f * (float) n, (float) h - 2.0f, Colours::icon);
        // Two short bars form an equals sign at x = 10 to 14, between the single note and the box.
        // A second note would start at x = 8 and take that space.
        if (notes == 1)
        {
            g.setColour (Colours::icon);
            g.fillRect (10, 6, 5, 1);
            g.fillRect (10, 9, 5, 1);
        }
        paintValueBox (g, boxX, w - boxX, h);
    };
}

//==============================================================================
Paint button (const juce::String& caption, ButtonState state)
{
    return [caption, state] (juce::Graphics& g, int w, int h) { paintCaptionButton (g, w, h, caption, state); };
}

Paint label (const juce::String& text)
{
    return [text] (juce::Graphics& g, int, int) { paintLabel (g, text); };
}

Paint valueBox()
{
    return [] (juce::Graphics& g, int w, int h) { paintValueBox (g, 0, w, h); };
}

// Takes three consecutive ids from firstId, so the next set must start at least three higher. Each
// caption is drawn into a fixed width that does not adapt to the text.
void addButtonSet (std::vector<ArtImage>& out, int firstId, int w, const juce::String& caption)
{
    // Normal, pressed, highlighted.
    out.push_back ({ firstId, {}, w, 20, button (caption, ButtonState::normal) });
    out.push_back ({ firstId + 1, {}, w, 20, button (caption, ButtonState::pressed) });
    out.push_back ({ firstId + 2, {}, w, 20, button (caption, ButtonState::highlighted) });
}

// The picture is as wide as the measured text plus two pixels, so changing the text also changes
// the picture's size.
void addLabel (std::vector<ArtImage>& out, int id, const juce::String& text, int height)
{
    out.push_back ({ id, {}, PixelFont::textWidth (text) + 2, height, label (text) });
}
} // namespace

// Each entry gives the id, the size and the painter, which receives that size when it needs it.
// File names stay empty until the loop at the end, so a new entry must be added before that loop.
std::vector<ArtImage> toolkitArt()
{
    std::vector<ArtImage> art;
    art.push_back ({ 10000, {}, kKnobFrames * kKnobSize, kKnobSize, paintKnobStrip });
    art.push_back ({ 10001, {}, 15, 15, socketHalf (false, true) });
    art.push_back ({ 10002, {}, 15, 15, socketHalf (false, false) });
    art.push_back ({ 10003, {}, 13, 15, socketHalf (true, true) });
    art.push_back ({ 10004, {}, 13, 15, socketHalf (true, false) });
    art.push_back ({ 10005, {}, 29, 19, smallButton (0) });
    art.push_back ({ 10006, {}, 29, 19, smallButton (1) });
    art.push_back ({ 10007, {}, 29, 19, smallButton (2) });
    art.push_back ({ 10008, {}, 7, 73, paintMeterBackground });
    // The normal and clipped strips have the same frames and size, 384 x 71, so one frame index
    // fits both.
    art.push_back ({ 10009, {}, kMeterFrames * 3, kMeterHeight, meterStrip (false) });
    art.push_back ({ 10010, {}, kMeterFrames * 3, kMeterHeight, meterStrip (true) });
    // Both sheets come from the same painter and hold identical glyphs under two ids.
    art.push_back ({ 10011, {}, 256, 128, paintFontSheet });
    art.push_back ({ 10012, {}, 256, 128, paintFontSheet });
    art.push_back ({ 10013, {}, 55, 15, tempoField (1, 18) });
    art.push_back ({ 10014, {}, 51, 15, valueBox() });
    art.push_back ({ 10015, {}, 48, 15, tempoField (2, 16) });
    art.push_back ({ 10018, {}, 130, 11, paintDigitSheet });
    art.push_back ({ 10019, {}, 8, 8, paintDownTriangle });
    art.push_back ({ 10020, {}, 11, 17, chevrons (false, false) });
    art.push_back ({ 10021, {}, 11, 17, chevrons (false, true) });
    art.push_back ({ 10022, {}, 11, 17, chevrons (true, false) });
    art.push_back ({ 10023, {}, 11, 17, chevrons (true, true) });
    art.push_back ({ 10024, {}, 14, 14, folderIcon (Colours::blue) });
    art.push_back ({ 10025, {}, 14, 14, folderIcon (juce::Colour (0xff8e8e92)) });
    art.push_back ({ 10026, {}, 12, 14, documentIcon (Colours::blue) });
    art.push_back ({ 10027, {}, 12, 14, documentIcon (juce::Colour (0xff8e8e92)) });
    art.push_back ({ 10028, {}, 15, 15, paintBranchIcon });
    art.push_back ({ 10029, {}, 13, 14, paintSpeakerIcon });
    art.push_back ({ 10030, {}, 1, 20, paintSeparator });
    addButtonSet (art, 10031, 52, "New");
    addButtonSet (art, 10034, 52, "A / B");
    addButtonSet (art, 10037, 52, "Save");
    addButtonSet (art, 10040, 52, "MIDI");
    addButtonSet (art, 10043, 52, "Options");
    addButtonSet (art, 10046, 62, "OK");
    addButtonSet (art, 10049, 62, "Cancel");
    addButtonSet (art, 10052, 62, "Apply");
    addButtonSet (art, 10055, 62, "View");
    addButtonSet (art, 10058, 32, ">>");
    addButtonSet (art, 10061, 62, "New");
    art.push_back ({ 10064, {}, 18, 18, transportIcon (false, Colours::icon) });
    art.push_back ({ 10065, {}, 18, 18, transportIcon (false, Colours::textDim) });
    art.push_back ({ 10066, {}, 18, 18, transportIcon (false, Colours::green) });
    art.push_back ({ 10067, {}, 18, 18, transportIcon (true, Colours::icon) });
    art.push_back ({ 10068, {}, 18, 18, transportIcon (true, Colours::textDim) });
    art.push_back ({ 10069, {}, 18, 18, transportIcon (true, Colours::red) });
    art.push_back ({ 10070, {}, 14, 15, magnifier (Colours::icon) });
    art.push_back ({ 10071, {}, 14, 15, magnifier (Colours::textDim) });
    // Has a fixed size of 34 x 10, unlike the labels after it, whose width follows their text.
    art.push_back ({ 10072, {}, 34, 10, label ("Name:") });
    addLabel (art, 10073, "Category:", 11);
    addLabel (art, 10074, "Bank:", 11);
    addLabel (art, 10075, "Folders:", 11);
    addLabel (art, 10076, "Presets:", 11);
    addLabel (art, 10077, "Tags:", 11);
    addLabel (art, 10078, "Author:", 11);
    addLabel (art, 10079, "Notes:", 11);
    addLabel (art, 10080, "Search:", 11);
    addLabel (art, 10081, "Preset Info:", 11);
    addLabel (art, 10082, "MIDI Programs:", 11);
    addLabel (art, 10083, "Drop presets here", 11);
    art.push_back ({ 10084, {}, 66, 21, valueBox() });
    art.push_back ({ 10085, {}, 66, 21, valueBox() });
    art.push_back ({ 10086, {}, 21, 20, undoArrow (false, Colours::text) });
    art.push_back ({ 10087, {}, 21, 20, undoArrow (false, juce::Colour (0xff6a6a6e)) });
    art.push_back ({ 10088, {}, 21, 20, undoArrow (false, Colours::accent) });
    art.push_back ({ 10089, {}, 21, 20, undoArrow (true, Colours::text) });
    art.push_back ({ 10090, {}, 21, 20, undoArrow (true, juce::Colour (0xff6a6a6e)) });
    art.push_back ({ 10091, {}, 21, 20, undoArrow (true, Colours::accent) });

    // Needs the reference, since a copy would lose the name. Deriving it from the id keeps the two
    // from drifting apart.
    for (auto& a : art)
        a.fileName = artFileName (a.id);
    return art;
}
