/*
 * Turns vertical drags, wheel steps and reset clicks into a normalised value, and draws it as one
 * frame of a strip with a caption below. Two numbers carry the state: value is what is shown and
 * sent, dragValue the raw position before snapping. Drags and wheel steps both go through moveTo,
 * which clamps, snaps, repaints, notifies the host and updates the change set. Each gesture is
 * opened before its first change and closed before the undo handler records it.
 */
#include "editor/widgets/KUVRotary.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/widgets/LearnBox.h"

#include <cmath>

KUVRotary::KUVRotary() : KUVRotary (kStripImage) {}

KUVRotary::KUVRotary (int stripImageId) : stripImage (stripImageId)
{
    setFixedSize (kWidth, kHeight);
}

void KUVRotary::setSteps (int n)
{
    // One step or none would divide by zero below: such a knob stays continuous.
    if (n < 2)
        return;

    stepped = true;
    stepCount = n;
    // Both numbers move onto the new grid at once, so a knob that already holds a value never
    // shows one between steps.
    value = quantise (value);
    dragValue = quantise (dragValue);
}

float KUVRotary::quantise (float v) const noexcept
{
    if (! stepped)
        return v;
    const int n = stepCount;
    // The range is cut into n equal bands, and the steps are spread over 0..1. With n = 5, v = 0.5
    // gives step 2 and returns 2 / 4 = 0.5; v = 1 would give step 5, so the cap holds it at 4,
    // which returns 1.
    const int step = juce::jmin (n - 1, (int) ((float) n * v));
    return (float) step / (float) (n - 1);
}

int KUVRotary::frameForValue (float v) noexcept
{
    return juce::jlimit (0, kNumFrames - 1, (int) (v * (float) (kNumFrames - 1)));
}

float KUVRotary::snapValue (float v, bool fine) const noexcept
{
    // Steps win over snap points, and shift does not release them.
    if (stepped)
        return quantise (v);

    if (snapMode == snapToNearest && ! fine)
    {
        if (snapPoints.empty())
            return v;
        // Finds the first point at or above v and compares it with the one before, which is why
        // the points must ascend. With points 0, 0.5 and 1, v = 0.3 lies 0.2 below 0.5 and 0.3
        // above 0, so it becomes 0.5.
        for (size_t i = 0; i < snapPoints.size(); ++i)
        {
            const float upper = snapPoints[i];
            if (upper < v)
                continue;
            if (i == 0)
                return upper;
            const float lower = snapPoints[i - 1];
            return upper - v < v - lower ? upper : lower; // a tie goes to the lower point
        }
        // v lies above every point.
        return snapPoints.back();
    }

    if (snapMode == magneticPoints && ! fine)
    {
        // Where the ranges of two points overlap, the one added first wins, even if the other is
        // nearer.
        for (const float p : snapPoints)
            if (p - snapWidth <= v && v <= p + snapWidth)
                return p;
    }

    return v;
}

void KUVRotary::paint (juce::Graphics& g)
{
    auto* images = getContext().images;
    if (images == nullptr)
        return;

    const auto strip = images->getImage (stripImage);
    // The frames lie side by side, so the frame number picks the source x: v = 0.5 gives
    // int(127.5) = 127, read from x = 127 x 48 = 6096.
    if (strip.isValid())
        g.drawImage (strip, imageX, imageY, frameWidth, frameHeight, frameForValue (value) * frameWidth, 0,
                     frameWidth, frameHeight);

    if (isMappingMode (*this))
    {
        drawBitmapTextAligned (g, learntControllerCaption (*this, true), textX, textY, textWidth, true, *images,
                               getCaptionFont());
    }
    else if (auto* state = getContext().stateValues)
    {
        drawBitmapTextAligned (g, state->getParameterDisplayText (getPrimaryParameter()), textX, textY, textWidth,
                               false, *images, getRegularFont());
    }
}

