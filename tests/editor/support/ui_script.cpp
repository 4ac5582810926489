#include "ui_script.h"
#include "editor/toolkit/JuceX11.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace UiTest
{
namespace
{
bool run (const juce::StringArray& args, int timeoutMs = 10000)
{
    juce::ChildProcess process;
    if (! process.start (args, 0))
        return false;
    if (! process.waitForProcessToFinish (tarvo2::test::scaledMs (timeoutMs)))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

juce::uint32 settledSince = 0;
juce::Component* settledComponent = nullptr;

/** The inputs sent, in the order they were sent: each run of xdotool waits for the ones sent
    before it to finish. Two runs at once would interleave their keys ("ctrl+a Drums" sent again
    while the first is still typing on a busy machine makes "DrDrumsums"). */
class InputQueue
{
public:
    uint64_t take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return nextTicket++;
    }
    void waitForTurn (uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock (mutex);
        turn.wait (lock, [&] { return serving == ticket; });
    }
    void done()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++serving;
        }
        turn.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable turn;
    uint64_t nextTicket = 0, serving = 0;
};

InputQueue& inputs()
{
    // Never destroyed: a detached sender may still wait for its turn as the program exits.
    static auto* queue = new InputQueue;
    return *queue;
}
} // namespace

bool xdotool (const juce::StringArray& args)
{
    // Input is sent from a thread of its own, as a user's would arrive, while the message
    // thread keeps dispatching (a nested wait here starves the windows on a loaded machine).
    juce::StringArray all { "xdotool" };
    all.addArray (args);
    const auto ticket = inputs().take();
    std::thread ([all, ticket] {
        inputs().waitForTurn (ticket);
        run (all, 30000);
        inputs().done();
    }).detach();
    return true;
}

bool typeText (const juce::String& text)
{
    return xdotool ({ "key", "ctrl+a", "type", "--delay", "20", text });
}

bool pressKey (const juce::String& keyName)
{
    return xdotool ({ "key", keyName });
}

bool clickOn (juce::Component& component, juce::Point<int> local)
{
    const auto p = component.localPointToGlobal (local);
    // Time by design: a hand's pace, a moment at the place before the press and the button held
    // a moment; what the click does is waited for by the step that looks for it.
    return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "sleep", "0.15",
                      "mousedown", "1", "sleep", "0.1", "mouseup", "1" });
}

juce::Image screenshot()
{
    const auto file = juce::File::createTempFile (".png");
    juce::Image image;
    if (run ({ "import", "-window", "root", file.getFullPathName() }, 20000))
        image = juce::ImageFileFormat::loadFrom (file);
    // TARVO2_SCREENSHOTS=<folder> keeps every capture for a look (named by test and count).
    const auto keep = juce::SystemStats::getEnvironmentVariable ("TARVO2_SCREENSHOTS", {});
    if (keep.isNotEmpty() && file.existsAsFile())
    {
        static int count = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const juce::String name = info != nullptr ? juce::String (info->test_suite_name()) + "." + info->name() : "shot";
        file.copyFileTo (juce::File (keep).getChildFile (name + "-" + juce::String (++count) + ".png"));
    }
    file.deleteFile();
    // The message thread was held for the capture: what the X server sent meanwhile is taken in
    // at the loop's next turns, and a key sent straight away can go astray. No pause here: the
    // step that follows a capture in a script sends its key or click again until the window has
    // taken it (pressUntil, pressToClose, repeatUntil).
    return image;
}

juce::Colour pixelOf (const juce::Image& shot, juce::Component& component, juce::Point<int> local)
{
    const auto p = component.localPointToGlobal (local);
    if (! shot.isValid() || ! shot.getBounds().contains (p))
        return {};
    return shot.getPixelAt (p.x, p.y);
}

juce::Component* topModal()
{
    return juce::Component::getCurrentlyModalComponent();
}

