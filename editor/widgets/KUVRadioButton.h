#pragma once
// One value of an enumerated parameter: lit while the parameter is at its own index, a click
// selects it (sends index / last). Ctrl- or alt-click sets the default; in MIDI-learn mapping mode
// a click only names the learn target. Set up by setRadioValue, not from the model at creation.

#include "editor/toolkit/Widget.h"
#include "editor/widgets/LearnBox.h"

class KUVRadioButton : public Widget
{
public:
    static constexpr int kWidth = 29, kHeight = 19;

    KUVRadioButton();

    /** Own value and the enumeration's highest index (1 or more); reads the current index from
        the model and registers the parameter for undo. */
    void setRadioValue (int value, int lastIndex);
    void setImages (int off, int on, int pressedImageId) noexcept;

    /** The radio law: index = min(last, int((last + 1) x v)). */
    static int indexForValue (float v, int last) noexcept;
    /** What a radio sends for an index: index / last (0 for a radio without values). */
    static float valueForIndex (int index, int last) noexcept;

    int getCurrentIndex() const noexcept { return currentIndex; }
    int getOwnValue() const noexcept { return ownValue; }
    int getLastIndex() const noexcept { return lastIndex; }
    bool isSelected() const noexcept { return ownValue == currentIndex; }
    bool isPressed() const noexcept { return pressed; }

    int imageX = 0, imageY = 0;
    LearnBox learnBox;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parameterValueChanged (int parameterIndex, float normalisedValue) override;

protected:
    /** For the variants whose size the layout chooses. */
    explicit KUVRadioButton (bool fixedSize);

    /** The index a release inside selects. */
    virtual int indexAfterClick() const { return ownValue; }
    /** Whether the pressed image is drawn: the lit radio shows no press. */
    virtual bool showsPress() const { return pressed && ! isSelected(); }

    int offImage = 10006, onImage = 10005, pressedImage = 10007;

private:
    void send (float v);

    int currentIndex = 0;
    int ownValue = 0;
    int lastIndex = 0;
    bool resetPress = false;
    bool learning = false;
    bool pressed = false;
};
