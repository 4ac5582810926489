#pragma once
// A knob drawn from a film strip of 256 frames, with its value text (or, in MIDI-learn mapping
// mode, its learnt controller) below. Vertical drags change the value: 0.0075 per pixel, with
// shift 0.0005 when stepped or snapping and 0.0001 otherwise. The wheel makes steps that the
// undo history merges within 500 ms; ctrl- or alt-click resets to the default.

#include "editor/toolkit/Widget.h"

#include <vector>

class KUVRotary : public Widget
{
public:
    static constexpr int kWidth = 48, kHeight = 60;
    static constexpr int kStripImage = 10000;
    static constexpr int kNumFrames = 256;

    enum SnapMode
    {
        noSnap = 0,
        snapToNearest = 1,
        magneticPoints = 2
    };

    KUVRotary();

    /** Quantises to n steps from now on (n of 2 or more; a smaller n is ignored). */
    void setSteps (int n);
    void setSnapMode (int mode) noexcept { snapMode = mode; }
    void setSnapWidth (float width) noexcept { snapWidth = width; }
    /** Mode 1 wants the points ascending; mode 2 tries them in the order added. */
    void addSnapPoint (float point) { snapPoints.push_back (point); }
    void setDragSensitivity (float perPixel) noexcept { sensitivity = perPixel; }

    float getValue() const noexcept { return value; }
    float getDragValue() const noexcept { return dragValue; }
    bool isStepped() const noexcept { return stepped; }
    bool isDragging() const noexcept { return dragging; }

    /** The strip frame a value shows: int(value x 255), clamped to 0..255. */
    static int frameForValue (float v) noexcept;

    /** The snapping and quantising of a raw drag value; fine is shift held. */
    float snapValue (float v, bool fine) const noexcept;

    // Drawing geometry; the layout may change it after creation.
    int stripImage = kStripImage;
    int frameWidth = 48, frameHeight = 48;
    int imageX = 0, imageY = 0;
    int textX = 0, textY = 48, textWidth = 48;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    void parameterValueChanged (int parameterIndex, float normalisedValue) override;
    void initialiseFromModel() override;

protected:
    explicit KUVRotary (int stripImageId);

private:
    float quantise (float v) const noexcept;
    bool snaps() const noexcept { return stepped || snapMode != noSnap; }
    void moveTo (float raw, bool fine);

    float value = 0.0f;
    float dragValue = 0.0f;
    bool dragging = false;
    int lastY = 0;
    float sensitivity = 1.0e-4f;
    bool stepped = false;
    int stepCount = 0;
    int snapMode = noSnap;
    float snapWidth = 0.025f;
    std::vector<float> snapPoints;
};
