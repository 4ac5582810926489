#pragma once
// An on/off button on one parameter (sends 1.0 or 0.0; on from 0.5 up). A click toggles it; a
// release outside re-sends the unchanged state; ctrl- or alt-click sets the default. In MIDI-learn
// mapping mode a click only names the learn target and a dark box shows the learnt controller.

#include "editor/toolkit/Widget.h"
#include "editor/widgets/LearnBox.h"

class KUVButton : public Widget
{
public:
    static constexpr int kWidth = 29, kHeight = 19;

    KUVButton();

    /** The button law: on from 0.5 up. */
    static bool isOnFor (float v) noexcept { return juce::jmin ((int) (2.0f * v), 1) > 0; }

    bool isOn() const noexcept { return on; }
    bool isPressed() const noexcept { return pressed; }

    int offImage = 10006, onImage = 10005, pressedImage = 10007;
    int imageX = 0, imageY = 0;
    LearnBox learnBox;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void parameterValueChanged (int parameterIndex, float normalisedValue) override;
    void initialiseFromModel() override;

protected:
    /** For the variants whose size the layout chooses. */
    explicit KUVButton (bool fixedSize);

private:
    void send (float v);

    bool on = false;
    bool resetPress = false;
    bool learning = false;
    bool pressed = false;
};
