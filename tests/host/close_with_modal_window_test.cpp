// A host that closes the editor, or the whole instance, while one of the plug-in's modal windows
// is up: an alert (a refused sample rate, an unreadable preferences file), the About box, a name
// dialog, the Save Preset browser, the Options or MIDI menu. The dialogs and menus run modal
// loops inside the host's idle call that opened them; the close comes from the host's main
// thread while that idle call is still in its loop. Whether the host idles on its main thread or
// on a thread of its own, and whether it calls effEditClose before effClose or not, the close
// returns, nothing crashes, and no window of the plug-in stays on the screen once the editor is
// closed.
//
// Ten instances one after another for each case. They run in a child process, started again for
// the instances left after one that crashed or hung, so that the count says how many of the ten
// failed: a crash shows in the count, not as the end of the test program.

#include "editor_host.h"
#include "product_editor_fixture.h"
#include "tests/support/this_test_again.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif
#ifndef TARVO2_TEST_EMULATOR
 #define TARVO2_TEST_EMULATOR ""
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
constexpr const char* kRoundsVariable = "TARVO2_MODAL_CLOSE_ROUNDS";
constexpr const char* kDoneFileVariable = "TARVO2_MODAL_CLOSE_DONE_FILE";
constexpr int kInstances = 10;
// The bounds below are a quiet machine's, times this under the emulator that runs the 32-bit build.
constexpr int kEmulator = tarvo2::test::emulatorFactor();

/** What is up when the host closes. */
enum class Up
{
    refusedRateAlert,
    preferencesAlert,
    aboutBox,
    nameDialog,
    saveBrowser,
    optionsMenu,
    midiMenu
};

struct Case
{
    const char* name;
    Up up;
    bool idleOnOwnThread; // else on the main thread, the one that opens the editor
    bool editCloseFirst;
};

/** The case's name in the test's listing. */
[[maybe_unused]] void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

/** The title of the window that is up; empty for a menu. */
std::string titleOf (Up up)
{
    switch (up)
    {
        case Up::refusedRateAlert:
        case Up::preferencesAlert: return "Tarvo2";
        case Up::aboutBox: return "About Tarvo2";
        case Up::nameDialog: return "Save Partset";
        case Up::saveBrowser: return "Save Preset";
        case Up::optionsMenu:
        case Up::midiMenu: return {};
    }
    return {};
}

/** Whether the window runs a modal loop inside the idle call that opened it. */
bool runsAModalLoop (Up up) { return up != Up::refusedRateAlert && up != Up::preferencesAlert; }

bool windowIsUp (Up up)
{
    const auto title = titleOf (up);
    return title.empty() ? EditorWindow::popupShown() : ! EditorWindow::grabTopLevel (title).empty();
}

/** Whether any window of the plug-in but the editor is on the screen. */
bool anyPluginWindowUp()
{
    for (const char* title : { "Tarvo2", "About Tarvo2", "Save Partset", "Save Preset" })
        if (! EditorWindow::grabTopLevel (title).empty())
            return true;
    return EditorWindow::popupShown();
}

/** The editor is opened at the screen's top left, so its coordinates are the screen's. */
void clickAt (int x, int y)
{
    runProgram ({ "xdotool", "mousemove", std::to_string (x), std::to_string (y), "click", "1" });
}

/** Sends an input and waits until it has been taken. Natively one input must do: it is given
    10 s (on a quiet machine, times the machine's time scale), and one never taken fails the test,
    as a plug-in that drops the first input after its editor opens must. Under the emulator, on a
    loaded machine, a click on the painted and idled editor and a key sent to its menu have each
    been seen to go astray, the editor left as it was: there the input is sent again while it has
    not been taken, at most three times, each given waitMs (a quiet machine's time, times the
    emulator's) first. */
template <typename Send, typename Taken>
void sendUntilTaken (Send send, Taken taken, int waitMs, const char* what)
{
    const int tries = tarvo2::test::underEmulator() ? 3 : 1;
    const int boundMs = tarvo2::test::underEmulator() ? waitMs * kEmulator : 10000;
    for (int attempt = 0; attempt < tries && ! taken(); ++attempt)
    {
        send();
        eventually (taken, boundMs);
    }
    EXPECT_TRUE (taken()) << what << " was not taken" << (tries > 1 ? ", sent three times" : "");
}

