#pragma once
// How the partset tree's rows look: one font, one width rule and one way of painting the
// kind's root row and its partset rows.

#include <juce_gui_basics/juce_gui_basics.h>

class ImageManager;

namespace PartsetItemLook
{
static constexpr int kHeight = 16;
static constexpr int kRootIcon = 10024;
static constexpr int kPartsetIcon = 10026;
static constexpr juce::uint32 kSelectedColour = 0xFFF1C250;
static constexpr juce::uint32 kBackgroundColour = 0xFFFFFFFF;
static constexpr juce::uint32 kTextColour = 0xFF161616;

/** The toolkit's default font height when its look-and-feel is installed, else 12. */
juce::Font font();
/** The text's width in the font, rounded, plus room for the icon. */
int width (const juce::Font& font, const juce::String& text);
/** Background, the icon at (2, 1) and the text from x 19, cut with an ellipsis. */
void paint (juce::Graphics& g, int width, int height, const juce::String& text, bool selected, const juce::Font& font,
            ImageManager* images, int iconId);
} // namespace PartsetItemLook
