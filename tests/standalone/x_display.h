#pragma once
// The test's X server seen from outside the program: windows by name, their outer bounds,
// properties and screenshots (kept apart from JUCE's headers, which clash with Xlib's).

#include <cstdint>
#include <string>
#include <vector>

namespace XDisplay
{
struct Bounds
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** The first viewable top-level window whose name is exactly `name`; 0 when none. */
unsigned long findWindow (const std::string& name);
/** True when the window is mapped and viewable (a click sent to it before would miss it). */
bool isViewable (unsigned long window);
/** How many viewable top-level windows are named exactly `name`. */
int countWindows (const std::string& name);
/** The window's position on the screen and its size. */
Bounds windowBounds (unsigned long window);
/** The screen's size. */
Bounds screenBounds();
/** The number of 32-bit items of a window property; 0 when the window does not have it. */
long propertyLength (unsigned long window, const std::string& property);
/** Draws one pixel of the colour (0xRRGGBB) into the window at (x, y), over what its program
    painted, and sends the window an exposure of that pixel behind every event the server sent it
    before: the program paints the pixel again once it has taken those in. */
bool spoilAndExpose (unsigned long window, int x, int y, uint32_t rgb);
/** The screen's pixels in the area, as 0xAARRGGBB with opaque alpha, row by row. */
std::vector<uint32_t> grab (int x, int y, int width, int height);
} // namespace XDisplay
