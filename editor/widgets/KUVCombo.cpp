/*
 * Lets the user pick one of a parameter's values from a menu or step through them with the wheel.
 * Both ways put the old value into the change set, open a gesture, send the new value and close
 * through finishGesture, which records the undo step. currentIndex is the shared state: painting,
 * the menu and the wheel read it, and outside parameter changes update it through indexForValue.
 * The number of values comes from the describer, and below two the combo sends nothing.
 */
#include "editor/widgets/KUVCombo.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ModalLoops.h"
#include "editor/widgets/LearnBox.h"

KUVCombo::KUVCombo()
{
    setFixedSize (kWidth, kHeight);
}

int KUVCombo::indexForValue (float v, int n) noexcept
{
    if (n < 2)
        return 0;
    // With 5 values, 0.5 gives int(2.5) = 2, and 1.0 gives 5, which is held to 4.
    return juce::jmax (0, juce::jmin (n - 1, (int) ((float) n * v)));
}

float KUVCombo::valueForIndex (int index, int n) noexcept
{
    // Spreads the indices so that the last one lands on 1.0. indexForValue brings them back: index
    // 2 of 5 is sent as 0.5 and read as 2 again.
    return n < 2 ? 0.0f : (float) index / (float) (n - 1);
}

int KUVCombo::getNumValues() const
{
    auto* describer = getContext().valueDescriber;
    // Without a describer the count is 0, which the callers treat as nothing to choose.
    return describer != nullptr ? describer->getNumSteps (getPrimaryParameter()) : 0;
}

void KUVCombo::send (float v)
{
    if (auto* notifier = getContext().changeNotifier)
        notifier->setParameterNotifyingHost (getPrimaryParameter(), v);
}

void KUVCombo::paint (juce::Graphics& g)
{
    auto* images = getContext().images;
    if (images == nullptr)
        return;

    g.drawImageAt (images->getImage (kBackgroundImage), 0, 0);

    if (isMappingMode (*this))
    {
        drawBitmapTextAligned (g, learntControllerCaption (*this, true), 0, 0, kWidth, true, *images,
                               getCaptionFont());
    }
    else if (auto* describer = getContext().valueDescriber)
    {
        juce::String text;
        describer->describeShortValue (text, getPrimaryParameter(), currentIndex);
        drawBitmapText (g, text, 1, 1, *images, getRegularFont());
    }
}

int KUVCombo::showMenu (int n)
{
    juce::PopupMenu menu;
    auto* describer = getContext().valueDescriber;
    for (int i = 0; i < n; ++i)
    {
        juce::String text;
        if (describer != nullptr)
            describer->describeValue (text, getPrimaryParameter(), i);
        // Item ids start at 1 because JUCE returns 0 for a menu closed without a choice.
        menu.addItem (i + 1, text, true, false);
    }

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withItemThatMustBeVisible (currentIndex + 1)
                             .withMinimumWidth (getWidth());
#if JUCE_MODAL_LOOPS_PERMITTED
    // This object must live until showMenu returns, so it is a named local and not a temporary.
    const ModalLoops::Running loop;
    return menu.showMenu (options);
#else
    juce::ignoreUnused (options);
    // Without modal loops the result is 0, which applyMenuResult ignores, so the press still
    // closes its gesture but changes no value.
    return 0;
#endif
}

