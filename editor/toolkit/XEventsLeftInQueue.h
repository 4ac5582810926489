#pragma once
// X events that JUCE's event loop would leave waiting.
//
// On X11, JUCE reads its display connection when the connection's socket has data: its event
// loop polls the socket and then takes every event Xlib holds. But Xlib also reads the socket
// whenever JUCE waits for a reply from the server (a paint's completion, a window's attributes,
// the pointer's position), and keeps the events that came meanwhile in its own queue. The socket
// is then empty, so the loop does not look again: a click or a key that came while the editor
// painted waits in Xlib's queue until the next event of any kind reaches the socket. With the
// editor at rest and the pointer still, that can be never: the user's click seems lost, and
// comes through only when the pointer moves.
//
// dispatch() hands such events to JUCE's loop at once. The editors call it on a short timer
// (Watch), which also runs inside the modal loops of menus and dialogs, and the VST entry at the
// end of each of the host's idle calls. Elsewhere than on X11 both do nothing.

#include <juce_events/juce_events.h>

namespace XEventsLeftInQueue
{
/** Message thread: when Xlib holds events that JUCE's loop has not taken, JUCE's loop takes
    them now (every one, as when its socket has data). */
void dispatch();

/** While one exists, dispatch() runs every few milliseconds on the message thread. Held through
    a juce::SharedResourcePointer, so that the editors of a process share one timer. */
class Watch : private juce::Timer
{
public:
    Watch();
    ~Watch() override;

private:
    void timerCallback() override;
};
} // namespace XEventsLeftInQueue
