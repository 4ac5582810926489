/*
 * Runs the press and release sequence for two-state controls and leaves the meaning of a click to
 * the subclass. mouseDown stores the old value and opens the gesture; mouseUp lets the subclass
 * change its state, then sends, closes and records whatever switchValue returns. The flags set at
 * the press decide what the release may do.
 */
#include "editor/widgets/KUVSwitch.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/ImageManager.h"

KUVSwitch::KUVSwitch (bool ownSize)
{
    if (ownSize)
        setFixedSize (kWidth, kHeight);
}

void KUVSwitch::setImages (int off, int on, int pressedImageId) noexcept
{
    offImage = off;
    onImage = on;
    pressedImage = pressedImageId;
}

void KUVSwitch::paint (juce::Graphics& g)
{
    if (auto* images = getContext().images)
        g.drawImageAt (images->getImage (currentImage()), imageX, imageY);

    if (isMappingMode (*this))
        learnBox.paint (g, *this);
}

void KUVSwitch::send (float v)
{
    if (auto* notifier = getContext().changeNotifier)
        notifier->setParameterNotifyingHost (getPrimaryParameter(), v);
}

void KUVSwitch::mouseDown (const juce::MouseEvent& e)
{
    const int parameter = getPrimaryParameter();
    auto* notifier = getContext().changeNotifier;
    auto* state = getContext().stateValues;

    // Kept until the release, so that a host gesture is ended only if this press began it, even
    // when mapping mode changes in between.
    learning = isMappingMode (*this);
    resetPress = e.mods.isCtrlDown() || e.mods.isAltDown();
    // Taken before takeDefault can alter the state, so the change set starts from the old value.
    getChangeSet().setValue (parameter, switchValue());
    if (callsGestureHooks())
        gestureStarted (parameter);
    getChangeSet().beginGesture();
    if (! learning && notifier != nullptr)
        notifier->beginParameterChangeGesture (parameter);
    if (state != nullptr)
        state->setMidiLearnTarget (parameter);

    if (resetPress && ! learning && state != nullptr)
    {
        const float d = state->getDefaultValue (parameter);
        takeDefault (d);
        repaint();
        send (d);
    }

    pressed = true;
    repaint();
}

void KUVSwitch::mouseUp (const juce::MouseEvent& e)
{
    // Must run before the send below, which reads the new state through switchValue. After a reset
    // press it is skipped, or the click would overwrite the default.
    if (! resetPress && ! learning && isWithinWidget (*this, e.getPosition()))
        releasedInside();

    // A release outside (or after a reset press) re-sends the unchanged state. In mapping mode the
    // click only named the learn target: no host gesture is open, so nothing is sent.
    if (! learning)
        send (switchValue());

    const int parameter = getPrimaryParameter();
    if (! learning)
        if (auto* notifier = getContext().changeNotifier)
            notifier->endParameterChangeGesture (parameter);
    // The change set needs the final value before the undo handler records it.
    getChangeSet().setValue (parameter, switchValue());
    if (callsGestureHooks())
        gestureEnded (parameter);
    if (auto* undo = getContext().undoHandler)
        undo->recordChange (getChangeSet(), false);

    pressed = false;
    repaint();
}