void KUVCombo::mouseDown (const juce::MouseEvent& e)
{
    const int parameter = getPrimaryParameter();
    auto* state = getContext().stateValues;
    auto* notifier = getContext().changeNotifier;

    // A parameter with fewer than two values has nothing to choose, and index / (n - 1) would
    // send NaN into the program: such a combo only names the learn target.
    const int n = getNumValues();
    if (n < 2)
    {
        if (state != nullptr)
            state->setMidiLearnTarget (parameter);
        return;
    }

    const bool resetPress = e.mods.isCtrlDown() || e.mods.isAltDown();
    auto& changeSet = getChangeSet();
    // The old value goes into the change set before the gesture begins and the new one after it;
    // the wheel keeps the same order.
    changeSet.setValue (parameter, valueForIndex (currentIndex, n));
    gestureStarted (parameter);
    changeSet.beginGesture();
    if (state != nullptr)
        state->setMidiLearnTarget (parameter);
    if (notifier != nullptr)
        notifier->beginParameterChangeGesture (parameter);

    if (resetPress && state != nullptr)
    {
        // The default is sent as it is, not rounded to an item; just the shown index goes through
        // indexForValue.
        const float d = state->getDefaultValue (parameter);
        changeSet.setValue (parameter, d);
        currentIndex = indexForValue (d, n);
        send (d);
    }

    const bool learning = isMappingMode (*this);
    if (! resetPress && ! learning)
    {
        // The menu runs a message loop in which this combo can be deleted. After it, members may
        // be touched only if the pointer still holds; the locals parameter and notifier serve the
        // early exit.
        juce::Component::SafePointer<KUVCombo> alive (this);
        const int result = showMenu (n);
        if (alive == nullptr)
        {
            // Deleted while the menu was open (the editor closed): only close the host gesture.
            if (notifier != nullptr)
                notifier->endParameterChangeGesture (parameter);
            return;
        }
        // Must come before finishGesture, so that the new value is in the change set when the undo
        // step is recorded.
        applyMenuResult (result);
    }

    finishGesture();
}

// Shared ending of a press and a wheel step. It uses members throughout, so it must not run once
// the combo has been deleted.
void KUVCombo::finishGesture()
{
    const int parameter = getPrimaryParameter();
    if (auto* notifier = getContext().changeNotifier)
        notifier->endParameterChangeGesture (parameter);
    gestureEnded (parameter);
    if (auto* undo = getContext().undoHandler)
        undo->recordChange (getChangeSet(), false);
    repaint();
}

void KUVCombo::applyMenuResult (int result)
{
    const int n = getNumValues();
    // Rejects a closed menu and results beyond the count. Result 3 of 5 becomes index 2 and sends
    // 0.5.
    if (result <= 0 || result > n || n < 2)
        return;

    currentIndex = result - 1;
    const float v = valueForIndex (currentIndex, n);
    getChangeSet().setValue (getPrimaryParameter(), v);
    send (v);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void KUVCombo::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int parameter = getPrimaryParameter();
    auto* state = getContext().stateValues;
    auto* notifier = getContext().changeNotifier;

    // Set before the count is tested, so a combo with nothing to step through still becomes the
    // learn target.
    if (state != nullptr)
        state->setMidiLearnTarget (parameter);

    const int n = getNumValues();
    if (n < 2)
        return; // nothing to step through, and nothing safe to send

    auto& changeSet = getChangeSet();
    if (notifier != nullptr)
        notifier->beginParameterChangeGesture (parameter);
    changeSet.setValue (parameter, valueForIndex (currentIndex, n));
    gestureStarted (parameter);
    changeSet.beginGesture();

    const float increment = e.mods.isShiftDown() ? wheel.deltaX : wheel.deltaY;
    // Just the sign counts, so a large movement still steps one item, and 0 counts as upward. At
    // either end the index stays, yet the value is sent and the gesture recorded as usual.
    currentIndex = increment >= 0.0f ? juce::jmax (0, currentIndex - 1) : juce::jmin (n - 1, currentIndex + 1);

    const float v = valueForIndex (currentIndex, n);
    changeSet.setValue (parameter, v);
    send (v);
    finishGesture();
}

void KUVCombo::parameterValueChanged (int parameterIndex, float normalisedValue)
{
    if (parameterIndex != getPrimaryParameter())
        return;
    // Compares items, not raw values: with 5 values, 0.41 and 0.59 are both item 2 and cause no
    // repaint.
    const int index = indexForValue (normalisedValue, getNumValues());
    if (index != currentIndex)
    {
        currentIndex = index;
        repaint();
    }
}

void KUVCombo::initialiseFromModel()
{
    // Without a parameter model the index keeps its earlier value, but the parameter is still
    // registered for undo.
    if (auto* model = getContext().parameterValues)
        currentIndex = indexForValue (model->getParameterValue (getPrimaryParameter()), getNumValues());
    registerForUndo (getPrimaryParameter());
}
