// The toolkit's look-and-feel: its colour set, the font height it hands out, and the stock
// components it draws.

#include "support/toolkit_fixture.h"

// Checks how the look-and-feel is found through JUCE's default, and what it then hands out and
// paints. The first test sets JUCE up itself, so that it can begin with nothing installed. The
// other two use the fixture's lookAndFeel: one reads its values, the other calls its drawing
// methods directly on an image in memory and compares single pixels.
TEST (KUVLookAndFeel, IsFoundOnlyWhenItIsJuceDefault)
{
    // Declared before lf so that it is destroyed after it: the look-and-feel goes while JUCE is
    // still up.
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (getKuvLookAndFeel(), nullptr);
    // With nothing installed the height falls back to 12.
    EXPECT_EQ (getKuvDefaultFontHeight(), 12.0f);
    KUVLookAndFeel lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    EXPECT_EQ (getKuvLookAndFeel(), &lf);
    // A height other than the fallback of 12 shows that the next reading comes from the installed
    // object.
    lf.setDefaultFontHeight (15.0f);
    EXPECT_EQ (getKuvDefaultFontHeight(), 15.0f);
    // Done while lf still exists, since JUCE must not be left using a destroyed look-and-feel.
    // JUCE then returns to its stock look, which is not a KUVLookAndFeel, so the lookup gives null
    // again.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    EXPECT_EQ (getKuvLookAndFeel(), nullptr);
}

TEST_F (ToolkitUiTest, ColoursOfTheStockComponents)
{
    const std::pair<int, juce::uint32> colours[] = {
        { juce::PopupMenu::textColourId, 0xff161616 },
        { juce::PopupMenu::headerTextColourId, 0xff161616 },
        { juce::PopupMenu::highlightedTextColourId, 0xff161616 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xfff1c250 },
        { juce::TextButton::buttonColourId, 0xff343434 },
        { juce::TextButton::textColourOffId, 0xffffffff },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::Label::textColourId, 0xffffffff },
        { juce::AlertWindow::backgroundColourId, 0xff484848 },
        { juce::AlertWindow::textColourId, 0xffffffff },
        { juce::TextEditor::backgroundColourId, 0xffffffff },
        { juce::TextEditor::textColourId, 0xff000000 },
        { juce::TextEditor::highlightColourId, 0xfff1c250 },
        { juce::TextEditor::highlightedTextColourId, 0xff161616 },
        { juce::TextEditor::outlineColourId, 0xff555555 },
        { juce::ScrollBar::backgroundColourId, 0xff484848 },
        { juce::TreeView::backgroundColourId, 0xffffffff },
        { juce::ListBox::backgroundColourId, 0xffffffff },
        { juce::FileChooserDialogBox::titleTextColourId, 0xffffffff },
    };
    // The id is printed in hex, the way JUCE's headers define colour ids.
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id 0x" << std::hex << id;
    EXPECT_EQ (lookAndFeel.getDefaultFontHeight(), 12.0f);
    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 12);
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 12.0f);
    // A freshly created component picks the colours up from the default look-and-feel.
    juce::TextEditor field;
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId).getARGB(), 0xfff1c250u);
}

TEST_F (ToolkitUiTest, DrawsMenusScrollBarsButtonsAndComboBoxes)
{
    // The image starts fully transparent, so a pixel that nothing painted has alpha 0.
    juce::Image canvas (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (canvas);

    lookAndFeel.drawPopupMenuBackground (g, 60, 40);
    // Black at the left edge and the last corner, white one pixel in from the top left: the border
    // is one pixel wide.
    EXPECT_EQ (canvas.getPixelAt (0, 20).getARGB(), 0xff000000u);
    EXPECT_EQ (canvas.getPixelAt (59, 39).getARGB(), 0xff000000u);
    EXPECT_EQ (canvas.getPixelAt (1, 1).getARGB(), 0xffffffffu);

    juce::ScrollBar bar (true);
    // Back to transparent, so that nothing left from the menu can satisfy the checks on the scroll
    // bar.
    canvas.clear (canvas.getBounds());
    // A vertical bar of 12 by 40 whose thumb covers rows 10 to 17: row 2 is bare track and row 14
    // is thumb.
    lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 40, true, 10, 8, false, false);
    EXPECT_EQ (canvas.getPixelAt (1, 2).getARGB(), 0xff484848u);   // track
    EXPECT_EQ (canvas.getPixelAt (6, 14).getARGB(), 0xffffffffu);  // thumb
    EXPECT_EQ (canvas.getPixelAt (0, 14).getAlpha(), 0);           // one pixel left free

    juce::TextButton button ("b");
    button.setSize (30, 20);
    canvas.clear (canvas.getBounds());
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);
    EXPECT_EQ (canvas.getPixelAt (15, 10).getARGB(), 0xff343434u); // the look-and-feel's colour, not red
    EXPECT_GT (canvas.getPixelAt (0, 10).getBrightness(), canvas.getPixelAt (29, 10).getBrightness()); // raised

    juce::ComboBox box;
    canvas.clear (canvas.getBounds());
    // The arrow's area starts at x 40 and is 20 wide, so x 20 lies in the text part and x 50 in
    // the middle of the arrow's area.
    lookAndFeel.drawComboBox (g, 60, 20, false, 40, 0, 20, 20, box);
    EXPECT_EQ (canvas.getPixelAt (20, 10).getARGB(), 0xffffffffu);
    EXPECT_EQ (canvas.getPixelAt (50, 13).getARGB(), 0xff000000u); // the arrow
    // The caller owns the label that is returned.
    std::unique_ptr<juce::Label> label (lookAndFeel.createComboBoxTextBox (box));
    EXPECT_TRUE (label->getName().isEmpty() && label->getText().isEmpty());
}
