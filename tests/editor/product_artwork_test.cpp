// The product's pictures as the editor decodes them from the built-in data: ids and sizes, the
// main panel leaving the status bar visible, captions and knob seats where the layout table puts
// the knobs, the film strips and the tap handles' colours.

#include "editor/layout/EditorLayout.h"
#include "editor/toolkit/ToolkitImages.h"
#include "tools/artgen/ArtTable.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
const juce::Colour kCaption { 0xffe8e8e8 };

int luminance (juce::Colour c)
{
    return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10;
}

int saturation (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
}

/** Top left of a widget in the coordinates of the picture that its panel shows. */
juce::Point<int> placeIn (int widgetId, int panelId)
{
    int x = 0, y = 0, px = 0, py = 0;
    EditorLayout::positionInEditor (widgetId, x, y);
    EditorLayout::positionInEditor (panelId, px, py);
    return { x - px, y - py };
}

struct CaptionSpan
{
    int count = 0, left = 1 << 30, right = -1;
};

CaptionSpan captionPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    CaptionSpan span;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == kCaption)
            {
                ++span.count;
                span.left = juce::jmin (span.left, x);
                span.right = juce::jmax (span.right, x);
            }
    return span;
}
} // namespace

TEST (ProductArtwork, EveryIdHasThePictureSizeTheEditorUses)
{
    // id: width x height, as the widgets and panels that show them are laid out.
    const std::map<int, std::pair<int, int>> sizes = {
        { 1, { 800, 495 } },  { 2, { 17, 17 } },  { 3, { 17, 17 } },  { 4, { 17, 17 } },   { 5, { 17, 17 } },
        { 6, { 17, 17 } },    { 7, { 17, 17 } },  { 8, { 17, 17 } },  { 9, { 17, 17 } },   { 10, { 17, 17 } },
        { 11, { 17, 17 } },   { 12, { 12288, 48 } }, { 13, { 431, 108 } }, { 14, { 431, 108 } }, { 15, { 18, 18 } },
        { 16, { 18, 18 } },   { 17, { 18, 18 } }, { 18, { 18, 18 } }, { 19, { 18, 18 } },  { 20, { 50, 17 } },
        { 21, { 50, 17 } },   { 22, { 66, 17 } }, { 23, { 66, 17 } }, { 24, { 17, 39 } },  { 25, { 17, 70 } },
        { 26, { 17, 54 } },   { 27, { 17, 32 } }, { 28, { 40, 17 } }, { 29, { 32, 17 } },  { 30, { 48, 17 } },
        { 31, { 17, 39 } },   { 32, { 17, 70 } }, { 33, { 17, 54 } }, { 34, { 17, 32 } },  { 35, { 40, 17 } },
        { 36, { 32, 17 } },   { 37, { 48, 17 } }, { 38, { 73, 77 } }, { 39, { 17, 17 } },  { 40, { 17, 17 } },
        { 41, { 3072, 48 } }, { 42, { 19, 18 } }, { 43, { 18, 18 } }, { 44, { 19, 18 } },  { 45, { 18, 18 } },
    };

    std::map<int, std::pair<int, int>> generated;
    for (const auto& art : productArt())
        generated[art.id] = { art.width, art.height };
    EXPECT_EQ (generated, sizes);

    for (const auto& [id, size] : sizes)
    {
        const auto image = ToolkitImages::decode (id);
        ASSERT_TRUE (image.isValid()) << "image " << id;
        EXPECT_EQ (image.getWidth(), size.first) << "image " << id;
        EXPECT_EQ (image.getHeight(), size.second) << "image " << id;
    }
}

TEST (ProductArtwork, MainPanelLeavesTheStatusBarVisibleAndCoversTheVoicePage)
{
    const auto panel = ToolkitImages::decode (1);
    ASSERT_TRUE (panel.isValid());
    int panelX = 0, panelY = 0;
    EditorLayout::positionInEditor (EditorLayout::kMainPanel, panelX, panelY);

    // The status bar (editor y 493 to 515) with its label and two lights, and everything past
    // the editor's right edge: not a pixel of the panel may cover them.
    const juce::Rectangle<int> overEditor[] = {
        { 1, 493, 778, 22 },  // status bar
        { 6, 496, 732, 16 },  // status label
        { 749, 496, 15, 15 }, // second activity light
        { 763, 496, 13, 15 }, // MIDI activity light
        { 780, 0, 100, 515 }, // right of the editor
    };
    for (const auto& area : overEditor)
    {
        const auto local = area.translated (-panelX, -panelY).getIntersection (panel.getBounds());
        int covered = 0;
        for (int y = local.getY(); y < local.getBottom(); ++y)
            for (int x = local.getX(); x < local.getRight(); ++x)
                covered += panel.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
        EXPECT_EQ (covered, 0) << "editor area " << area.toString();
    }

    // The voice page lies on solid panel: no host background shows through between its controls.
    const auto page = EditorLayout::find (EditorLayout::voicePanel (1));
    ASSERT_NE (page, nullptr);
    const auto pageArea = juce::Rectangle<int> (page->x, page->y, page->width, page->height);
    int seeThrough = 0;
    for (int y = pageArea.getY(); y < pageArea.getBottom(); ++y)
        for (int x = pageArea.getX(); x < pageArea.getRight(); ++x)
            seeThrough += panel.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ (seeThrough, 0);
}