void KUVRotary::mouseDown (const juce::MouseEvent& e)
{
    const bool resetPress = e.mods.isCtrlDown() || e.mods.isAltDown();
    // A reset press leaves this false, so moving the mouse afterwards can't pull the value off the
    // default. The host gesture still opens here and closes in mouseUp.
    dragging = ! resetPress;

    dragValue = value;
    auto& changeSet = getChangeSet();
    const int parameter = getPrimaryParameter();
    // Stored before the reset below can change the value, so the gesture starts from the old one.
    changeSet.setValue (parameter, value);
    gestureStarted (parameter);
    changeSet.beginGesture();

    lastY = e.getMouseDownScreenY();

    auto* notifier = getContext().changeNotifier;
    auto* state = getContext().stateValues;
    if (notifier != nullptr)
        notifier->beginParameterChangeGesture (parameter);

    if (resetPress && state != nullptr)
    {
        value = state->getDefaultValue (parameter);
        repaint();
        changeSet.setValue (parameter, value);
        if (notifier != nullptr)
            notifier->setParameterNotifyingHost (parameter, value);
    }

    if (state != nullptr)
        state->setMidiLearnTarget (parameter);
}

void KUVRotary::moveTo (float raw, bool fine)
{
    // NaN is caught first because comparisons with it are false, so clamping would let it through.
    float v = std::isnan (raw) ? 0.0f : juce::jlimit (0.0f, 1.0f, raw);
    // Keeps the unsnapped position. If the snapped value were kept instead, a slow drag would fall
    // back to the same point on each move and never leave it.
    dragValue = v;
    value = snapValue (v, fine);
    repaint();
    if (auto* notifier = getContext().changeNotifier)
        notifier->setParameterNotifyingHost (getPrimaryParameter(), value);
    getChangeSet().setValue (getPrimaryParameter(), value);
}

void KUVRotary::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const bool fine = e.mods.isShiftDown();
    // At the default sensitivity, 20 pixels up add 20 x 0.0075 = 0.15, or 0.01 with shift on a
    // snapping knob.
    const float rate = ! fine ? 75.0f * sensitivity : (snaps() ? 5.0f * sensitivity : sensitivity);

    const int y = e.getScreenY();
    const int dy = lastY - y; // moving up is positive
    // Each event adds only the distance since the last one, so pressing or releasing shift in
    // mid-drag changes the rate without a jump.
    lastY = y;

    const float base = snaps() ? dragValue : value;
    moveTo (base + (float) dy * rate, fine);
}

void KUVRotary::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    const int parameter = getPrimaryParameter();
    if (auto* notifier = getContext().changeNotifier)
        notifier->endParameterChangeGesture (parameter);
    gestureEnded (parameter);
    if (auto* undo = getContext().undoHandler)
        undo->recordChange (getChangeSet(), false);
}

void KUVRotary::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int parameter = getPrimaryParameter();
    auto& changeSet = getChangeSet();
    auto* notifier = getContext().changeNotifier;
    const bool standalone = ! dragging; // a wheel step during a drag belongs to the drag

    // During a drag the gesture is already open and mouseUp will close and record it; opening
    // another here would nest the two.
    if (standalone)
    {
        if (notifier != nullptr)
            notifier->beginParameterChangeGesture (parameter);
        changeSet.setValue (parameter, value);
        gestureStarted (parameter);
        changeSet.beginGesture();
    }

    const bool fine = e.mods.isShiftDown();
    const float base = snaps() ? dragValue : value;
    // A deltaY of 0.1 moves the raw value by 0.03, or by 0.002 with shift.
    moveTo (base + wheel.deltaY * (fine ? 0.02f : 0.3f), fine);

    if (standalone)
    {
        if (notifier != nullptr)
            notifier->endParameterChangeGesture (parameter);
        changeSet.setValue (parameter, value);
        gestureEnded (parameter);
        // Wheel steps of one knob within 500 ms merge into one undo step.
        if (auto* undo = getContext().undoHandler)
            undo->recordChange (changeSet, true);
    }

    if (auto* state = getContext().stateValues)
        state->setMidiLearnTarget (parameter);
}

void KUVRotary::parameterValueChanged (int parameterIndex, float normalisedValue)
{
    if (parameterIndex != getPrimaryParameter())
        return;
    // A step value quantises to itself: with n = 5, 0.25 gives int(1.25) = 1 and so 0.25 again. A
    // notification that repeats the shown value therefore causes no repaint.
    const float v = quantise (normalisedValue);
    if (v != value)
    {
        value = v;
        repaint();
    }
}

void KUVRotary::initialiseFromModel()
{
    if (auto* model = getContext().parameterValues)
        value = quantise (model->getParameterValue (getPrimaryParameter()));
    dragValue = value;
    registerForUndo (getPrimaryParameter());
}