/** Clicks what opens the window at (x, y) until the window is up. Once the window's modal loop
    runs, a click on the editor behind it does nothing. */
void clickUntilUp (int x, int y, Up up)
{
    sendUntilTaken ([x, y] { clickAt (x, y); }, [up] { return windowIsUp (up); }, 3000, "the click that opens the window");
}

/** The bare window's pixels as the screen shows them, row by row; empty when it cannot be read.
    (Defined at the end of the file, after Xlib's header, whose macros would clash above.) */
std::vector<unsigned long> pictureOf (unsigned long window);

void writeText (const std::string& path, const std::string& text) { std::ofstream (path, std::ios::binary) << text; }

/** Opens the window as a user (or a host) would. */
void openTheWindow (AEffect* effect, Up up)
{
    namespace L = EditorLayout;
    switch (up)
    {
        case Up::refusedRateAlert:
            // A rate the plug-in refuses, while it is on: the alert comes at once.
            dispatch (effect, effSetSampleRate, 0, 0, nullptr, 1000000.0f);
            break;
        case Up::preferencesAlert:
            break; // comes with the editor
        case Up::aboutBox:
            clickAt (Frame::optionsButtonX, Frame::menuButtonY);
            if (EditorWindow::menuReady (10000 * kEmulator))
            {
                // "Visit Vesker Website...", a separator, "About...".
                runProgram ({ "xdotool", "key", "Down", "Down" });
                // A Return that went astray leaves "About..." lit and the menu up (the Downs were
                // taken); one the menu took closes it.
                sendUntilTaken ([] { runProgram ({ "xdotool", "key", "Return" }); },
                                [] { return ! EditorWindow::popupShown() || windowIsUp (Up::aboutBox); }, 1000,
                                "the Return that picks \"About...\"");
            }
            break;
        case Up::nameDialog:
        {
            const auto button = areaOf (L::voicePanel (1) + L::VoiceOffset::partsetSave);
            clickUntilUp (button.centreX(), button.centreY(), up);
            break;
        }
        case Up::saveBrowser:
            clickUntilUp (1 + 353 + 26, Frame::menuButtonY, up);
            break;
        case Up::optionsMenu:
            clickAt (Frame::optionsButtonX, Frame::menuButtonY);
            break;
        case Up::midiMenu:
            clickAt (Frame::midiButtonX, Frame::menuButtonY);
            break;
    }
}

/** A host's idle timer: effEditIdle about every 10 ms until stopped. A tick under way (in a
    modal loop of the plug-in's) ends when the plug-in returns from it. */
class IdleTimer
{
public:
    explicit IdleTimer (AEffect* e) : effect (e) {}

    /** Ticks on this thread until stop() is called (from another thread). */
    void run()
    {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                if (stopped)
                    return;
            }
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the idle timer's period: time by design
        }
    }

    /** No tick starts after this returns. */
    void stop()
    {
        const std::lock_guard<std::mutex> l (lock);
        stopped = true;
    }

private:
    AEffect* const effect;
    std::mutex lock;
    bool stopped = false;
};

/** One instance: made, its editor opened and idled, the window opened, then closed as the case
    says. Failures are the test's; a crash or a hang ends the child. */
