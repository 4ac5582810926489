#pragma once
// What buttons and radio buttons share: three pictures (off, on, pressed), the learn box shown
// in MIDI-learn mapping mode, and the click gesture. A press opens the host gesture (or, in
// mapping mode, only names the learn target), ctrl or alt sets the default, and the release
// sends the switch's value, changed when released inside. In mapping mode nothing is sent: no
// host gesture is open.

#include "editor/toolkit/Widget.h"
#include "editor/widgets/LearnBox.h"

class KUVSwitch : public Widget
{
public:
    static constexpr int kWidth = 29, kHeight = 19;

    void setImages (int off, int on, int pressedImageId) noexcept;

    bool isPressed() const noexcept { return pressed; }

    int offImage = 10006, onImage = 10005, pressedImage = 10007;
    int imageX = 0, imageY = 0;
    LearnBox learnBox;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    explicit KUVSwitch (bool ownSize);

    /** The value the switch stands at now, as it is sent. */
    virtual float switchValue() const = 0;
    /** A reset press: take the default's state. */
    virtual void takeDefault (float defaultValue) = 0;
    /** A plain release inside the widget. */
    virtual void releasedInside() = 0;
    /** The picture to draw now. */
    virtual int currentImage() const = 0;
    /** Buttons call the widget's gesture hooks; radios do not. */
    virtual bool callsGestureHooks() const { return true; }

private:
    void send (float v);

    bool resetPress = false;
    bool learning = false;
    bool pressed = false;
};
