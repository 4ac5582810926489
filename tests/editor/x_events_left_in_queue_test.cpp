// A click that reaches the program while it waits for the X server (a paint's completion, a look
// at a window or at the pointer) is read by Xlib into its own queue, and the connection's socket
// is empty again: JUCE's loop, which looks at the socket, would leave it there until some other
// event came. The editors' watch takes it at once, with nothing else happening on the screen.

#include "editor/toolkit/JuceX11.h"
#include "editor/toolkit/XEventsLeftInQueue.h"
#include "tests/editor/test_window.h"

#include <gtest/gtest.h>

namespace
{
/** A still window that counts the presses it is given and paints nothing when pressed. */
struct PressCounter : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

/** Waits for the server's answer on JUCE's own connection, as JUCE does after a paint: every
    event the server sent before it goes into Xlib's queue. */
void roundTripOnJucesConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ASSERT_NE (windowSystem, nullptr);
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
}
} // namespace

TEST (XEventsLeftInQueue, AClickReadWhileWaitingForTheServerIsTakenWithNoOtherEvent)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::SharedResourcePointer<XEventsLeftInQueue::Watch> watch; // as every editor holds it
    PressCounter window;
    window.setSize (200, 120);
    TestWindow::showAtOrigin (window);

    // Three clicks, each one read into Xlib's queue before JUCE's loop runs again. xdotool ends
    // once the server has taken its input, so the press is on its way to JUCE's connection
    // before the round trip asks for its answer.
    for (int click = 1; click <= 3; ++click)
    {
        TestWindow::xdotool ("mousemove " + std::to_string (40 + 30 * click) + " 60 click 1");
        roundTripOnJucesConnection();
        TestWindow::waitFor ([&] { return window.presses == click; }, "press " + std::to_string (click));
    }
    window.removeFromDesktop();
}
