#pragma once
// Drives the program's windows as a user does, from inside the modal loops the windows run:
// a timer walks a list of steps (wait for a condition, then act), acting through xdotool on
// the X server of the test, and screenshots are taken of the real screen.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace UiTest
{
/** Starts xdotool with the arguments on a thread of its own and returns at once. */
bool xdotool (const juce::StringArray& args);

/** Selects everything in the focused field and types the text over it. */
bool typeText (const juce::String& text);
/** Presses and releases the key (xdotool key syntax). */
bool pressKey (const juce::String& keyName);
/** Presses the key, and again every 1.5 s (times the time scale) while done() is false,
    dispatching messages meanwhile (a key sent to a window that has only just come up can go
    astray on a busy machine); true when done() came to hold within the time. Outside a modal
    loop, as Script::pressUntil is within one. */
bool pressKeyUntil (const juce::String& keyName, std::function<bool()> done, int timeoutMs = 10000);

/** Moves the pointer to a point of the component (its own coordinates) and clicks there. */
bool clickOn (juce::Component& component, juce::Point<int> local);

/** The whole X screen, as the server shows it (imagemagick's import of the root window). */
juce::Image screenshot();

/** The screen pixel at a point of the component (its own coordinates) in the screenshot. */
juce::Colour pixelOf (const juce::Image& shot, juce::Component& component, juce::Point<int> local);

/** The top modal component, or null. */
juce::Component* topModal();

/** True when the top modal component is showing on screen and has the keyboard focus, once it
    has been painted whole (drawn then, and taken by the X server). */
bool modalSettled();

/** True when the top modal component is a popup menu's window (a window of its own, named
    "menu") on screen: from then on the menu takes the keys sent to the program's windows. */
bool popupMenuShown();

/** True once the program's windows have taken in the pointer's move to the screen point. */
bool pointerSeenAt (juce::Point<int> screenPoint);

/** A condition for Script::waitFor: true once the pointer is at the screen point and a popup menu
    that is up has taken it in too. A menu hears of a pointer outside its window from no event,
    only from its own poll, 20 times a second: an item lit under the pointer stays lit until then,
    and a "Down" sent before would start from it. So the condition holds from the fourth of the
    script's ticks, each at least 30 ms after the last, at which the pointer is there: JUCE calls
    timers in the order they fell due, and the menu's poll falls due at most 50 ms after the
    first. */
std::function<bool()> pointerSeenByMenuAt (juce::Point<int> screenPoint);

/** Steps run one by one from a timer on the message thread: each waits until its condition
    holds, then acts. A step never met within the time limit, or a window still open at the
    limit after the last step, fails the script and closes every modal window (result 0), so a
    test never hangs. */
class Script : private juce::Timer
{
public:
    Script& waitFor (std::function<bool()> condition, std::function<void()> action);
    /** waitFor (modalSettled, action). */
    Script& onModal (std::function<void()> action);
    /** Presses the key, and again every 1.5 s (times the time scale) while done() is false: a
        key sent to a window that has only just come up can go astray on a busy machine. */
    Script& pressUntil (const juce::String& keyName, std::function<bool()> done);
    /** Runs the action, and again every 1.5 s (times the time scale) while done() is false. */
    Script& repeatUntil (std::function<void()> action, std::function<bool()> done);
    /** pressUntil (keyName, no window is modal any more). */
    Script& pressToClose (const juce::String& keyName);

    /** The limit is generous: screenshots and X round trips are slow on a loaded machine. */
    void start (int timeLimitMs = 60000);
    bool finished() const noexcept { return next >= steps.size(); }
    bool timedOut() const noexcept { return failed; }

private:
    void timerCallback() override;
    void abandon();

    struct Step
    {
        std::function<bool()> condition;
        std::function<void()> action;
        bool repeats = false;       // the action runs until the condition holds
        juce::uint32 lastRun = 0;
    };
    std::vector<Step> steps;
    size_t next = 0;
    bool failed = false;
    juce::uint32 deadline = 0;
};

/** Dispatches messages until the condition holds or the time runs out (timeoutMs on a quiet
    machine, times the machine's time scale); true when it held. */
bool pumpUntil (std::function<bool()> condition, int timeoutMs = 10000);

/** Dispatches messages until every message posted before the call (an asynchronous update, a
    call put off with callAsync) has been handled: the message loop hands them on in the order
    they were posted. True when that happened within the time. */
bool pumpPosted (int timeoutMs = 5000);

/** The text of the alert window that comes up within the time (then closed); empty when none
    does. */
juce::String alertText (int timeoutMs);
} // namespace UiTest
