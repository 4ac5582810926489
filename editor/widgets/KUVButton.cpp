#include "editor/widgets/KUVButton.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ImageManager.h"

KUVButton::KUVButton() : KUVButton (true) {}

KUVButton::KUVButton (bool fixedSize)
{
    if (fixedSize)
        setFixedSize (kWidth, kHeight);
}

void KUVButton::paint (juce::Graphics& g)
{
    if (auto* images = getContext().images)
        g.drawImageAt (images->getImage (pressed ? pressedImage : (on ? onImage : offImage)), imageX, imageY);

    if (isMappingMode (*this))
        learnBox.paint (g, *this);
}

void KUVButton::send (float v)
{
    if (auto* notifier = getContext().changeNotifier)
        notifier->setParameterNotifyingHost (getPrimaryParameter(), v);
}

void KUVButton::mouseDown (const juce::MouseEvent& e)
{
    const int parameter = getPrimaryParameter();
    auto* notifier = getContext().changeNotifier;
    auto* state = getContext().stateValues;

    learning = isMappingMode (*this);
    resetPress = e.mods.isCtrlDown() || e.mods.isAltDown();
    getChangeSet().setValue (parameter, on ? 1.0f : 0.0f);
    gestureStarted (parameter);
    getChangeSet().beginGesture();
    if (! learning && notifier != nullptr)
        notifier->beginParameterChangeGesture (parameter);
    if (state != nullptr)
        state->setMidiLearnTarget (parameter);

    if (resetPress && ! learning && state != nullptr)
    {
        const float d = state->getDefaultValue (parameter);
        on = d >= 0.5f;
        send (d);
    }

    pressed = true;
    repaint();
}

void KUVButton::mouseUp (const juce::MouseEvent& e)
{
    if (! resetPress && ! learning && isWithinWidget (*this, e.getPosition()))
        on = ! on;

    // A release outside (or after a reset press) re-sends the unchanged state. In mapping mode the
    // click only named the learn target: no host gesture is open, so nothing is sent.
    if (! learning)
        send (on ? 1.0f : 0.0f);

    const int parameter = getPrimaryParameter();
    if (! learning)
        if (auto* notifier = getContext().changeNotifier)
            notifier->endParameterChangeGesture (parameter);
    getChangeSet().setValue (parameter, on ? 1.0f : 0.0f);
    gestureEnded (parameter);
    if (auto* undo = getContext().undoHandler)
        undo->recordChange (getChangeSet(), false);

    pressed = false;
    repaint();
}

void KUVButton::parameterValueChanged (int parameterIndex, float normalisedValue)
{
    if (parameterIndex != getPrimaryParameter())
        return;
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