bool modalSettled()
{
    auto* c = topModal();
    auto* peer = c != nullptr && c->isShowing() ? c->getPeer() : nullptr;
    if (peer == nullptr)
    {
        settledComponent = nullptr;
        return false;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (c != settledComponent)
    {
        settledComponent = c;
        settledSince = now;
    }
    // Keys go to the focused window: without a window manager nobody else gives it the focus.
    // The server focuses only a window that is mapped and viewable. Asking for the focus ourselves
    // is the fallback, a second after the window showed, for a window that never got it.
    if (! peer->isFocused())
    {
        if (now - settledSince > 1000)
            c->toFront (true);
        return false;
    }
    // Painted: the window is viewable, so what is drawn now shows on the screen. It is drawn
    // whole here, and the server has taken it when the round trip returns.
    c->repaint();
    peer->performAnyPendingRepaintsNow();
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
    return true;
}

bool popupMenuShown()
{
    auto* c = topModal();
    return c != nullptr && c->getName() == "menu" && c->isShowing() && c->getPeer() != nullptr;
}

bool pointerSeenAt (juce::Point<int> screenPoint)
{
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == screenPoint;
}

std::function<bool()> pointerSeenByMenuAt (juce::Point<int> screenPoint)
{
    return [screenPoint, ticksThere = 0]() mutable
    {
        ticksThere = pointerSeenAt (screenPoint) ? ticksThere + 1 : 0;
        return ticksThere >= 4;
    };
}

Script& Script::waitFor (std::function<bool()> condition, std::function<void()> action)
{
    steps.push_back ({ std::move (condition), std::move (action) });
    return *this;
}

Script& Script::onModal (std::function<void()> action)
{
    return waitFor (modalSettled, std::move (action));
}

Script& Script::repeatUntil (std::function<void()> action, std::function<bool()> done)
{
    Step step;
    step.condition = std::move (done);
    step.action = std::move (action);
    step.repeats = true;
    steps.push_back (std::move (step));
    return *this;
}

Script& Script::pressUntil (const juce::String& keyName, std::function<bool()> done)
{
    return repeatUntil ([keyName] { pressKey (keyName); }, std::move (done));
}

Script& Script::pressToClose (const juce::String& keyName)
{
    return pressUntil (keyName, [] { return topModal() == nullptr; });
}

void Script::start (int timeLimitMs)
{
    // A window of this script may reuse the address of an earlier one: watch it afresh.
    settledComponent = nullptr;
    deadline = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (timeLimitMs);
    startTimer (30);
}

void Script::timerCallback()
{
    const bool expired = juce::Time::getMillisecondCounter() > deadline;
    if (next >= steps.size())
    {
        // Every step acted; the script ends when the last window has closed. A window left
        // open by a key that went astray is closed at the time limit.
        if (topModal() == nullptr)
            stopTimer();
        else if (expired)
            abandon();
        return;
    }
    if (expired)
    {
        abandon();
        return;
    }
    auto& step = steps[next];
    if (step.repeats)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (step.lastRun != 0 && step.condition())
            ++next;
        else if (step.lastRun == 0 || now - step.lastRun > (juce::uint32) tarvo2::test::scaledMs (1500))
        {
            step.lastRun = now;
            step.action();
        }
        return;
    }
    if (step.condition == nullptr || step.condition())
    {
        ++next;
        if (step.action != nullptr)
            step.action();
    }
}

void Script::abandon()
{
    // The test's own check reports the failure; this says where the script stood.
    if (next < steps.size())
        std::fprintf (stderr, "UiTest::Script: step %d of %d was not met within the time limit\n", (int) next + 1,
                      (int) steps.size());
    else
        std::fprintf (stderr, "UiTest::Script: every step acted, but a window was still open at the time limit\n");
    failed = true;
    next = steps.size();
    stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();
    auto& modals = *juce::ModalComponentManager::getInstance();
    for (int i = modals.getNumModalComponents(); --i >= 0;)
        if (auto* modal = modals.getModalComponent (i))
            modal->exitModalState (0);
}

bool pumpUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the step between two looks, inside the wait
    }
    return true;
}

bool pumpPosted (int timeoutMs)
{
    // A message of its own, posted behind the others: once it has been handled, so have they.
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { handled->store (true); });
    return pumpUntil ([handled] { return handled->load(); }, timeoutMs);
}

bool pressKeyUntil (const juce::String& keyName, std::function<bool()> done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (timeoutMs);
    do
    {
        pressKey (keyName);
        const auto retry = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (1500);
        while (juce::Time::getMillisecondCounter() < retry)
        {
            if (done())
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10); // the step between two looks, inside the wait
        }
    } while (juce::Time::getMillisecondCounter() < end);
    return done();
}

juce::String alertText (int timeoutMs)
{
    pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (topModal()) != nullptr; }, timeoutMs);
    auto* alert = dynamic_cast<juce::AlertWindow*> (topModal());
    if (alert == nullptr)
        return {};
    const auto text = alert->getDescription();
    alert->exitModalState (1);
    pumpUntil ([] { return topModal() == nullptr; }, 5000);
    return text;
}
} // namespace UiTest
