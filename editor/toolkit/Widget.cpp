/*
 * Implements the shared life cycle and edit gestures of the editor's controls. A gesture runs
 * through beginEditGesture, then setEditValue for each new value, then endEditGesture; the values
 * collect in the change set, which goes to the undo handler at the end. Services in the context
 * may be null, and the steps that need them are then skipped.
 */
#include "editor/toolkit/Widget.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/WidgetManager.h"

Widget::Widget()
{
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (false);
}

Widget::~Widget()
{
    // Forget this widget first, so no lookup can reach it while it is being taken apart.
    if (context.widgets != nullptr)
        context.widgets->forgetWidget (*this);

    // juce::Component's own destructor only detaches its children, so without this call they would
    // leak.
    deleteAllChildren();
}

void Widget::parameterValueChanged (int, float) {}
void Widget::parameterStateChanged (int, const ClosedParameterInternal&) {}
void Widget::initialiseFromModel() {}
void Widget::poll() { repaint(); }
void Widget::gestureStarted (int) {}
void Widget::gestureEnded (int) {}

void Widget::setFontImages (int regularFontImage, int captionFontImage) noexcept
{
    regularFont = regularFontImage;
    captionFont = captionFontImage;
}

void Widget::setFixedSize (int width, int height) noexcept
{
    // The size is only stored here; it is the manager that applies it when placing the widget.
    fixedSize = true;
    fixedWidth = width;
    fixedHeight = height;
}

void Widget::registerForUndo (int parameterIndex)
{
    // The id is copied at each registration, so it has to be set before this call.
    changes.sourceId = widgetId;
    changes.addParameter (parameterIndex);
}

void Widget::beginEditGesture (float currentValue)
{
    // The value goes in before beginGesture, because it is the gesture's starting point. The
    // gestureStarted hook runs in between, so a subclass can still add to the change set.
    changes.setValue (primaryParameter, currentValue);
    gestureStarted (primaryParameter);
    changes.beginGesture();

    if (context.stateValues != nullptr)
        context.stateValues->setMidiLearnTarget (primaryParameter);
    if (context.changeNotifier != nullptr)
        context.changeNotifier->beginParameterChangeGesture (primaryParameter);
}

float Widget::resetToDefault()
{
    // Without stateValues nothing is changed, and the 0 returned is not a default value.
    if (context.stateValues == nullptr)
        return 0.0f;

    const float value = context.stateValues->getDefaultValue (primaryParameter);
    // Opens and closes no gesture itself; the value takes the same path as an edit, to the core
    // and into the change set.
    setEditValue (value);
    return value;
}

void Widget::setEditValue (float value)
{
    if (context.changeNotifier != nullptr)
        context.changeNotifier->setParameterNotifyingHost (primaryParameter, value);
    changes.setValue (primaryParameter, value);
}

void Widget::endEditGesture (float finalValue, bool coalesce)
{
    if (context.changeNotifier != nullptr)
        context.changeNotifier->endParameterChangeGesture (primaryParameter);
    // The final value and whatever gestureEnded adds must be in the change set before recordChange
    // receives it.
    changes.setValue (primaryParameter, finalValue);
    gestureEnded (primaryParameter);

    if (context.undoHandler != nullptr)
        context.undoHandler->recordChange (changes, coalesce);
}
