#include "editor_host.h"
#include "tests/support/time_scale.h"

#include "tools/hostkit/Dispatch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <spawn.h>
#include <csignal>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

extern char** environ;

namespace tarvo2::testhost
{
using hostkit::dispatch;

namespace
{
std::atomic<int> xErrors { 0 };

int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

Display* theDisplay()
{
    static Display* const d = [] {
        XInitThreads();
        XSetErrorHandler (countXError);
        return XOpenDisplay (nullptr);
    }();
    return d;
}

void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

// The input helpers pace their events as a hand does, in the editor's time: JUCE takes the X
// server's time stamps for them, so a click at once after another on the same place would be
// a double-click, and a drag without steps one jump. These pauses are time by design and do not
// grow with the machine's load; what an action does is waited for by the test that reads it.

/** Between one action and the next (a click, a key, a turn of the wheel). */
constexpr int kBetweenActionsMs = 150;
/** A button held before the pointer moves away with it. */
constexpr int kHeldBeforeDragMs = 60;
/** Between two steps of a drag. */
constexpr int kDragStepMs = 15;
/** JUCE's pop-up menu takes a release as a pick only once its window has been up for 250 ms
    (juce_PopupMenu.cpp): before then a click on an item is the end of the click that opened it. */
constexpr int kMenuTakesClicksAfterMs = 300;
} // namespace

int Rgb::distance (const Rgb& o) const
{
    return std::max ({ std::abs (r - o.r), std::abs (g - o.g), std::abs (b - o.b) });
}

std::string toString (const Rgb& c)
{
    char text[32];
    std::snprintf (text, sizeof (text), "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

Rgb Screenshot::at (int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    const auto* p = rgb.data() + 3 * ((size_t) y * (size_t) width + (size_t) x);
    return { p[0], p[1], p[2] };
}

int Screenshot::countDifferences (const Screenshot& other, int tolerance) const
{
    if (width != other.width || height != other.height)
        return std::max (width * height, other.width * other.height);
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs (rgb[i] - other.rgb[i]) > tolerance || std::abs (rgb[i + 1] - other.rgb[i + 1]) > tolerance
            || std::abs (rgb[i + 2] - other.rgb[i + 2]) > tolerance)
            ++count;
    return count;
}

bool Screenshot::savePng (const std::string& path) const
{
    if (empty())
        return false;
    std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (path.c_str(), "wb"), std::fclose);
    if (file == nullptr)
        return false;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }
    png_init_io (png, file.get());
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    for (int y = 0; y < height; ++y)
        png_write_row (png, rgb.data() + 3 * (size_t) y * (size_t) width);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return true;
}

Screenshot Screenshot::loadPng (const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_file (&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    Screenshot shot;
    shot.width = (int) image.width;
    shot.height = (int) image.height;
    shot.rgb.resize (PNG_IMAGE_SIZE (image));
    if (! png_image_finish_read (&image, nullptr, shot.rgb.data(), 0, nullptr))
    {
        png_image_free (&image);
        return {};
    }
    return shot;
}

int runProgram (const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    // A helper that hangs (xdotool's --sync waits for a pointer that may never arrive) is
    // stopped after a while: a test never waits on one without a limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (20000));
    int status = 0;
    for (;;)
    {
        const pid_t done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= end)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the step between two looks, inside the wait
    }
}

bool XConnection::available() { return theDisplay() != nullptr; }

void* XConnection::display() { return theDisplay(); }

unsigned long openEditorInBareWindow (AEffect* effect)
{
    auto* display = theDisplay();
    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);
    if (display == nullptr || rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return 0;
    const int screen = DefaultScreen (display);
    const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0,
                                             (unsigned) (rect->right - rect->left), (unsigned) (rect->bottom - rect->top),
                                             0, BlackPixel (display, screen), BlackPixel (display, screen));
    XMapRaised (display, window);
    XSync (display, False);
    if (dispatch (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (window)) == 0)
    {
        destroyBareWindow (window);
        return 0;
    }
    return window;
}

void destroyBareWindow (unsigned long window)
{
    auto* display = theDisplay();
    if (display == nullptr || window == 0)
        return;
    XDestroyWindow (display, window);
    XSync (display, False);
}

EditorWindow::EditorWindow (AEffect* e) : effect (e) {}

EditorWindow::~EditorWindow() { close(); }

