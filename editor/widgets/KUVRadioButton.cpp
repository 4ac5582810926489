/*
 * Maps a normalised parameter value to one index of an enumeration and back. Presses, releases and
 * parameter notifications all end in currentIndex, which alone decides whether the radio is lit.
 */
#include "editor/widgets/KUVRadioButton.h"

#include "core/CoreInterfaces.h"

KUVRadioButton::KUVRadioButton() : KUVRadioButton (true) {}

KUVRadioButton::KUVRadioButton (bool ownSize) : KUVSwitch (ownSize) {}

int KUVRadioButton::indexForValue (float v, int last) noexcept
{
    // With last = 3, v = 0.5 gives int(4 x 0.5) = 2; v = 1 gives 4, which the cap brings back to
    // 3.
    return juce::jmax (0, juce::jmin (last, (int) ((float) (last + 1) * v)));
}

float KUVRadioButton::valueForIndex (int index, int last) noexcept
{
    // A radio without a second value would divide by zero.
    return last > 0 ? (float) index / (float) last : 0.0f;
}

void KUVRadioButton::setRadioValue (int value, int last)
{
    ownValue = value;
    // Must be set before the model is read, since the index law scales by it.
    lastIndex = last;
    if (auto* model = getContext().parameterValues)
        currentIndex = indexForValue (model->getParameterValue (getPrimaryParameter()), lastIndex);
    registerForUndo (getPrimaryParameter());
}

void KUVRadioButton::parameterValueChanged (int parameterIndex, float normalisedValue)
{
    if (parameterIndex != getPrimaryParameter())
        return;
    const int index = indexForValue (normalisedValue, lastIndex);
    if (index != currentIndex)
    {
        currentIndex = index;
        repaint();
    }
}