void oneInstance (const Case& c, const std::string& home)
{
    if (c.up == Up::preferencesAlert)
        writeText (home + "/.Vesker/Tarvo2.xml", "this is no preferences file");

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    const auto window = openEditorInBareWindow (effect);
    ASSERT_NE (window, 0u) << "no editor";

    IdleTimer timer (effect);
    // The closing part, on whichever thread does not idle.
    const auto closing = [&] {
        EXPECT_TRUE (eventually ([&] { return windowIsUp (c.up); }, 10000 * kEmulator)) << "the window never came up";
        if (c.editCloseFirst)
        {
            dispatch (effect, effEditClose);
            EXPECT_TRUE (eventually ([] { return ! anyPluginWindowUp(); }, 3000 * kEmulator))
                << "a window of the plug-in stayed after effEditClose";
        }
        timer.stop();
        dispatch (effect, effMainsChanged, 0, 0);
        dispatch (effect, effClose);
    };
    // The editor paints and runs its first timers before the window is opened: a click that
    // comes before the editor has painted is lost. Painted, and then still: the same picture in
    // two looks 120 ms apart (longer than the editor's timers take between two ticks: time by
    // design), which its first timers' repaints would have changed.
    const auto waitForTheEditor = [&] {
        EXPECT_TRUE (eventually ([&] { return bareWindowPainted (window); }, 10000 * kEmulator)) << "the editor never painted";
        auto previous = pictureOf (window);
        EXPECT_TRUE (eventually ([&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (120)); // between the two looks: by design (above)
            auto now = pictureOf (window);
            const bool still = ! now.empty() && now == previous;
            previous = std::move (now);
            return still;
        }, 10000 * kEmulator)) << "the editor's picture never came to rest";
    };

    if (c.idleOnOwnThread)
    {
        // The host's main thread opens the window and closes while its idle timer ticks.
        std::thread idler ([&] { timer.run(); });
        waitForTheEditor();
        openTheWindow (effect, c.up);
        closing();
        idler.join();
    }
    else if (! runsAModalLoop (c.up))
    {
        // The main thread idles until the alert is up, then closes.
        openTheWindow (effect, c.up);
        const auto end = std::chrono::steady_clock::now() + tarvo2::test::scaled (std::chrono::seconds (10)) * kEmulator;
        while (! windowIsUp (c.up) && std::chrono::steady_clock::now() < end)
        {
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the step between two looks, inside the wait
        }
        closing();
    }
    else
    {
        // The main thread idles; the window's modal loop keeps it inside its idle call, so a
        // thread of the host's own opens the window and closes.
        std::thread closer ([&] {
            waitForTheEditor();
            openTheWindow (effect, c.up);
            closing();
        });
        timer.run(); // returns once the closer has stopped it and the tick under way has ended
        closer.join();
    }
    destroyBareWindow (window);
    EXPECT_TRUE (eventually ([] { return ! anyPluginWindowUp(); }, 3000 * kEmulator)) << "a window of the plug-in stayed";
    // The pointer leaves the place where the next editor opens: the tests after this one on the
    // same screen find it where no control lights up under it.
    runProgram ({ "xdotool", "mousemove", "1270", "1010" });
}

int roundsInChild()
{
    const char* text = std::getenv (kRoundsVariable);
    return text != nullptr ? std::atoi (text) : 0;
}

/** The child's part: the rounds it is given, one mark in the file after each. */
void runChild (const Case& c)
{
    const auto home = makeTemporaryHome ("tarvo2_modalclose_");
    ASSERT_FALSE (home.empty());
    ::mkdir ((home + "/.Vesker").c_str(), 0755);
    const char* doneFile = std::getenv (kDoneFileVariable);
    for (int round = 0, rounds = roundsInChild(); round < rounds; ++round)
    {
        const bool failedBefore = ::testing::Test::HasFailure();
        oneInstance (c, home);
        // One mark for each instance closed: '.' with all its checks passed, 'f' without.
        if (doneFile != nullptr)
            std::ofstream (doneFile, std::ios::app) << (::testing::Test::HasFailure() && ! failedBefore ? 'f' : '.');
        if (::testing::Test::HasFatalFailure())
            break;
    }
    removeTemporaryHome (home);
}

