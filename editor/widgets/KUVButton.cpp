/*
 * Keeps the button's on state in step with its parameter, both when the value changes and at
 * start-up.
 */
#include "editor/widgets/KUVButton.h"

#include "core/CoreInterfaces.h"

KUVButton::KUVButton() : KUVButton (true) {}

KUVButton::KUVButton (bool ownSize) : KUVSwitch (ownSize) {}

void KUVButton::parameterValueChanged (int parameterIndex, float normalisedValue)
{
    if (parameterIndex != getPrimaryParameter())
        return;
    // Compares states, not values, so a move from 0.6 to 0.9 causes no repaint.
    const bool nowOn = isOnFor (normalisedValue);
    if (nowOn != on)
    {
        on = nowOn;
        repaint();
    }
}

void KUVButton::initialiseFromModel()
{
    if (auto* model = getContext().parameterValues)
        on = isOnFor (model->getParameterValue (getPrimaryParameter()));
    registerForUndo (getPrimaryParameter());
}
