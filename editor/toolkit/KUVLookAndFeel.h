#pragma once
// The toolkit's look-and-feel: its colours and the drawing of the stock JUCE components
// (menus, text fields, combo boxes, scroll bars, alert windows, buttons) in the toolkit's
// dark-grey style. It becomes JUCE's default look-and-feel when the first editor is made
// (useKuvLookAndFeel).

#include <juce_gui_basics/juce_gui_basics.h>

class KUVLookAndFeel : public juce::LookAndFeel_V2
{
public:
    KUVLookAndFeel();
    ~KUVLookAndFeel() override;

    /** Height of the fonts that widgets, dialogs and browsers use (12 unless set otherwise). */
    void setDefaultFontHeight (float height) noexcept { defaultFontHeight = height; }
    float getDefaultFontHeight() const noexcept { return defaultFontHeight; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOver, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    /** Notes which editor the menu belongs to (ModalOwners): closing one editor ends its own
        menus only. */
    void preparePopupMenuWindow (juce::Component& menuWindow) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    // The title bar of document windows is LookAndFeel_V2's: a vertical gradient from the
    // window's background, a bold name centred, the icon before it.

private:
    float defaultFontHeight = 12.0f;
    // OK normal, highlighted, pressed; Cancel normal, highlighted, pressed.
    juce::Image alertButtonImages[6];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KUVLookAndFeel)
};

/** Message thread only (in a plug-in host: inside the editor's thread scope, where editors are
    made). Makes the toolkit's look-and-feel JUCE's default unless the default already is one,
    and returns the default. Installing it tells every component on JUCE's desktop, the other
    instances' open editors among them, and repaints them: that must never happen on a thread
    that is not running those editors, so nothing installs it when an instance is made. One made
    here is deleted by JUCE when it shuts down (the last instance closed); the next use after
    that makes another. */
KUVLookAndFeel& useKuvLookAndFeel();

/** JUCE's current default look-and-feel when it is a KUVLookAndFeel, else null. */
KUVLookAndFeel* getKuvLookAndFeel();

/** The default font height of the installed KUVLookAndFeel; 12 when there is none. */
float getKuvDefaultFontHeight();