bool EditorWindow::open (int x, int y)
{
    auto* display = theDisplay();
    if (display == nullptr || effect == nullptr || (effect->flags & effFlagsHasEditor) == 0 || isOpen())
        return false;

    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return false;
    left = x;
    top = y;
    w = rect->right - rect->left;
    h = rect->bottom - rect->top;

    const int screen = DefaultScreen (display);
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel (display, screen);
    attributes.override_redirect = False;
    const auto id = XCreateWindow (display, RootWindow (display, screen), left, top, (unsigned) w, (unsigned) h, 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName (display, id, "Tarvo2 test host");
    XMapRaised (display, id);
    XSync (display, False);
    windowId = id;

    dispatch (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (windowId));
    idling = true;
    idler = std::thread ([this] { idleLoop(); });
    waker = std::thread ([this] { wakeLoop(); });
    return true;
}

void EditorWindow::close()
{
    closeWith ([this] { dispatch (effect, effEditClose); });
}

void EditorWindow::closeWith (const std::function<void()>& closeInstance)
{
    if (! isOpen())
    {
        if (idler.joinable())
            idler.join(); // left inside an idle call by closeBesideIdleCall
        return;
    }
    idling = false;
    if (waker.joinable())
        waker.join();
    if (idler.joinable())
        idler.join();
    closeInstance();
    auto* display = theDisplay();
    XDestroyWindow (display, windowId);
    XSync (display, False);
    windowId = 0;
}

void EditorWindow::closeBesideIdleCall (const std::function<void()>& closeInstance)
{
    if (! isOpen())
        return;
    idling = false;
    if (waker.joinable())
        waker.join();
    closeInstance();
    auto* display = theDisplay();
    XDestroyWindow (display, windowId);
    XSync (display, False);
    windowId = 0;
}

void EditorWindow::pauseIdle (bool paused) { idlePaused = paused; }

void EditorWindow::idleLoop()
{
    while (idling)
    {
        if (! idlePaused)
            dispatch (effect, effEditIdle);
        sleepMs (30); // the host's idle timer: time by design
    }
}

void EditorWindow::wakeLoop()
{
    auto* display = theDisplay();
    const auto wake = XInternAtom (display, "TARVO2_TEST_HOST_WAKE", False);
    while (idling)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, windowId, &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XEvent event {};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = wake;
                event.xclient.format = 32;
                XSendEvent (display, children[i], False, NoEventMask, &event);
            }
            if (children != nullptr)
                XFree (children);
            XFlush (display);
        }
        sleepMs (100); // a desktop's traffic, every 100 ms: time by design
    }
}

namespace
{
/** The picture of a window's area, as the screen shows it. */
Screenshot grabWindow (Display* display, Window window, int w, int h)
{
    Screenshot shot;
    XSync (display, False);
    auto* image = XGetImage (display, window, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = w;
    shot.height = h;
    shot.rgb.resize ((size_t) w * (size_t) h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            auto* p = shot.rgb.data() + 3 * ((size_t) y * (size_t) w + (size_t) x);
            p[0] = (uint8_t) ((pixel & image->red_mask) >> 16);
            p[1] = (uint8_t) ((pixel & image->green_mask) >> 8);
            p[2] = (uint8_t) (pixel & image->blue_mask);
        }
    XDestroyImage (image);
    return shot;
}

/** Whether the picture is one colour, looked at every third pixel. */
bool flat (const Screenshot& s)
{
    for (int y = 0; y < s.height; y += 3)
        for (int x = 0; x < s.width; x += 3)
            if (s.at (x, y) != s.at (0, 0))
                return false;
    return true;
}
} // namespace

bool bareWindowPainted (unsigned long window)
{
    auto* display = theDisplay();
    XWindowAttributes attributes {};
    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return false;
    const auto shot = grabWindow (display, window, attributes.width, attributes.height);
    return ! shot.empty() && ! flat (shot);
}

Screenshot EditorWindow::grab()
{
    auto* display = theDisplay();
    if (! isOpen() || display == nullptr)
        return {};
    return grabWindow (display, windowId, w, h);
}

Screenshot EditorWindow::capture (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (timeoutMs));
    // Until the plug-in's window is mapped and painted the host's bare window shows: one colour.
    auto previous = grab();
    while (std::chrono::steady_clock::now() < deadline)
    {
        sleepMs (120); // between two looks that must agree: time by design, inside the wait
        auto next = grab();
        if (next.countDifferences (previous, 0) == 0 && ! flat (next))
            return next;
        previous = std::move (next);
    }
    return previous;
}

bool EditorWindow::waitPainted (int timeoutMs)
{
    return eventually ([this] {
        const auto shot = grab();
        return ! shot.empty() && ! flat (shot);
    }, timeoutMs);
}

void EditorWindow::settle (int ms) { sleepMs (ms); }

