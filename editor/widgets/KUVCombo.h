#pragma once
// A value chooser: shows the short text of its parameter's current value and, when clicked, a
// pop-up menu of all values. The wheel steps through the values (upward: the previous one).
// A parameter with n values shows index min(n - 1, int(n x v)) and sends index / (n - 1).

#include "editor/toolkit/Widget.h"

class KUVCombo : public Widget
{
public:
    static constexpr int kWidth = 52, kHeight = 15;
    static constexpr int kBackgroundImage = 10014;

    KUVCombo();

    /** The combo law; 0 for a parameter with fewer than two values. */
    static int indexForValue (float v, int numValues) noexcept;
    /** index / (n - 1); 0 for a parameter with fewer than two values (never a division by 0). */
    static float valueForIndex (int index, int numValues) noexcept;

    int getCurrentIndex() const noexcept { return currentIndex; }
    /** The number of values of the parameter, as the core describes it. */
    int getNumValues() const;

    /** Selects menu result r (item id r, index r - 1) as the menu does; 0 changes nothing.
        Called inside the gesture that the press opened. */
    void applyMenuResult (int result);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void parameterValueChanged (int parameterIndex, float normalisedValue) override;
    void initialiseFromModel() override;

private:
    void send (float v);
    int showMenu (int numValues);
    /** Closes the host gesture, calls the hook and records the undo step. */
    void finishGesture();

    int currentIndex = 0;
};
