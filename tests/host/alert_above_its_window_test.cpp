// An alert stays above the window it belongs to whatever the user clicks: with the Save Preset
// browser up and an alert over it (a rate the host sets meanwhile is refused), a click on the
// browser or on the editor behind it leaves the alert on the screen as it was, read at the
// alert's own pixels on the screen, with no window manager. The windows are looked for through the whole tree, as
// a window manager's frames would hold them.

#include "editor_host.h"
#include "product_editor_fixture.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace tarvo2::testhost;
namespace hostkit = tarvo2::hostkit;

namespace
{
Display* display() { return static_cast<Display*> (XConnection::display()); }

/** A rectangle on the screen. */
struct Box
{
    int x = 0, y = 0, width = 0, height = 0;

    bool contains (int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

/** The viewable window with exactly this title, looked for through the whole tree (a window
    manager puts each program's window inside a frame of its own); 0 when none shows. */
Window findTitled (Window from, const std::string& title)
{
    auto* d = display();
    XWindowAttributes a {};
    if (XGetWindowAttributes (d, from, &a) == 0 || a.map_state != IsViewable)
        return 0;
    // A titled window is a program's own: its children (the editor's inside the host's window)
    // are no windows of their own on the screen.
    XTextProperty name {};
    if (XGetWMName (d, from, &name) != 0 && name.value != nullptr)
    {
        const bool same = title == std::string (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
        return same ? from : 0;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (d, from, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findTitled (children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

Window findTitled (const std::string& title) { return findTitled (DefaultRootWindow (display()), title); }

/** Where the window is on the screen. */
Box screenBox (Window window)
{
    auto* d = display();
    XWindowAttributes a {};
    Window child = 0;
    Box b;
    if (window != 0 && XGetWindowAttributes (d, window, &a) != 0
        && XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &b.x, &b.y, &child))
    {
        b.width = a.width;
        b.height = a.height;
    }
    return b;
}

/** The screen's picture of the area, whatever window shows there. */
Screenshot grabScreen (const Box& b)
{
    auto* d = display();
    Screenshot shot;
    XSync (d, False);
    auto* image = XGetImage (d, DefaultRootWindow (d), b.x, b.y, (unsigned) b.width, (unsigned) b.height, AllPlanes,
                             ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = b.width;
    shot.height = b.height;
    shot.rgb.resize ((size_t) b.width * (size_t) b.height * 3);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            auto* p = shot.rgb.data() + 3 * ((size_t) y * (size_t) b.width + (size_t) x);
            p[0] = (uint8_t) ((pixel & image->red_mask) >> 16);
            p[1] = (uint8_t) ((pixel & image->green_mask) >> 8);
            p[2] = (uint8_t) (pixel & image->blue_mask);
        }
    XDestroyImage (image);
    return shot;
}

/** The window's picture on the screen once two grabs in a row agree and show more than one
    colour (painted); empty when it never settled. */
Screenshot settledPicture (Window window, int timeoutMs = 10000)
{
    Screenshot previous, now;
    eventually ([&] {
        now = grabScreen (screenBox (window));
        const bool settled = ! now.empty() && now.countDifferences (previous, 0) == 0;
        bool flat = true;
        for (int y = 0; y < now.height && flat; y += 3)
            for (int x = 0; x < now.width && flat; x += 3)
                flat = now.at (x, y) == now.at (0, 0);
        previous = now;
        return settled && ! flat;
    }, timeoutMs);
    return now.countDifferences (previous, 0) == 0 ? now : Screenshot {};
}

/** The refused rate's alert as the screen shows it once painted whole: its title and message
    alike those of tests/host/reference/refused_rate_alert.png (the rows above its button row,
    whose OK lights under a pointer); empty when it never is. Until the alert has painted, its
    place on the screen still shows what was beneath, which comes to rest like a picture: on a
    slow machine (the emulated 32-bit build) that was taken as the alert's. */
Screenshot alertShownWhole (Window alertWindow)
{
    const auto reference = Screenshot::loadPng (std::string (TARVO2_SOURCE_DIR) + "/tests/host/reference/refused_rate_alert.png");
    const auto painted = [&] (const Screenshot& s) {
        if (s.empty() || s.width != reference.width || s.height != reference.height)
            return false;
        int differing = 0;
        for (int y = 0; y < s.height - 40; ++y)
            for (int x = 0; x < s.width; ++x)
                differing += s.at (x, y).distance (reference.at (x, y)) > 16 ? 1 : 0;
        return differing <= 20;
    };
    const bool shown = eventually ([&] { return painted (grabScreen (screenBox (alertWindow))); }, 10000);
    return shown ? settledPicture (alertWindow) : Screenshot {};
}

void pointerTo (int x, int y) { runProgram ({ "xdotool", "mousemove", "--sync", std::to_string (x), std::to_string (y) }); }

void clickScreen (int x, int y)
{
    pointerTo (x, y);
    runProgram ({ "xdotool", "click", "1" });
}

enum class Target
{
    dialog,
    editor
};

struct Case
{
    const char* name;
    const char* dialogTitle;
    Area opener; // what opens the dialog, in the editor
};

/** A point of the target that neither the alert nor (for the editor) the dialog covers. */
bool freePoint (const Box& target, const Box& alert, const Box& dialog, bool editorTarget, int& x, int& y)
{
    for (int py = target.y + 40; py < target.y + target.height - 5; py += 7)
        for (int px = target.x + 5; px < target.x + target.width - 5; px += 7)
            if (! alert.contains (px, py) && ! (editorTarget && dialog.contains (px, py)))
            {
                x = px;
                y = py;
                return true;
            }
    return false;
}

/** The case's name in the test's listing. */
[[maybe_unused]] void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class AlertAboveItsWindow : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (AlertAboveItsWindow, ClicksOnTheDialogAndTheEditorLeaveTheAlertOnTop)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const auto& c = GetParam();

    std::string error;
    AEffect* effect = hostkit::loadPlugin (TARVO2_VST_PATH, hostkit::versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    {
        EditorWindow window (effect);
        ASSERT_TRUE (window.open());
        ASSERT_TRUE (window.waitPainted (10000));
        ASSERT_FALSE (settledPicture (window.window()).empty()) << "the editor never painted";
        const auto editor = screenBox (window.window());

        // The dialog, opened with the pointer as a user would (again while a busy machine lost
        // the click).
        const std::string dialogTitle = c.dialogTitle;
        const auto opener = c.opener;
        for (int attempt = 0; attempt < 3 && findTitled (dialogTitle) == 0; ++attempt)
        {
            clickScreen (editor.x + opener.centreX(), editor.y + opener.centreY());
            eventually ([&] { return findTitled (dialogTitle) != 0; }, 5000);
        }
        const auto dialogWindow = findTitled (dialogTitle);
        ASSERT_NE (dialogWindow, 0u) << dialogTitle << " never came up";
        ASSERT_FALSE (settledPicture (dialogWindow).empty()) << dialogTitle << " never painted";
        const auto dialog = screenBox (dialogWindow);

        // The alert over it: the refusal of a rate the host sets meanwhile.
        hostkit::dispatch (effect, effSetSampleRate, 0, 0, nullptr, 500000.0f);
        ASSERT_TRUE (eventually ([&] { return findTitled ("Tarvo2") != 0; }, 10000)) << "no alert came up";
        // The pointer off every window: no button of the alert is lit under it.
        pointerTo (1275, 1019);
        const auto alertWindow = findTitled ("Tarvo2");
        // From here a failure goes on to the answers below: the dialog's modal loop runs in the
        // host's idle call, which the window's close waits for.
        const auto alertPicture = alertShownWhole (alertWindow);
        EXPECT_FALSE (alertPicture.empty()) << "the alert never painted its message";
        const auto alert = screenBox (alertWindow);
        if (! alertPicture.empty())
            alertPicture.savePng (::testing::TempDir() + "alert_above_" + c.name + ".png");

        for (const auto target : { Target::dialog, Target::editor })
        {
            if (alertPicture.empty())
                break;
            const bool onEditor = target == Target::editor;
            SCOPED_TRACE (onEditor ? "a click on the editor" : "a click on the dialog");
            int x = 0, y = 0;
            if (! freePoint (onEditor ? editor : dialog, alert, dialog, onEditor, x, y))
            {
                ADD_FAILURE() << "no free point to click";
                continue;
            }
            clickScreen (x, y);
            // The click and the focus it moves are taken within moments; for as long again the
            // alert's pixels must stay the alert's.
            int worst = 0;
            eventually ([&] {
                worst = std::max (worst, grabScreen (alert).countDifferences (alertPicture, 16));
                return false;
            }, 1500);
            const auto after = grabScreen (alert);
            worst = std::max (worst, after.countDifferences (alertPicture, 16));
            if (worst > 0)
                after.savePng (::testing::TempDir() + "alert_above_" + c.name + (onEditor ? "_editor" : "_dialog") + ".png");
            EXPECT_EQ (worst, 0) << "of the alert's " << alert.width * alert.height << " pixels, this many were covered";
        }

        // Return answers the alert (the keyboard is still its), Escape then closes the dialog.
        pointerTo (alert.x + alert.width / 2, alert.y + 10);
        for (int attempt = 0; attempt < 3 && findTitled ("Tarvo2") != 0; ++attempt)
        {
            runProgram ({ "xdotool", "key", "Return" });
            eventually ([&] { return findTitled ("Tarvo2") == 0; }, 5000);
        }
        EXPECT_EQ (findTitled ("Tarvo2"), 0u) << "the alert did not take Return";
        pointerTo (dialog.x + dialog.width / 2, dialog.y + dialog.height / 2);
        for (int attempt = 0; attempt < 3 && findTitled (dialogTitle) != 0; ++attempt)
        {
            runProgram ({ "xdotool", "key", "Escape" });
            eventually ([&] { return findTitled (dialogTitle) == 0; }, 5000);
        }
        EXPECT_EQ (findTitled (dialogTitle), 0u) << "the dialog did not take Escape";
        window.close();
    }
    hostkit::closePlugin (effect);
}

INSTANTIATE_TEST_SUITE_P (Dialogs, AlertAboveItsWindow,
                          ::testing::Values (Case { "SavePreset", "Save Preset", Area { 1 + 353, 1 + 4, 52, 20 } }),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