namespace
{
/** A shown pop-up's window (a top-level window that bypasses the window manager) and its
    size; a zero window when none shows. */
struct Popup
{
    Window window = 0;
    int width = 0, height = 0;
};

Popup shownPopup (Display* display)
{
    Popup popup;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return popup;
    for (unsigned int i = 0; i < count && popup.window == 0; ++i)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable && a.override_redirect)
            popup = { children[i], a.width, a.height };
    }
    if (children != nullptr)
        XFree (children);
    return popup;
}
} // namespace

bool EditorWindow::popupShown()
{
    auto* display = theDisplay();
    return display != nullptr && shownPopup (display).window != 0;
}

Screenshot EditorWindow::grabTopLevel (const std::string& title, unsigned long* window)
{
    auto* display = theDisplay();
    if (display == nullptr)
        return {};
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return {};
    Screenshot shot;
    for (unsigned int i = 0; i < count && shot.empty(); ++i)
    {
        // JUCE names its windows in UTF-8, which XFetchName does not read.
        XWindowAttributes a {};
        XTextProperty name {};
        if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable
            && XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (title == std::string (reinterpret_cast<const char*> (name.value), name.nitems))
            {
                shot = grabWindow (display, children[i], a.width, a.height);
                if (window != nullptr)
                    *window = children[i];
            }
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    // A window mapped but not yet painted is one flat colour.
    return flat (shot) ? Screenshot {} : shot;
}

bool EditorWindow::openMenu (int x, int y, int timeoutMs)
{
    click (x, y);
    return menuReady (timeoutMs);
}

bool EditorWindow::menuReady (int timeoutMs)
{
    auto* display = theDisplay();
    if (display == nullptr)
        return false;
    // Shown, and painted: a menu's window is black until its first paint.
    const bool shown = eventually ([display] {
        const auto popup = shownPopup (display);
        return popup.window != 0 && ! flat (grabWindow (display, popup.window, popup.width, popup.height));
    }, timeoutMs);
    sleepMs (kMenuTakesClicksAfterMs);
    return shown;
}

bool EditorWindow::popupsGone (int timeoutMs)
{
    return eventually ([] { return ! popupShown(); }, timeoutMs);
}

void EditorWindow::mouseTo (int x, int y)
{
    const int screenX = left + x, screenY = top + y;
    // xdotool's --sync waits for the pointer to move, some 15 seconds when it already stands there.
    if (auto* display = theDisplay())
    {
        Window root = 0, child = 0;
        int rootX = -1, rootY = -1, windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        if (XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                           &buttons)
            && rootX == screenX && rootY == screenY)
            return;
    }
    runProgram ({ "xdotool", "mousemove", "--sync", std::to_string (screenX), std::to_string (screenY) });
}

void EditorWindow::withModifiers (const std::string& modifiers, bool down)
{
    if (! modifiers.empty())
        runProgram ({ "xdotool", down ? "keydown" : "keyup", modifiers });
}

void EditorWindow::click (int x, int y, int button, const std::string& modifiers)
{
    mouseTo (x, y);
    withModifiers (modifiers, true);
    runProgram ({ "xdotool", "click", std::to_string (button) });
    withModifiers (modifiers, false);
    sleepMs (kBetweenActionsMs);
}

void EditorWindow::doubleClick (int x, int y)
{
    mouseTo (x, y);
    runProgram ({ "xdotool", "click", "--repeat", "2", "--delay", "80", "1" });
    sleepMs (kBetweenActionsMs);
}

void EditorWindow::drag (int x0, int y0, int x1, int y1, const std::string& modifiers)
{
    mouseTo (x0, y0);
    withModifiers (modifiers, true);
    runProgram ({ "xdotool", "mousedown", "1" });
    sleepMs (kHeldBeforeDragMs);
    // In steps, as a hand moves: controls see a run of drag events, not one jump.
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i)
    {
        mouseTo (x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        sleepMs (kDragStepMs);
    }
    runProgram ({ "xdotool", "mouseup", "1" });
    withModifiers (modifiers, false);
    sleepMs (kBetweenActionsMs);
}

void EditorWindow::scroll (int x, int y, int clicks)
{
    mouseTo (x, y);
    runProgram ({ "xdotool", "click", "--repeat", std::to_string (std::abs (clicks)), "--delay", "30",
                  clicks > 0 ? "4" : "5" });
    sleepMs (kBetweenActionsMs);
}

void EditorWindow::type (const std::string& text)
{
    runProgram ({ "xdotool", "type", "--delay", "20", text });
    sleepMs (kBetweenActionsMs);
}

void EditorWindow::key (const std::string& keyName)
{
    runProgram ({ "xdotool", "key", keyName });
    sleepMs (kBetweenActionsMs);
}
} // namespace tarvo2::testhost
