#include "editor/toolkit/KUVAlertWindow.h"

#include "editor/toolkit/ModalOwners.h"
#include "editor/toolkit/WindowStacking.h"

KUVAlertWindow::KUVAlertWindow (const juce::String& title, const juce::String& message,
                                juce::MessageBoxIconType iconType, juce::Component* associated)
    : juce::AlertWindow (title, message, iconType, associated)
{
    // The window sizes itself from its title, message and components; an empty component of
    // 22 pixels (plus the 10 of spacing the layout adds) keeps the bottom 32 pixels free for
    // the picture buttons.
    buttonRowSpace.setSize (0, 22);
    buttonRowSpace.setInterceptsMouseClicks (false, false);
    addCustomComponent (&buttonRowSpace);
    ModalOwners::noteOpened (*this, associated);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

bool KUVAlertWindow::canModalEventBeSentToComponent (const juce::Component* target)
{
    return ModalOwners::letsThrough (*this, target);
}

KUVAlertWindow::~KUVAlertWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeCustomComponent (0);
}

void KUVAlertWindow::addImageButton (const juce::String& name, const ButtonImages& images, int returnValue,
                                     const juce::KeyPress& shortcutKey1, const juce::KeyPress& shortcutKey2)
{
    auto* b = imageButtons.add (new juce::ImageButton (name));
    // Natural size, centred in the button, full opacity, no overlay.
    b->setImages (false, false, true, images.normal, 1.0f, {}, images.highlighted, 1.0f, {}, images.pressed, 1.0f, {});
    b->setWantsKeyboardFocus (true);
    b->setExplicitFocusOrder (1);
    b->setMouseClickGrabsKeyboardFocus (false);
    b->setCommandToTrigger (nullptr, returnValue, false);
    b->addShortcut (shortcutKey1);
    if (shortcutKey2.isValid())
        b->addShortcut (shortcutKey2);
    b->onClick = [this, b] { exitModalState (b->getCommandID()); };
    b->setSize (kButtonWidth, kButtonHeight);
    addAndMakeVisible (b, 0);
    resized();
}

void KUVAlertWindow::resized()
{
    juce::AlertWindow::resized();
    int x = getWidth() - 10;
    for (int i = imageButtons.size(); --i >= 0;)
    {
        x -= kButtonWidth;
        imageButtons[i]->setBounds (x, getHeight() - 32, kButtonWidth, kButtonHeight);
        imageButtons[i]->toFront (false);
        x -= 6;
    }
}

bool KUVAlertWindow::keyPressed (const juce::KeyPress& key)
{
    for (auto* b : imageButtons)
    {
        if (b->isRegisteredForShortcut (key))
        {
            b->triggerClick();
            return true;
        }
    }
    // Without a button Escape still cancels (JUCE's rule); Return does nothing.
    return juce::AlertWindow::keyPressed (key);
}

void KUVAlertWindow::inputAttemptWhenModal()
{
    juce::AlertWindow::inputAttemptWhenModal();
    restackWhileCurrent();
}

void KUVAlertWindow::globalFocusChanged (juce::Component* focusedComponent)
{
    // Null when the focus went to another program: its windows are left where they are.
    if (focusedComponent != nullptr)
        restackWhileCurrent();
}

void KUVAlertWindow::restackWhileCurrent()
{
    // An alert opened over this one, or one that is no longer modal, leaves the stacking to others.
    if (isShowing() && juce::Component::getCurrentlyModalComponent() == this)
        WindowStacking::restackModalWindows();
}
