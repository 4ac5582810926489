#pragma once
// The painters of the product's pictures (ids 1 to 45), one file per kind: the panels drawn
// from the layout table, the film strips, the words and digits of the choice buttons, and the
// small icons. ProductArt.cpp puts them in the table with their ids and sizes.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace ProductArt
{
using Paint = std::function<void (juce::Graphics&, int, int)>;

/** Where the main panel's visible body and its shadow must end: the editor is 780 x 515 and its
    status bar starts at editor y 493, so with the panel at (6, 30) only x < 774 and y < 463 of
    the 800 x 495 picture lie over the content area. */
constexpr int kVisibleWidth = 774;
constexpr int kVisibleHeight = 463;

// Panels (ProductPanels.cpp, ProductBottomPanels.cpp).
void paintMainPanel (juce::Graphics& g, int width, int height);
void paintLfoGrainPanel (juce::Graphics& g, int width, int height);
void paintTrackingPanel (juce::Graphics& g, int width, int height);
void paintTimeSnapBox (juce::Graphics& g, int width, int height);

// Film strips (ProductStrips.cpp).
constexpr int kFrameSize = 48;
constexpr int kColouredKnobFrames = 256;
constexpr int kRingFrames = 64;
void paintColouredKnobStrip (juce::Graphics& g, int width, int height);
void paintPitchRingStrip (juce::Graphics& g, int width, int height);

// Choice buttons' faces (ProductLabels.cpp).
Paint digitFace (int digit, bool selected);
Paint wordFace (const juce::String& word, bool upwards, bool selected);
Paint tabFace (const juce::String& word, bool selected);

// Icons (ProductIcons.cpp).
Paint tapHandle (int voice);
Paint padlock (bool closed);
Paint folderIcon (bool highlighted);
Paint floppyIcon (bool highlighted);
} // namespace ProductArt
