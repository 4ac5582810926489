#pragma once
// An alert window whose buttons are pictures: OK, or OK and Cancel, at its bottom right. While
// it is the current modal window it stays above the window it belongs to: a click on a window
// it blocks, or the focus given to one, stacks the modal windows again (WindowStacking.h).

#include <juce_gui_basics/juce_gui_basics.h>

class KUVAlertWindow : public juce::AlertWindow,
                       private juce::FocusChangeListener
{
public:
    /** Pictures of one button: normal, highlighted (mouse over) and pressed. */
    struct ButtonImages
    {
        juce::Image normal, highlighted, pressed;
    };

    KUVAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                    juce::Component* associated);
    ~KUVAlertWindow() override;

    /** Adds a picture button that ends the alert with returnValue; its shortcut keys trigger it.
        The buttons fill the bottom 32 pixels from the right, in the order they are added. */
    void addImageButton (const juce::String& name, const ButtonImages& images, int returnValue,
                         const juce::KeyPress& shortcutKey1, const juce::KeyPress& shortcutKey2 = {});

    /** The picture buttons, in the order they were added. */
    int getNumImageButtons() const noexcept { return imageButtons.size(); }
    juce::ImageButton* getImageButton (int index) const noexcept { return imageButtons[index]; }

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** The pointer and the keys reach the other instances' editors while this alert is up; only
        the editor it belongs to waits for it. */
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    /** JUCE's answer (the modal windows brought to the front, the alert sound), then the modal
        windows stacked again in the order they were opened. */
    void inputAttemptWhenModal() override;

    static constexpr int kButtonWidth = 66;
    static constexpr int kButtonHeight = 24;

private:
    /** Another window of the program took the focus: JUCE has brought the modal windows to the
        front by then (ComponentPeer::handleFocusGain), and they are stacked again. */
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void restackWhileCurrent();

    juce::OwnedArray<juce::ImageButton> imageButtons;
    juce::Component buttonRowSpace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KUVAlertWindow)
};