TEST (ProductArtwork, CaptionsAndSeatsLieOnTheirKnobsColumns)
{
    struct Knob
    {
        int image, panel, widget;
        bool captioned;
    };
    const int B = EditorLayout::voicePanel (1);
    using namespace EditorLayout::VoiceOffset;
    const Knob knobs[] = {
        { 1, EditorLayout::kMainPanel, B + delayTime, true },
        { 1, EditorLayout::kMainPanel, B + feedback, true },
        { 1, EditorLayout::kMainPanel, B + tune, true },
        { 1, EditorLayout::kMainPanel, B + cutoff, true },
        { 1, EditorLayout::kMainPanel, B + res, true },
        { 1, EditorLayout::kMainPanel, B + pan, true },
        { 1, EditorLayout::kMainPanel, B + wetVolume, true },
        { 1, EditorLayout::kMainPanel, B + timeMod, false },
        { 1, EditorLayout::kMainPanel, B + volumeMod, false },
        { 1, EditorLayout::kMainPanel, 20001, true },
        { 1, EditorLayout::kMainPanel, 20002, true },
        { 13, EditorLayout::kLfoPanel, EditorLayout::lfoRate (1), true },
        { 13, EditorLayout::kLfoPanel, 20240, true },
        { 13, EditorLayout::kLfoPanel, 20242, true },
        { 13, EditorLayout::kLfoPanel, 20003, true },
        { 14, EditorLayout::kTrackingPanel, 20008, true },
        { 14, EditorLayout::kTrackingPanel, 20015, true },
        { 14, EditorLayout::kTrackingPanel, 20010, true },
        { 14, EditorLayout::kTrackingPanel, EditorLayout::kPitchDisplay, true },
        { 38, EditorLayout::kTimeSnapBox, 20017, true },
    };
    constexpr int kKnobWidth = 48;

    for (const auto& k : knobs)
    {
        SCOPED_TRACE ("widget " + std::to_string (k.widget) + " on image " + std::to_string (k.image));
        const auto image = ToolkitImages::decode (k.image);
        ASSERT_TRUE (image.isValid());
        const auto at = placeIn (k.widget, k.panel);

        // The seat: the knob's middle sits in a shadow, darker than the panel right above the knob.
        const auto middle = image.getPixelAt (at.x + kKnobWidth / 2, at.y + 26);
        const auto above = image.getPixelAt (at.x + kKnobWidth / 2, at.y - 1);
        EXPECT_LT (luminance (middle) + 25, luminance (above));

        if (! k.captioned)
            continue;
        // The caption: in the rows right above the knob, within its column and centred on it;
        // searched a few pixels either side so that a caption beside the column shows too.
        const auto band = juce::Rectangle<int> (at.x - 4, at.y - 14, kKnobWidth + 8, 14);
        const auto span = captionPixels (image, band);
        ASSERT_GT (span.count, 0);
        EXPECT_GE (span.left, at.x);
        EXPECT_LT (span.right, at.x + kKnobWidth);
        EXPECT_NEAR ((span.left + span.right + 1) / 2.0, at.x + kKnobWidth / 2.0, 2.0);
    }
}

TEST (ProductArtwork, ColouredKnobChangesAtEveryStepAndRestsUnlitInTheMiddle)
{
    const auto strip = ToolkitImages::decode (12);
    ASSERT_TRUE (strip.isValid());
    const auto frameDiffers = [&] (int a, int b)
    {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (strip.getPixelAt (a * 48 + x, y) != strip.getPixelAt (b * 48 + x, y))
                    return true;
        return false;
    };
    for (int f = 1; f < 256; ++f)
        EXPECT_TRUE (frameDiffers (f - 1, f)) << "frames " << f - 1 << " and " << f;

    // The arc starts at the top: the far ends of the track are lit only at the ends of the range.
    const auto trackEndLit = [&] (int frame, bool left)
    {
        // A point on the arc's radius a little inside the track's lower end.
        const float angle = (left ? -0.7f : 0.7f) * juce::MathConstants<float>::pi;
        const int x = frame * 48 + 24 + juce::roundToInt (20.0f * std::sin (angle));
        const int y = 24 - juce::roundToInt (20.0f * std::cos (angle));
        return strip.getPixelAt (x, y).getGreen() > strip.getPixelAt (x, y).getRed() + 40;
    };
    EXPECT_TRUE (trackEndLit (0, true));
    EXPECT_FALSE (trackEndLit (0, false));
    EXPECT_TRUE (trackEndLit (255, false));
    EXPECT_FALSE (trackEndLit (255, true));
    for (int f : { 120, 127, 128, 135 })
    {
        EXPECT_FALSE (trackEndLit (f, true)) << "frame " << f;
        EXPECT_FALSE (trackEndLit (f, false)) << "frame " << f;
    }
}

