#include "editor/widgets/KUVRadioButton.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ImageManager.h"

KUVRadioButton::KUVRadioButton() : KUVRadioButton (true) {}

KUVRadioButton::KUVRadioButton (bool fixedSize)
{
    if (fixedSize)
        setFixedSize (kWidth, kHeight);
}

int KUVRadioButton::indexForValue (float v, int last) noexcept
{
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
    lastIndex = last;
    if (auto* model = getContext().parameterValues)
        currentIndex = indexForValue (model->getParameterValue (getPrimaryParameter()), lastIndex);
    registerForUndo (getPrimaryParameter());
}

void KUVRadioButton::setImages (int off, int on, int pressedImageId) noexcept
{
    offImage = off;
    onImage = on;
    pressedImage = pressedImageId;
}

void KUVRadioButton::paint (juce::Graphics& g)
{
    if (auto* images = getContext().images)
    {
        g.drawImageAt (images->getImage (showsPress() ? pressedImage : (isSelected() ? onImage : offImage)), imageX,
                       imageY);
    }

    if (isMappingMode (*this))
        learnBox.paint (g, *this);
}

void KUVRadioButton::send (float v)
{
    if (auto* notifier = getContext().changeNotifier)
        notifier->setParameterNotifyingHost (getPrimaryParameter(), v);
}

void KUVRadioButton::mouseDown (const juce::MouseEvent& e)
{
    const int parameter = getPrimaryParameter();
    auto* notifier = getContext().changeNotifier;
    auto* state = getContext().stateValues;

    learning = isMappingMode (*this);
    resetPress = e.mods.isCtrlDown() || e.mods.isAltDown();
    getChangeSet().setValue (parameter, valueForIndex (currentIndex, lastIndex));
    getChangeSet().beginGesture();
    if (! learning && notifier != nullptr)
        notifier->beginParameterChangeGesture (parameter);
    if (state != nullptr)
        state->setMidiLearnTarget (parameter);

    if (resetPress && ! learning && state != nullptr)
    {
        const float d = state->getDefaultValue (parameter);
        currentIndex = indexForValue (d, lastIndex);
        repaint();
        send (d);
    }

    pressed = true;
}

void KUVRadioButton::mouseUp (const juce::MouseEvent& e)
{
    if (! resetPress && ! learning && isWithinWidget (*this, e.getPosition()))
        currentIndex = indexAfterClick();

    // A release outside re-sends the current index. In mapping mode the click only named the
    // learn target: no host gesture is open, so nothing is sent.
    if (! learning)
        send (valueForIndex (currentIndex, lastIndex));

    const int parameter = getPrimaryParameter();
    if (! learning)
        if (auto* notifier = getContext().changeNotifier)
            notifier->endParameterChangeGesture (parameter);
    getChangeSet().setValue (parameter, valueForIndex (currentIndex, lastIndex));
    if (auto* undo = getContext().undoHandler)
        undo->recordChange (getChangeSet(), false);

    pressed = false;
    repaint();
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
