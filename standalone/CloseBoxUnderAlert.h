#pragma once
// Lets a window's close button work while an alert blocks the window, as the close box of other
// programs' windows does: JUCE hands the press of a blocked button to the desktop's mouse
// listeners only, and this one passes a press on the watched window's close button on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CloseBoxUnderAlert : private juce::MouseListener
{
public:
    /** Watches the window's close button (found afresh at each press: the title bar makes its
        buttons again when its look changes); pressed is called, on the message thread, for a
        press on it while an alert is the current modal window. */
    CloseBoxUnderAlert (juce::DocumentWindow& window, std::function<void()> pressed);
    ~CloseBoxUnderAlert() override;

private:
    void mouseDown (const juce::MouseEvent& e) override;

    juce::DocumentWindow& window;
    std::function<void()> pressed;

    JUCE_DECLARE_NON_COPYABLE (CloseBoxUnderAlert)
};
