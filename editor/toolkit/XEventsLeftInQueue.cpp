#include "editor/toolkit/XEventsLeftInQueue.h"

#include "editor/toolkit/JuceX11.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace XEventsLeftInQueue
{
namespace
{
/** Short beside a click, long beside the cost of a look, which asks nothing of the server. */
constexpr int kWatchIntervalMs = 10;
} // namespace

void dispatch()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        // Only what Xlib has read already: no request, no reading of the socket.
        waiting = x->xEventsQueued (display, QueuedAlready);
    }
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
#endif
}

Watch::Watch() { startTimer (kWatchIntervalMs); }

Watch::~Watch() { stopTimer(); }

void Watch::timerCallback() { dispatch(); }
} // namespace XEventsLeftInQueue
