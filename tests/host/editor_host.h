// The editor side of the test host: opens a plug-in's editor in an X11 window as a Linux VST
// host does (effEditGetRect, effEditOpen with the window id, effEditIdle about every 30 ms,
// effEditClose), takes screenshots of it and drives it with the pointer and keyboard through
// xdotool, as a user would.
//
// effEditIdle runs on a thread of the host's own, not the one that opens and closes the editor,
// as some hosts do. Beside it the host sends the editor's window a message it ignores every
// 100 ms, as a desktop's traffic does: JUCE reads X events when its connection has data, and
// events that arrive during one of its own round trips wait in Xlib's queue until more comes.
// Under the 32-bit build's emulator, 20 to 40 times slower, a menu then stayed unpainted or a
// key unread until the next event, which a still desktop never sends.

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>
#include "tests/support/time_scale.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo2::testhost
{
struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;

    bool operator== (const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!= (const Rgb& o) const { return ! (*this == o); }
    /** The largest difference of one channel. */
    int distance (const Rgb& o) const;
};

std::string toString (const Rgb& c);

/** A picture of a window, packed RGB rows from the top. */
struct Screenshot
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    bool empty() const { return width <= 0 || height <= 0; }
    Rgb at (int x, int y) const;
    /** How many pixels differ from other by more than tolerance in a channel (all of them when
        the sizes differ). */
    int countDifferences (const Screenshot& other, int tolerance) const;
    /** Writes a PNG; false when the file cannot be written. */
    bool savePng (const std::string& path) const;
    /** Reads a PNG written by savePng (or any 8-bit RGB or RGBA PNG); empty when unreadable. */
    static Screenshot loadPng (const std::string& path);
};

/** Whether the condition comes true within timeoutMs (on a quiet machine: times the machine's
    time scale, tests/support/time_scale.h), looked at every 20 ms. */
template <class Condition>
bool eventually (Condition condition, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (timeoutMs));
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
    }
    return true;
}

/** Runs a program with an argument list (no shell) and returns its exit status. */
int runProgram (const std::vector<std::string>& args);

/** One X server connection shared by the host's windows. XInitThreads is called before the
    first connection; X errors are counted, not fatal (a bare Xvfb without a window manager
    makes JUCE raise a few harmless ones). */
class XConnection
{
public:
    static bool available();
    static void* display();
};

/** A bare top-level host window of the editor's size with the editor opened in it
    (effEditGetRect, effEditOpen), on the calling thread, and no idle calls of the host's: 0 when
    there is no editor. */
unsigned long openEditorInBareWindow (AEffect* effect);
/** Whether the editor in a window made by openEditorInBareWindow has painted: the window no
    longer shows one flat colour. The host's idle calls must run for it to paint. */
bool bareWindowPainted (unsigned long window);
/** Takes a window made by openEditorInBareWindow down; 0 does nothing. */
void destroyBareWindow (unsigned long window);

/** A top-level host window that holds a plug-in's editor. */
class EditorWindow
{
public:
    explicit EditorWindow (AEffect* effect);
    ~EditorWindow();

    /** Asks the plug-in for its size, makes and maps the window at (x, y) on the screen,
        calls effEditOpen and starts calling effEditIdle. False when there is no editor. */
    bool open (int x = 0, int y = 0);
    /** effEditClose, then the window goes. */
    void close();
    /** As a host that closes the whole instance with its editor open: the idle calls stop,
        closeInstance runs (effClose), then the window goes, without effEditClose. */
    void closeWith (const std::function<void()>& closeInstance);
    /** As a host whose main thread closes the whole instance while its timer thread is inside
        an idle call of it (one that runs a modal loop, say): no idle call starts any more,
        closeInstance runs at once, beside the call under way, then the window goes. The idle
        thread is joined once that call has returned (close, or the destructor). */
    void closeBesideIdleCall (const std::function<void()>& closeInstance);
    /** Whether the host's idle calls of this editor stop for a while (a host whose timer skips
        some editors); the editor's window stays. */
    void pauseIdle (bool paused);
    bool isOpen() const { return windowId != 0; }

    int width() const { return w; }
    int height() const { return h; }
    unsigned long window() const { return windowId; }

    /** Waits until the window's picture stops changing and is no longer one flat colour (the
        bare host window before the editor painted), at most timeoutMs, and returns it. */
    Screenshot capture (int timeoutMs = 3000);
    /** Waits until the editor is mapped and has painted (the window shows more than one colour),
        at most timeoutMs (times the machine's time scale); false when it never did. */
    bool waitPainted (int timeoutMs = 3000);
    /** The picture as it is now. */
    Screenshot grab();

    /** Pointer actions at positions relative to the editor's top left. modifiers are xdotool
        key names joined by '+', such as "shift" or "ctrl". */
    void click (int x, int y, int button = 1, const std::string& modifiers = {});
    void doubleClick (int x, int y);
    void drag (int x0, int y0, int x1, int y1, const std::string& modifiers = {});
    void scroll (int x, int y, int clicks);
    /** Keyboard: text typed into the focused control, or one key such as "Return". */
    void type (const std::string& text);
    void key (const std::string& keyName);
    /** A pause of a fixed time, the same on any machine: for what is time by design (a pause
        longer than the double-click interval, or than an edit's merge window), never as a wait
        for an event, which `eventually` and the waits below do. */
    static void settle (int ms = 150);
    /** Whether a pop-up (a top-level window that bypasses the window manager, as menus do) is
        shown on the screen. While one is, the keyboard goes to it and it covers the editor. */
    static bool popupShown();
    /** Clicks what opens a pop-up menu at (x, y) and waits until the menu shows, painted, at
        most timeoutMs: a click sent before then misses its items. False when none shows. */
    bool openMenu (int x, int y, int timeoutMs = 10000);
    /** Waits until a pop-up menu shows, painted, and takes clicks, at most timeoutMs; false when
        none shows. For a menu opened otherwise than by openMenu. */
    static bool menuReady (int timeoutMs = 10000);
    /** Waits until no pop-up shows, at most timeoutMs; false when one still does. */
    static bool popupsGone (int timeoutMs = 10000);
    /** The picture of a shown top-level window with exactly this title (a dialog or an alert the
        plug-in put on the screen), once painted, and its window id in `window` when given; empty
        when none shows. */
    static Screenshot grabTopLevel (const std::string& title, unsigned long* window = nullptr);

private:
    void idleLoop();
    void wakeLoop();
    void mouseTo (int x, int y);
    void withModifiers (const std::string& modifiers, bool down);

    AEffect* effect;
    unsigned long windowId = 0;
    int left = 0, top = 0, w = 0, h = 0;
    std::atomic<bool> idling { false };
    std::atomic<bool> idlePaused { false };
    std::thread idler, waker;
};
} // namespace tarvo2::testhost
