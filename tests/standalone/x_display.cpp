/*
 * Answers questions about windows and the screen by asking the X server directly. Each public
 * function opens its own connection and closes it on return, so nothing is kept between calls;
 * only window ids, held as plain numbers, pass from one call to the next. Lookups by name walk the
 * window tree down from the root, in search() for the first match and in collect() for a count.
 * When no display can be opened, the result is empty, zero or false.
 */
#include "tests/standalone/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XDisplay
{
namespace
{
// Owns the display for one scope. A null name makes Xlib use the DISPLAY environment variable;
// display stays null when the server cannot be reached, so callers test it first.
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* display;
};

/** WM_NAME as its bytes, whatever its encoding (JUCE writes UTF-8). */
std::string nameOf (Display* d, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is in 32-bit units, so at most 4096 bytes of a name are read. A window without
    // the property still gives Success, but with no data, and its name is then empty.
    if (XGetWindowProperty (d, w, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &items, &remaining,
                            &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            name.assign (reinterpret_cast<const char*> (data), items);
        XFree (data);
    }
    return name;
}

// Tests the window itself before its children. With the root at depth 0, windows down to depth 3
// are tested but those at depth 3 are not opened further, so a client window inside a window
// manager's frame is still reached. 0 is never a window's id and so means not found.
unsigned long search (Display* d, Window w, const std::string& name, int depth)
{
    XWindowAttributes attributes {};
    if (nameOf (d, w) == name && XGetWindowAttributes (d, w, &attributes) && attributes.map_state == IsViewable)
        return w;
    if (depth > 2)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &count))
    {
        // Children come in stacking order from the bottom, so the lowest match wins. The list
        // belongs to the caller and is freed even when the loop stops early.
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = search (d, children[i], name, depth + 1);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
/** Adds every viewable window named `name` at or below w (to the same depth as search). */
void collect (Display* d, Window w, const std::string& name, int depth, int& count)
{
    XWindowAttributes attributes {};
    if (nameOf (d, w) == name && XGetWindowAttributes (d, w, &attributes) && attributes.map_state == IsViewable)
        ++count;
    if (depth > 2)
        return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &n))
    {
        // A match does not end the walk: nested windows of the same name each add one.
        for (unsigned int i = 0; i < n; ++i)
            collect (d, children[i], name, depth + 1, count);
        if (children != nullptr)
            XFree (children);
    }
}
} // namespace

int countWindows (const std::string& name)
{
    Connection c;
    int count = 0;
    if (c.display != nullptr)
        collect (c.display, DefaultRootWindow (c.display), name, 0, count);
    return count;
}

unsigned long findWindow (const std::string& name)
{
    Connection c;
    return c.display != nullptr ? search (c.display, DefaultRootWindow (c.display), name, 0) : 0;
}

bool isViewable (unsigned long window)
{
    Connection c;
    XWindowAttributes attributes {};
    // Asking about a destroyed window raises an X error, which ends the process under Xlib's
    // default handler; with a handler that returns, the call gives 0 and the answer is false.
    return c.display != nullptr && window != 0 && XGetWindowAttributes (c.display, window, &attributes)
           && attributes.map_state == IsViewable;
}

Bounds windowBounds (unsigned long window)
{
    Connection c;
    Bounds b;
    XWindowAttributes attributes {};
    if (c.display == nullptr || ! XGetWindowAttributes (c.display, window, &attributes))
        return b;
    Window child = 0;
    // The attributes hold a position relative to the parent, so the window's own origin is
    // translated to the root instead: at (4, 24) in a borderless frame at (100, 50) it gives (104,
    // 74).
    XTranslateCoordinates (c.display, window, DefaultRootWindow (c.display), 0, 0, &b.x, &b.y, &child);
    b.width = attributes.width;
    b.height = attributes.height;
    return b;
}

Bounds screenBounds()
{
    Connection c;
    Bounds b;
    if (c.display != nullptr)
    {
        b.width = DisplayWidth (c.display, DefaultScreen (c.display));
        b.height = DisplayHeight (c.display, DefaultScreen (c.display));
    }
    return b;
}

long propertyLength (unsigned long window, const std::string& property)
{
    Connection c;
    if (c.display == nullptr)
        return 0;
    // True looks the atom up without creating it; None means that the server does not know the
    // name, so no window can have such a property.
    const Atom atom = XInternAtom (c.display, property.c_str(), True);
    if (atom == None)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The items are counted in the property's own format, 8, 16 or 32 bits. A missing property
    // also gives Success and leaves the count at 0.
    if (XGetWindowProperty (c.display, window, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                            &remaining, &data)
        != Success)
        return 0;
    if (data != nullptr)
        XFree (data);
    return (long) items;
}

bool spoilAndExpose (unsigned long window, int x, int y, uint32_t rgb)
{
    Connection c;
    if (c.display == nullptr || window == 0)
        return false;
    GC gc = XCreateGC (c.display, window, 0, nullptr);
    XSetForeground (c.display, gc, rgb & 0xffffffu);
    // Drawn before the event is sent: the server handles one connection's requests in order, so
    // the repaint this event causes cannot come before the spoiled pixel.
    XFillRectangle (c.display, window, gc, x, y, 1, 1);
    XFreeGC (c.display, gc);
    XEvent event {};
    event.xexpose.type = Expose;
    event.xexpose.window = window;
    event.xexpose.x = x;
    event.xexpose.y = y;
    event.xexpose.width = 1;
    event.xexpose.height = 1;
    const bool sent = XSendEvent (c.display, window, False, ExposureMask, &event) != 0;
    // Waits until the server has handled the drawing and the event, so both are done when the
    // caller goes on.
    XSync (c.display, False);
    return sent;
}

std::vector<uint32_t> grab (int x, int y, int width, int height)
{
    Connection c;
    std::vector<uint32_t> pixels;
    if (c.display == nullptr)
        return pixels;
    // The area must lie wholly on the screen; otherwise the server answers with an error and the
    // result is empty.
    XImage* image = XGetImage (c.display, DefaultRootWindow (c.display), x, y, (unsigned) width, (unsigned) height,
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) (width * height));
    // The pixel at (col, row) ends up at index row * width + col: in a grab 10 wide, (3, 2) is
    // element 23.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            pixels.push_back (0xff000000u | (uint32_t) (XGetPixel (image, col, row) & 0xffffff));
    XDestroyImage (image);
    return pixels;
}
} // namespace XDisplay
