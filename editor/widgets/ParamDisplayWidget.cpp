/*
 * Draws the parameter's display text, asked for at each paint, across the widget's full width;
 * without state values or images it draws nothing.
 */
#include "editor/widgets/ParamDisplayWidget.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/BitmapText.h"

void ParamDisplayWidget::paint (juce::Graphics& g)
{
    auto* state = getContext().stateValues;
    auto* images = getContext().images;
    if (state != nullptr && images != nullptr)
        drawBitmapTextAligned (g, state->getParameterDisplayText (getPrimaryParameter()), 0, 0, getWidth(), false,
                               *images, getRegularFont());
}
