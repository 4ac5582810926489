// The tests' X server repeats no key. A test presses a key with xdotool, and on a busy machine
// the release may reach the server long after the press (xdotool or the server put off): a
// server that repeats keys would press it again, and a second "Down" in a menu lights the item
// after the one the test meant. Each key the tests send must reach the program once.

#include "tests/editor/test_window.h"

#include <gtest/gtest.h>

namespace
{
/** A window that counts the Down presses and the key releases it is given. */
struct KeyCounter : juce::Component
{
    KeyCounter() { setWantsKeyboardFocus (true); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        downs += key.getKeyCode() == juce::KeyPress::downKey;
        return true;
    }
    bool keyStateChanged (bool isKeyDown) override
    {
        releases += ! isKeyDown;
        return true;
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    int downs = 0, releases = 0;
};
} // namespace

TEST (TestXServer, AKeyHeldPastTheRepeatDelayReachesTheProgramOnce)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    KeyCounter window;
    window.setSize (200, 120);
    TestWindow::showAtOrigin (window);
    // Keys go to the window under the pointer (there is no window manager to give focus).
    TestWindow::xdotool ("mousemove 100 60");
    window.grabKeyboardFocus();
    ASSERT_TRUE (TestWindow::waitFor ([&] { return window.hasKeyboardFocus (false); }, "the keyboard focus"));

    // Held for a second, well past the 660 ms after which a server that repeats keys presses
    // the key again (the hold is what is tested, not a wait).
    TestWindow::xdotool ("keydown Down sleep 1 keyup Down");
    ASSERT_TRUE (TestWindow::waitFor ([&] { return window.releases > 0; }, "the release"));
    EXPECT_EQ (window.downs, 1);
    window.removeFromDesktop();
}