std::string marksIn (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

struct Outcome
{
    int done = 0, crashed = 0, hung = 0, failed = 0, notRun = 0;
};

/** Runs the case's instances in child processes, starting a new child after one that ended
    early, and counts how each instance ended. */
Outcome runInChildren()
{
    tarvo2::test::ThisTestAgain again;
    if (! again.valid())
        return {};
    const std::string doneFile = ::testing::TempDir() + "modal_close_" + std::to_string (::getpid()) + ".done";
    const bool emulated = tarvo2::test::underEmulator();
    // An instance takes a few seconds on a quiet machine; under an emulator 20 to 40 times as long.
    const auto perInstance = tarvo2::test::scaled (std::chrono::seconds (emulated ? 600 : 30));

    Outcome o;
    while (o.done + o.crashed + o.hung + o.failed < kInstances)
    {
        const int left = kInstances - (o.done + o.crashed + o.hung + o.failed);
        std::remove (doneFile.c_str());
        ::setenv (kRoundsVariable, std::to_string (left).c_str(), 1);
        ::setenv (kDoneFileVariable, doneFile.c_str(), 1);
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::execv (again.argv()[0], again.argv());
            _exit (91);
        }
        ::unsetenv (kRoundsVariable);
        ::unsetenv (kDoneFileVariable);
        if (child < 0)
            break;

        int status = 0;
        pid_t ended = 0;
        size_t lastMarks = 0;
        auto since = std::chrono::steady_clock::now();
        while ((ended = ::waitpid (child, &status, WNOHANG)) == 0)
        {
            if (const auto n = marksIn (doneFile).size(); n != lastMarks)
            {
                lastMarks = n;
                since = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - since > perInstance)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the watch's step
        }
        const auto marks = marksIn (doneFile);
        for (const char m : marks)
            (m == '.' ? o.done : o.failed) += 1;
        if (ended == 0)
        {
            // A host that hangs stays hung: the instances after it are not run.
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            ++o.hung;
            o.notRun = kInstances - (o.done + o.crashed + o.hung + o.failed);
            break;
        }
        else if (WIFSIGNALED (status))
            ++o.crashed;
        else if ((int) marks.size() < left)
            o.failed += left - (int) marks.size(); // a fatal check ended the child's rounds
    }
    std::remove (doneFile.c_str());
    return o;
}
} // namespace

class CloseWithModalWindowInHost : public ::testing::TestWithParam<Case>
{
};

TEST_P (CloseWithModalWindowInHost, TenInstancesCloseOneAfterAnother)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    if (roundsInChild() > 0)
    {
        runChild (GetParam());
        return;
    }
    const auto o = runInChildren();
    std::printf ("%s: %d of %d instances closed cleanly, %d crashed, %d hung, %d failed a check, %d not run after a hang\n",
                 GetParam().name, o.done, kInstances, o.crashed, o.hung, o.failed, o.notRun);
    EXPECT_EQ (o.crashed, 0) << "of " << kInstances << " instances";
    EXPECT_EQ (o.hung, 0) << "of " << kInstances << " instances";
    EXPECT_EQ (o.done, kInstances) << "the children's output says which checks failed";
}

namespace
{
std::vector<Case> allCases()
{
    struct Named
    {
        const char* name;
        Up up;
    };
    static const Named ups[] = {
        { "RefusedRateAlert", Up::refusedRateAlert }, { "PreferencesAlert", Up::preferencesAlert },
        { "AboutBox", Up::aboutBox },                 { "NameDialog", Up::nameDialog },
        { "SaveBrowser", Up::saveBrowser },           { "OptionsMenu", Up::optionsMenu },
        { "MidiMenu", Up::midiMenu },
    };
    static std::vector<std::string> names;
    std::vector<Case> cases;
    for (const auto& u : ups)
        for (const bool ownThread : { false, true })
            for (const bool editCloseFirst : { true, false })
            {
                names.push_back (std::string (u.name) + (ownThread ? "_IdleOnOwnThread" : "_IdleOnMainThread")
                                 + (editCloseFirst ? "_EditCloseThenClose" : "_CloseAlone"));
                cases.push_back ({ nullptr, u.up, ownThread, editCloseFirst });
            }
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (WhatIsUp, CloseWithModalWindowInHost, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

// Xlib's header last: its macros (None, Status, Bool and the like) would clash with the code above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
std::vector<unsigned long> pictureOf (unsigned long window)
{
    auto* display = static_cast<Display*> (XConnection::display());
    XWindowAttributes attributes {};
    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};
    XSync (display, False);
    auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes,
                             ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<unsigned long> pixels;
    pixels.reserve ((size_t) attributes.width * (size_t) attributes.height);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels.push_back (XGetPixel (image, x, y));
    XDestroyImage (image);
    return pixels;
}
} // namespace
