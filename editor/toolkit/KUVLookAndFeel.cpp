/*
 * Gives JUCE's stock widgets a flat grey and white style with amber highlights, and builds alert
 * windows with picture buttons. The constructor sets the colours and decodes the button pictures
 * once, and createAlertWindow hands them to each window it makes. The functions at the end share
 * one instance as JUCE's default look-and-feel, guarding the check and the installation with a
 * lock.
 */
#include "editor/toolkit/KUVLookAndFeel.h"

#include "editor/toolkit/KUVAlertWindow.h"
#include "editor/toolkit/ModalOwners.h"
#include "editor/toolkit/ToolkitImages.h"

#include <mutex>

namespace
{
const juce::Colour kPanel (0xff484848);
} // namespace

KUVLookAndFeel::KUVLookAndFeel()
{
    // The name is passed on as the system spells it. Where no Arial is installed, JUCE's own
    // sans-serif choice stays in force.
    for (const auto& name : juce::Font::findAllTypefaceNames())
    {
        if (name.equalsIgnoreCase ("Arial"))
        {
            setDefaultSansSerifTypefaceName (name);
            break;
        }
    }

    const auto buttonColour = juce::Colour (0xff343434);
    // Full contrast against this dark grey gives white, so changing the button colour to a light
    // one would turn the button and label text black.
    const auto buttonText = buttonColour.contrasting (1.0f);
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff161616));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff161616));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff161616));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xfff1c250));
    setColour (juce::TextButton::buttonColourId, buttonColour);
    setColour (juce::TextButton::textColourOffId, buttonText);
    setColour (juce::TextButton::textColourOnId, buttonText);
    setColour (juce::Label::textColourId, buttonText);
    setColour (juce::AlertWindow::backgroundColourId, kPanel);
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xfff1c250));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff161616));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff555555));
    setColour (juce::ScrollBar::backgroundColourId, kPanel);
    setColour (juce::TreeView::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::FileChooserDialogBox::titleTextColourId, juce::Colour (0xffffffff));

    // Normal, highlighted and pressed pictures of OK (10046, 10048, 10047) and Cancel.
    const int ids[6] = { 10046, 10048, 10047, 10049, 10051, 10050 };
    for (int i = 0; i < 6; ++i)
        alertButtonImages[i] = ToolkitImages::decode (ids[i]);
}

KUVLookAndFeel::~KUVLookAndFeel() = default;

void KUVLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                           bool isButtonDown)
{
    // Reads the colour from this look-and-feel and ignores the one passed in, so a background
    // colour set on a single button has no effect here. Pressing the button swaps the light and
    // dark bevel edges, which makes it look sunken.
    const auto c = findColour (juce::TextButton::buttonColourId);
    const int w = button.getWidth(), h = button.getHeight();
    g.setColour (c);
    g.fillRect (0, 0, w, h);
    const auto dark = c.darker (0.4f), light = c.brighter (0.4f);
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, w, h, 1, isButtonDown ? dark : light, isButtonDown ? light : dark, true, true);
}

void KUVLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                  bool ticked, bool isEnabled, bool, bool)
{
    // The disc is 0.7 of the box width and centred vertically: a 20 by 20 box gets a 14 pixel disc
    // starting 3 pixels down.
    const float s = 0.7f * w;
    g.fillEllipse (x, y + (h - s) / 2.0f, s, s);
    if (! ticked)
        return;
    // The tick is laid out on a 9 by 9 grid and then scaled to the box. At 18 by 18 it spans from
    // x + 3 to x + 12 and from y to y + 12.
    juce::Path tick;
    tick.startNewSubPath (1.5f, 3.0f);
    tick.lineTo (3.0f, 6.0f);
    tick.lineTo (6.0f, 0.0f);
    tick.applyTransform (juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y));
    g.setColour (isEnabled ? juce::Colour (0xff000000) : juce::Colour (0xff808080));
    g.strokePath (tick, juce::PathStrokeType (1.2f));
}

juce::AlertWindow* KUVLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String&, const juce::String&, const juce::String&,
                                                      juce::MessageBoxIconType iconType, int numButtons,
                                                      juce::Component* associatedComponent)
{
    // The button captions passed in are not used, since the buttons are pictures. JUCE's caller
    // takes ownership of the returned window.
    auto* window = new KUVAlertWindow (title, message, iconType, associatedComponent);
    // These positions depend on the id order in the constructor: 0 to 2 are OK and 3 to 5 Cancel,
    // each as normal, highlighted, pressed. Reordering the ids would mix up the pictures.
    const KUVAlertWindow::ButtonImages ok { alertButtonImages[0], alertButtonImages[1], alertButtonImages[2] };
    const KUVAlertWindow::ButtonImages cancel { alertButtonImages[3], alertButtonImages[4], alertButtonImages[5] };
    const juce::KeyPress escape (juce::KeyPress::escapeKey), ret (juce::KeyPress::returnKey);
    if (numButtons == 1)
    {
        // With a single button both Escape and Return end the alert with 1, so the user can
        // dismiss it with either key.
        window->addImageButton ("OK", ok, 1, escape, ret);
    }
    else if (numButtons >= 2)
    {
        // OK is added first and ends up left of Cancel, because KUVAlertWindow::resized places the
        // last added button at the right edge. Return gives 1 and Escape gives 0.
        window->addImageButton ("OK", ok, 1, ret);
        window->addImageButton ("Cancel", cancel, 0, escape);
    }
    return window;
}

void KUVLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar&, int width, int height,
                                          int buttonDirection, bool, bool, bool)
{
    const float w = (float) width, h = (float) height;
    juce::Path p;
    // JUCE numbers the directions 0 up, 1 right, 2 down and 3 left. The corners are fractions of
    // the button: at 12 by 12 the up arrow has its tip at (6, 2.4) and its base at y 8.4.
    switch (buttonDirection)
    {
        case 0: p.addTriangle (0.5f * w, 0.2f * h, 0.1f * w, 0.7f * h, 0.9f * w, 0.7f * h); break;
        case 1: p.addTriangle (0.8f * w, 0.5f * h, 0.3f * w, 0.1f * h, 0.3f * w, 0.9f * h); break;
        case 2: p.addTriangle (0.5f * w, 0.8f * h, 0.1f * w, 0.3f * h, 0.9f * w, 0.3f * h); break;
        case 3: p.addTriangle (0.2f * w, 0.5f * h, 0.7f * w, 0.1f * h, 0.7f * w, 0.9f * h); break;
        default: return;
    }
    g.setColour (kPanel);
    g.fillPath (p);
    g.strokePath (p, juce::PathStrokeType (0.5f));
}

void KUVLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    g.setColour (kPanel);
    // The track is inset by one pixel across the bar and runs one pixel past each end. The thumb
    // below is inset by two, so a line of track stays visible on both sides: a vertical bar 12
    // wide has its track from 1 to 11 and its thumb from 2 to 10.
    if (isScrollbarVertical)
        g.fillRect (x + 1, y - 1, width - 2, height + 2);
    else
        g.fillRect (x - 1, y + 1, width + 2, height - 2);
    // JUCE passes a size of 0 when there is no thumb to show; the bare track is then the whole
    // bar.
    if (thumbSize <= 0)
        return;
    g.setColour (juce::Colour (0xffffffff));
    if (isScrollbarVertical)
        g.fillRect (x + 2, thumbStartPosition, width - 4, thumbSize);
    else
        g.fillRect (thumbStartPosition, y + 2, thumbSize, height - 4);
}

int KUVLookAndFeel::getDefaultScrollbarWidth()
{
    return 12;
}

void KUVLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (kPanel);
    // The stroke is centred on the component's edge, so only the inner one of its two pixels
    // shows.
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f, 2.0f);
}

void KUVLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                 juce::DirectoryContentsDisplayComponent* fileList,
                                                 juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                                 juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    const int w = browser.getWidth(), h = browser.getHeight();
    if (currentPathBox != nullptr)
        currentPathBox->setBounds (8, 4, w - 46, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds (w - 32, 4, 24, 22);
    // Starts as the bottom the list would have, so the filename box lands in the same place
    // without a list. For a height of 300 the list runs from 30 to 270 and the box from 274 to
    // 296.
    int listBottom = 30 + h - 60;
    // The display interface is not itself a Component, hence the cast; it also yields null for a
    // null list.
    if (auto* list = dynamic_cast<juce::Component*> (fileList))
    {
        list->setBounds (8, 30, w - 16, h - 60);
        listBottom = list->getBottom();
    }
    if (filenameBox != nullptr)
        filenameBox->setBounds (58, listBottom + 4, w - 66, 22);
}

void KUVLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The black fill shows only as a one pixel border around the white one drawn over it.
    g.setColour (juce::Colour (0xff000000));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (1, 1, width - 2, height - 2);
}

void KUVLookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    // Menus are reported here as they open, much as KUVAlertWindow reports itself from its
    // constructor.
    ModalOwners::noteMenuOpened (menuWindow);
}

juce::Font KUVLookAndFeel::getPopupMenuFont()
{
    return juce::Font (12.0f, juce::Font::plain);
}

void KUVLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                   int buttonW, int buttonH, juce::ComboBox&)
{
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0xff343434));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f, 4.0f);
    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    // A small arrow pointing down: in a 20 by 20 button its tip is at (10, 15) and its base runs
    // from 6 to 14 at y 11.
    arrow.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);
    g.setColour (juce::Colour (0xff000000));
    g.fillPath (arrow);
}

juce::Font KUVLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
}

juce::Label* KUVLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box that asked for the label takes ownership of it.
    return new juce::Label ({}, {});
}

namespace
{
/** Recursive: installing a look-and-feel calls every component's lookAndFeelChanged, which may
    ask for the font height. */
std::recursive_mutex& defaultLookAndFeelLock()
{
    // Being local to the function, the lock is built on first use, so it is ready even for a call
    // made during static initialisation.
    static std::recursive_mutex lock;
    return lock;
}

/** The toolkit's look-and-feel as JUCE's default: JUCE deletes it when it shuts down. */
class AutoDeletedLookAndFeel final : public KUVLookAndFeel,
                                     public juce::DeletedAtShutdown
{
};
} // namespace

KUVLookAndFeel& useKuvLookAndFeel()
{
    // Held across both the check and the installation, so two callers cannot each install an
    // instance.
    const std::lock_guard<std::recursive_mutex> lock (defaultLookAndFeelLock());
    // Any KUVLookAndFeel already in place is reused, whoever installed it. A different default is
    // replaced.
    if (auto* installed = dynamic_cast<KUVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return *installed;
    auto* made = new AutoDeletedLookAndFeel();
    // JUCE does not take ownership through this call; the DeletedAtShutdown base is what frees the
    // object. References handed out must not be used after JUCE has shut down.
    juce::LookAndFeel::setDefaultLookAndFeel (made);
    return *made;
}

KUVLookAndFeel* getKuvLookAndFeel()
{
    const std::lock_guard<std::recursive_mutex> lock (defaultLookAndFeelLock());
    // Only looks and never installs, so the result is null while some other look-and-feel is the
    // default.
    return dynamic_cast<KUVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

float getKuvDefaultFontHeight()
{
    auto* lf = getKuvLookAndFeel();
    // Falls back to 12 rather than installing the look-and-feel merely to answer a question about
    // size.
    return lf != nullptr ? lf->getDefaultFontHeight() : 12.0f;
}
