#include "standalone/CloseBoxUnderAlert.h"

CloseBoxUnderAlert::CloseBoxUnderAlert (juce::DocumentWindow& w, std::function<void()> onPressed)
    : window (w), pressed (std::move (onPressed))
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

CloseBoxUnderAlert::~CloseBoxUnderAlert() { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

void CloseBoxUnderAlert::mouseDown (const juce::MouseEvent& e)
{
    // The button takes its own presses while nothing blocks it; a dialog's modal loop keeps
    // blocking it, as before.
    auto* button = window.getCloseButton();
    if (button == nullptr || e.eventComponent != button || ! button->isCurrentlyBlockedByAnotherModalComponent())
        return;
    if (dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) == nullptr)
        return;
    if (pressed)
        pressed();
}
