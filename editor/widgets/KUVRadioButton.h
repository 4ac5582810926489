#pragma once
// One value of an enumerated parameter: lit while the parameter is at its own index, a click
// selects it (sends index / last). Ctrl- or alt-click sets the default; in MIDI-learn mapping mode
// a click only names the learn target. Set up by setRadioValue, not from the model at creation.

#include "editor/widgets/KUVSwitch.h"

class KUVRadioButton : public KUVSwitch
{
public:
    KUVRadioButton();

    /** Own value and the enumeration's highest index (1 or more); reads the current index from
        the model and registers the parameter for undo. */
    void setRadioValue (int value, int lastIndex);

    /** The radio law: index = min(last, int((last + 1) x v)). */
    static int indexForValue (float v, int last) noexcept;
    /** What a radio sends for an index: index / last (0 for a radio without values). */
    static float valueForIndex (int index, int last) noexcept;

    int getCurrentIndex() const noexcept { return currentIndex; }
    int getOwnValue() const noexcept { return ownValue; }
    int getLastIndex() const noexcept { return lastIndex; }
    bool isSelected() const noexcept { return ownValue == currentIndex; }

    void parameterValueChanged (int parameterIndex, float normalisedValue) override;

protected:
    /** For the variants whose size the layout chooses. */
    explicit KUVRadioButton (bool ownSize);

    /** The index a release inside selects. */
    virtual int indexAfterClick() const { return ownValue; }
    /** Whether the pressed image is drawn: the lit radio shows no press. */
    virtual bool showsPress() const { return isPressed() && ! isSelected(); }

    float switchValue() const override { return valueForIndex (currentIndex, lastIndex); }
    void takeDefault (float d) override { currentIndex = indexForValue (d, lastIndex); }
    void releasedInside() override { currentIndex = indexAfterClick(); }
    int currentImage() const override { return showsPress() ? pressedImage : (isSelected() ? onImage : offImage); }
    bool callsGestureHooks() const override { return false; }

private:
    int currentIndex = 0;
    int ownValue = 0;
    int lastIndex = 0;
};
