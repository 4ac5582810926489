#include "editor/toolkit/WindowStacking.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

// JUCE's X11 layer, on the display connection JUCE itself uses: a raise sent on a connection of
// our own could reach the server before JUCE's restacking that it is meant to follow.
 #include "editor/toolkit/JuceX11.h"

namespace WindowStacking
{
void restackModalWindows()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (modal == nullptr || windowSystem == nullptr || ! windowSystem->isX11Available())
        return;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    // Index 0 is the current modal component: raised last.
    juce::Array<::Window> order;
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* c = modal->getModalComponent (i))
            if (auto* peer = c->getPeer(); peer != nullptr && c->isShowing())
                if (const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(); window != 0)
                {
                    order.removeFirstMatchingValue (window);
                    order.add (window);
                }
    if (order.isEmpty())
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    // On a mapped window a raise alone: a window manager is asked for it (it raises the frame
    // it put around the window), the server does it itself where there is none.
    for (const auto window : order)
        x->xMapRaised (display, window);
    x->xFlush (display);
}
} // namespace WindowStacking

#endif
