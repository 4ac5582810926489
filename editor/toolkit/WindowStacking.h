#pragma once
// Keeps the program's modal windows stacked as they were opened: each one above the window it
// belongs to, the latest on top.
//
// When a window behind a modal one is clicked or given the focus, JUCE brings the modal windows
// to the front. On X11 its restacking puts every modal window but the top one above the one
// opened after it, so that an alert drops behind its own dialog: without a window manager, and
// under managers that honour the request (twm). restackModalWindows raises them again in the
// order they were opened (WindowStackingPosix.cpp). Other systems stack them as asked already.

namespace WindowStacking
{
/** Message thread: raises the native window of every modal component, the first opened first
    and the current one last, so that the current one ends on top. Nothing when none is modal. */
void restackModalWindows();
} // namespace WindowStacking
