#pragma once
// An on/off button on one parameter (sends 1.0 or 0.0; on from 0.5 up). A click toggles it; a
// release outside re-sends the unchanged state; ctrl- or alt-click sets the default. In MIDI-learn
// mapping mode a click only names the learn target and a dark box shows the learnt controller.

#include "editor/widgets/KUVSwitch.h"

class KUVButton : public KUVSwitch
{
public:
    KUVButton();

    /** The button law: on from 0.5 up. */
    static bool isOnFor (float v) noexcept { return juce::jmin ((int) (2.0f * v), 1) > 0; }

    bool isOn() const noexcept { return on; }

    void parameterValueChanged (int parameterIndex, float normalisedValue) override;
    void initialiseFromModel() override;

protected:
    /** For the variants whose size the layout chooses. */
    explicit KUVButton (bool ownSize);

    float switchValue() const override { return on ? 1.0f : 0.0f; }
    void takeDefault (float d) override { on = d >= 0.5f; }
    void releasedInside() override { on = ! on; }
    int currentImage() const override { return isPressed() ? pressedImage : (on ? onImage : offImage); }

private:
    bool on = false;
};