TEST (ProductArtwork, TuningRingGrowsLeftWhenFlatAndRightWhenSharp)
{
    const auto strip = ToolkitImages::decode (41);
    ASSERT_TRUE (strip.isValid());

    // Coloured samples along the ring on each side of the top (the mark at the top left out).
    const auto litSamples = [&] (int frame, bool left)
    {
        int lit = 0;
        for (int k = 5; k <= 49; ++k)
        {
            const float angle = (left ? -1.0f : 1.0f) * (float) k * 0.02f * juce::MathConstants<float>::pi;
            const int x = frame * 48 + 24 + juce::roundToInt (19.0f * std::sin (angle));
            const int y = 24 - juce::roundToInt (19.0f * std::cos (angle));
            lit += saturation (strip.getPixelAt (x, y)) > 60 ? 1 : 0;
        }
        return lit;
    };

    EXPECT_EQ (litSamples (32, true), 0) << "in tune";
    EXPECT_EQ (litSamples (32, false), 0) << "in tune";
    EXPECT_GT (litSamples (0, true), 35);
    EXPECT_GT (litSamples (63, false), 35);
    int previousLeft = 1 << 30, previousRight = 0;
    for (int f = 0; f < 64; ++f)
    {
        const int left = litSamples (f, true), right = litSamples (f, false);
        EXPECT_TRUE (left == 0 || right == 0) << "frame " << f << " lit on both sides";
        if (f > 32)
            EXPECT_EQ (left, 0) << "frame " << f;
        if (f < 32)
            EXPECT_EQ (right, 0) << "frame " << f;
        EXPECT_LE (left, previousLeft) << "frame " << f;
        EXPECT_GE (right, previousRight) << "frame " << f;
        previousLeft = left;
        previousRight = right;
    }
}

TEST (ProductArtwork, TapHandlesTakeTheVoicesColours)
{
    // Voices 1 to 5: purple, green, blue, orange, red (hues in degrees).
    const float hues[5] = { 275.0f, 130.0f, 212.0f, 32.0f, 3.0f };
    for (int v = 0; v < 5; ++v)
    {
        const auto handle = ToolkitImages::decode (15 + v);
        ASSERT_TRUE (handle.isValid());
        // Left of the number, inside the disc.
        const auto c = handle.getPixelAt (4, 9);
        EXPECT_EQ (c.getAlpha(), 255) << "voice " << v + 1;
        float hue = c.getHue() * 360.0f;
        float distance = std::abs (hue - hues[v]);
        distance = juce::jmin (distance, 360.0f - distance);
        EXPECT_LT (distance, 25.0f) << "voice " << v + 1 << " hue " << hue;
    }
}

TEST (ProductArtwork, AxisWordsRunAlongTheirAxesInBothStates)
{
    // The vertical axis's words read upwards in their tall pictures, the horizontal ones across;
    // the selected face (id + 7) differs from the plain one.
    for (int id = 24; id <= 30; ++id)
    {
        for (const int face : { id, id + 7 })
        {
            const auto image = ToolkitImages::decode (face);
            ASSERT_TRUE (image.isValid()) << "image " << face;
            juce::Rectangle<int> text;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    if (c.getAlpha() == 255 && luminance (c) > 120)
                        text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : text.getUnion ({ x, y, 1, 1 });
                }
            ASSERT_FALSE (text.isEmpty()) << "image " << face;
            const bool upwards = id <= 27;
            if (upwards)
                EXPECT_GT (text.getHeight(), 2 * text.getWidth()) << "image " << face;
            else
                EXPECT_GT (text.getWidth(), 2 * text.getHeight()) << "image " << face;
            // Centred along the axis, with a margin at both ends.
            const int along = upwards ? image.getHeight() : image.getWidth();
            const int start = upwards ? text.getY() : text.getX();
            const int end = upwards ? text.getBottom() : text.getRight();
            EXPECT_LE (std::abs (start - (along - end)), 2) << "image " << face;
        }
        const auto plain = ToolkitImages::decode (id), selected = ToolkitImages::decode (id + 7);
        bool differs = false;
        for (int y = 0; y < plain.getHeight() && ! differs; ++y)
            for (int x = 0; x < plain.getWidth() && ! differs; ++x)
                differs = plain.getPixelAt (x, y) != selected.getPixelAt (x, y);
        EXPECT_TRUE (differs) << "images " << id << " and " << id + 7;
    }
}
