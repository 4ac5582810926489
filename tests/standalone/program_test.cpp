// The built program as a user runs it: on a JACK server with the dummy driver, in the test's
// own X server, driven with xdotool and looked at through screenshots.

#include "editor/toolkit/ImageManager.h"
#include "tests/support/time_scale.h"
#include "editor/toolkit/ToolkitImages.h"
#include "standalone/AudioDeviceSelectorComponent.h"
#include "standalone/DeviceErrorMessage.h"
#include "standalone/KUVTempo.h"
#include "standalone/StandaloneFilterWindow.h"
#include "tests/core/temp_home.h"
#include "tests/editor/x_error_guard.h"
#include "tests/standalone/jack_probe.h"
#include "tests/standalone/x_display.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

/** A child process with its output in a log file; stopped with SIGTERM when still running. */
class Child
{
public:
    Child (std::vector<std::string> args, const std::string& logPath)
    {
        pid = fork();
        if (pid == 0)
        {
            const int fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0)
            {
                dup2 (fd, 1);
                dup2 (fd, 2);
            }
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            execvp (argv[0], argv.data());
            _exit (127);
        }
    }

    ~Child() { stop(); }

    /** Waits for the process to end by itself; its exit status, or -1 on time-out (the limit on
        a quiet machine, times the machine's time scale). */
    int waitForExit (std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + tarvo2::test::scaled (limit);
        while (pid > 0 && std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            std::this_thread::sleep_for (20ms); // the step between two looks, inside the wait
        }
        return -1;
    }

    /** True once the process has ended (its status is then collected). */
    bool hasExited()
    {
        int status = 0;
        if (pid > 0 && waitpid (pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        if (waitForExit (5000ms) < 0 && pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        pid = -1;
    }

    bool isRunning() const { return pid > 0 && kill (pid, 0) == 0; }

private:
    pid_t pid = -1;
};

template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + tarvo2::test::scaled (limit);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (50ms); // the step between two looks, inside the wait
    }
    return condition();
}

/** Runs xdotool with the arguments; true when it succeeded. */
bool xdotool (const juce::StringArray& args)
{
    juce::StringArray command ("xdotool");
    command.addArray (args);
    juce::ChildProcess p;
    return p.start (command) && p.waitForProcessToFinish (tarvo2::test::scaledMs (10000)) && p.getExitCode() == 0;
}

bool click (int x, int y)
{
    return xdotool ({ "mousemove", juce::String (x), juce::String (y), "click", "1" });
}

/** Waits until the screen's area is painted: more than one colour in it, and the same in two
    grabs in a row. */
bool waitPainted (int x, int y, int width, int height, std::chrono::milliseconds limit = 10000ms)
{
    std::vector<uint32_t> previous;
    return waitFor ([&]
    {
        auto shot = XDisplay::grab (x, y, width, height);
        const bool painted = ! shot.empty() && std::any_of (shot.begin(), shot.end(), [&] (uint32_t p) { return p != shot[0]; })
                             && shot == previous;
        previous = std::move (shot);
        return painted;
    }, limit);
}

/** Sends the keys (xdotool arguments) and again while `done` is false: keys sent to a window
    that has only just come up can go astray. Each try waits for `done` for a while first. */
bool pressUntil (const juce::StringArray& keys, std::function<bool()> done, std::chrono::milliseconds limit = 10000ms)
{
    const auto end = std::chrono::steady_clock::now() + tarvo2::test::scaled (limit);
    while (std::chrono::steady_clock::now() < end)
    {
        xdotool (keys);
        if (waitFor (done, 1500ms))
            return true;
    }
    return done();
}

/** The painted menu's window and its picture, once it has painted (the same twice in a row);
    an empty picture when no menu shows. */
struct MenuShot
{
    XDisplay::Bounds bounds;
    std::vector<uint32_t> pixels;
};

MenuShot shotOfTheMenu()
{
    MenuShot shot;
    const auto menu = XDisplay::findWindow ("menu");
    if (menu == 0)
        return shot;
    shot.bounds = XDisplay::windowBounds (menu);
    if (waitPainted (shot.bounds.x, shot.bounds.y, shot.bounds.width, shot.bounds.height))
        shot.pixels = XDisplay::grab (shot.bounds.x, shot.bounds.y, shot.bounds.width, shot.bounds.height);
    return shot;
}

/** Lights the menu's last item with the Down key: each Down is sent again while the menu shows
    no change from it, and Down goes on (past the last item it starts again at the first) until
    the lit rows, those that differ from the menu as it showed with nothing lit, are the last
    item's (their middle in the lowest third). True once it is lit. */
bool lightTheLastItem (const MenuShot& unlit)
{
    if (unlit.pixels.empty())
        return false;
    const auto& b = unlit.bounds;
    const auto grab = [&b] { return XDisplay::grab (b.x, b.y, b.width, b.height); };
    const auto lastIsLit = [&] (const std::vector<uint32_t>& shot)
    {
        int top = -1, bottom = -1;
        for (int row = 0; row < b.height; ++row)
            for (int column = 0; column < b.width; ++column)
            {
                const auto i = (size_t) (row * b.width + column);
                if (i < shot.size() && shot[i] != unlit.pixels[i])
                {
                    top = top < 0 ? row : top;
                    bottom = row;
                    break;
                }
            }
        return top >= 0 && (top + bottom) / 2 > b.height * 2 / 3;
    };
    auto shown = unlit.pixels;
    for (int presses = 0; presses < 12; ++presses)
    {
        if (lastIsLit (shown))
            return true;
        const auto before = shown;
        if (! pressUntil ({ "key", "Down" }, [&] { return (shown = grab()) != before; }))
            return false;
    }
    return lastIsLit (shown);
}

/** The Options button's menu, opened with a click on the button at (x, y), then its item at
    (x, itemY) clicked; true once a window titled `opens` shows. The menu counts a release
    within a moment of its opening as the end of the click that opened it and stays open, so
    the item is clicked again while the menu stays up. */
bool chooseFromOptionsMenu (int x, int y, int itemY, const std::string& opens)
{
    if (! click (x, y) || ! waitFor ([] { return XDisplay::findWindow ("menu") != 0; }, 10000ms))
        return false;
    auto lastClick = std::chrono::steady_clock::time_point();
    return waitFor ([&]
    {
        if (XDisplay::findWindow (opens) != 0)
            return true;
        if (std::chrono::steady_clock::now() - lastClick > 1500ms && XDisplay::findWindow ("menu") != 0)
        {
            click (x, itemY);
            lastClick = std::chrono::steady_clock::now();
        }
        return false;
    }, 10000ms);
}

struct Program : public ::testing::Test
{
    Program()
    {
        // A server of our own: tests running at the same time never share one. The names come
        // from a small pool, because JACK keeps a server's registry entry until its name is used
        // again and refuses a ninth name while eight entries are taken.
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        logFolder = TempHome::makeFolder ("logs");
        // A name stays the test's while it holds the name's lock file, also while a test has
        // stopped its server to start it again.
        for (int slot = 0; slot < 8 && ! serverUp; ++slot)
        {
            serverName = "tarvo2_test_" + std::to_string (slot);
            if (! lockName())
                continue; // another test's name
            setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
            if (! JackProbe ("busy_check").isOpen()) // a server left by something else
                serverUp = startServer();
            if (! serverUp)
                unlockName();
        }
    }

    bool lockName()
    {
        // Server names are the machine's, whatever folder a test takes for its temporary files.
        nameLock = open (("/tmp/" + serverName + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
        if (nameLock >= 0 && flock (nameLock, LOCK_EX | LOCK_NB) == 0)
            return true;
        unlockName();
        return false;
    }

    void unlockName()
    {
        if (nameLock >= 0)
            close (nameLock); // releases the lock
        nameLock = -1;
    }

    /** Starts the dummy server under the chosen name; true once clients can connect. */
    bool startServer()
    {
        // A client timeout of 5 s, not JACK's 500 ms: on a machine busy with other tests a slow
        // answer would otherwise fail the program's device at start.
        const auto clientTimeoutMs = std::to_string (tarvo2::test::scaledMs (5000));
        jack = std::make_unique<Child> (std::vector<std::string> { "jackd", "-r", "-t", clientTimeoutMs, "-d", "dummy", "-r",
                                                                   "48000", "-p", "512" },
                                        log ("jackd"));
        const bool up = waitFor ([this] { JackProbe p ("startup_check"); return p.isOpen() || jack->hasExited(); }, 10000ms)
                        && ! jack->hasExited();
        if (! up)
            jack.reset();
        return up;
    }

    ~Program() override
    {
        program.reset();
        jack.reset();
        unlockName();
    }

    std::string log (const char* name) const
    {
        return logFolder.getChildFile (juce::String (name) + ".log").getFullPathName().toStdString();
    }

    std::string logText (const char* name) const { return juce::File (log (name)).loadFileAsString().toStdString(); }

    /** Starts the program and waits for its window; the window's id or 0. */
    unsigned long start()
    {
        programLogFrom = logText ("program").size();
        program = std::make_unique<Child> (std::vector<std::string> { TARVO2_STANDALONE_PATH }, log ("program"));
        unsigned long window = 0;
        waitFor ([&] { return (window = XDisplay::findWindow ("Tarvo2")) != 0; }, 30000ms);
        // Painted: its title bar and the editor's top bar below it.
        const auto b = XDisplay::windowBounds (window);
        if (window != 0 && ! waitPainted (b.x, b.y, b.width, 27 + 30))
            std::cout << "The window was not painted in time." << std::endl;
        return window;
    }

    /** Whether the program last started said it could open no device. It says so before its
        window shows (the alert that tells the user follows a moment later). */
    bool noDeviceAtStart() const
    {
        return logText ("program").find ("Tarvo2: No audio device could be opened", programLogFrom) != std::string::npos;
    }

    /** start() for a test that needs the JACK device: when the program could not open it and says
        so (JACK can refuse a client for a moment while other tests' servers start and stop), the
        program is started again, at most twice. The window's id or 0. */
    unsigned long startWithDevice()
    {
        auto window = start();
        for (int again = 0; again < 2 && window != 0 && noDeviceAtStart(); ++again)
        {
            std::cout << "The device did not open at start; starting again. The program said:\n" << logText ("program")
                      << "\nThe server said:\n" << logText ("jackd") << std::endl;
            program.reset();
            waitFor ([] { return XDisplay::countWindows ("Tarvo2") == 0; }, 10000ms);
            window = start();
        }
        return window;
    }

    static juce::File preferencesFile()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".Vesker/Tarvo2.xml");
    }

    /** The close button at the right of the drawn title bar. */
    static bool clickClose (const XDisplay::Bounds& b) { return click (b.x + b.width - 14, b.y + 13); }

    std::string serverName;
    juce::File logFolder;
    std::unique_ptr<Child> jack, program;
    size_t programLogFrom = 0; // where the program last started began writing its log
    bool serverUp = false;
    int nameLock = -1;

    /** startWithDevice(), with no preferences file yet and the window moved to (40, 30). */
    void startWithDeviceMovedTo40And30 (unsigned long& window, XDisplay::Bounds& moved)
    {
        window = startWithDevice();
        ASSERT_NE (window, 0u) << logText ("program");
        preferencesFile().deleteFile();
        xdotool ({ "windowmove", juce::String (window), "40", "30" });
        waitFor ([&] { return XDisplay::windowBounds (window).x == 40; }, 10000ms);
        moved = XDisplay::windowBounds (window);
        ASSERT_EQ (moved.x, 40);
    }
};

XDisplay::Bounds centred (int width, int height)
{
    const auto screen = XDisplay::screenBounds();
    return { (screen.width - width) / 2, (screen.height - height) / 2, width, height };
}

/** The share of a signal's power at one frequency (1 for a pure sine of that frequency). */
double powerShareAt (const std::vector<float>& x, size_t from, double frequency, double rate)
{
    double c = 0.0, s = 0.0, total = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double phase = 2.0 * M_PI * frequency * (double) i / rate;
        c += x[i] * std::cos (phase);
        s += x[i] * std::sin (phase);
        total += (double) x[i] * x[i];
    }
    const double n = (double) (x.size() - from);
    return total > 0.0 ? 2.0 * (c * c + s * s) / (n * total) : 0.0;
}

/** Writes a screenshot of the screen's area into the test's temporary folder, to look at. */
void saveScreen (int x, int y, int width, int height, const char* name)
{
    const auto pixels = XDisplay::grab (x, y, width, height);
    if ((int) pixels.size() != width * height)
        return;
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            image.setPixelAt (column, row, juce::Colour (pixels[(size_t) (row * width + column)]));
    const auto file = juce::File (::testing::TempDir()).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST_F (Program, OpensCentredOnJackAndProcessesAToneThroughItsPorts)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    const auto window = startWithDevice();
    ASSERT_NE (window, 0u) << logText ("program");

    // 780 x 515 content in a 1-pixel border under a 26-pixel title bar, centred.
    const auto bounds = XDisplay::windowBounds (window);
    EXPECT_EQ (bounds.width, 782);
    EXPECT_EQ (bounds.height, 543);
    const auto expected = centred (782, 543);
    EXPECT_NEAR (bounds.x, expected.x, 1);
    EXPECT_NEAR (bounds.y, expected.y, 1);
    EXPECT_GT (XDisplay::propertyLength (window, "_NET_WM_ICON"), 2); // the drawn icon

    const auto opened = openProbe();
    auto& probe = *opened;
    ASSERT_TRUE (probe.isOpen());
    EXPECT_EQ (probe.ports ("^Tarvo2:").size(), 4u);
    for (const char* port : { "Tarvo2:in_1", "Tarvo2:in_2", "Tarvo2:out_1", "Tarvo2:out_2" })
        EXPECT_EQ (probe.ports ((std::string ("^") + port + "$").c_str()).size(), 1u) << port;
    ASSERT_TRUE (probe.connectTo ("Tarvo2"));

    probe.play (440.0, 0.5f, 3.0);
    ASSERT_TRUE (waitFor ([&] { return probe.isDone(); }, 20000ms));
    const auto& out = probe.getRecording();
    const size_t from = out.size() / 3; // past the start of the delays
    double power = 0.0;
    for (size_t i = from; i < out.size(); ++i)
        power += (double) out[i] * out[i];
    power /= (double) (out.size() - from);
    // The tone comes back processed: loud, but not the tone itself (the voices shift it).
    EXPECT_GT (power, 1e-3);
    const double share = powerShareAt (out, from, 440.0, probe.sampleRate());
    EXPECT_LT (share, 0.9);
    std::cout << "returned power " << power << ", share of the 440 Hz tone " << share << std::endl;
}

TEST_F (Program, OptionsOpenTheDeviceDialogAndATempoDragShows130)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    const auto window = startWithDevice();
    ASSERT_NE (window, 0u) << logText ("program");
    const auto b = XDisplay::windowBounds (window);
    const int contentX = b.x + 1, contentY = b.y + 27;

    // The top bar's Options button (at (463, 5), 52 x 20), then the menu's first item,
    // "Audio & MIDI Configuration...", which opens below the button.
    const int optionsX = contentX + 1 + 462 + 26, optionsY = contentY + 1 + 4 + 10;
    ASSERT_TRUE (chooseFromOptionsMenu (optionsX, optionsY, contentY + 1 + 4 + 20 + 2 + 8, "Audio & MIDI Configuration"))
        << logText ("program");
    const auto dialog = XDisplay::findWindow ("Audio & MIDI Configuration");
    // Escape closes it (the pointer's window has the keyboard without a window manager).
    const auto d = XDisplay::windowBounds (dialog);
    ASSERT_TRUE (pressUntil ({ "mousemove", juce::String (d.x + d.width / 2), juce::String (d.y + 5), "key", "Escape" },
                             [] { return XDisplay::findWindow ("Audio & MIDI Configuration") == 0; }));

    // The field as drawn with a text, to compare the screen with.
    ignoreHarmlessXErrors();
    juce::ScopedJuceInitialiser_GUI gui;
    ImageManager images;
    ASSERT_GT (ToolkitImages::registerBaseImages (images), 0);
    const auto render = [&images] (const char* text)
    {
        juce::Image image (juce::Image::RGB, KUVTempo::kWidth, KUVTempo::kHeight, true);
        juce::Graphics g (image);
        KUVTempo::drawField (g, text, images, KUVTempo::kWidth);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.push_back (image.getPixelAt (x, y).getARGB() | 0xff000000u);
        return pixels;
    };
    // Compared where the field's picture is opaque (the status bar shows around the note).
    const auto picture = images.getImage (KUVTempo::kFieldImage);
    const auto differing = [&picture] (const std::vector<uint32_t>& shot, const std::vector<uint32_t>& reference)
    {
        int n = 0;
        for (size_t i = 0; i < shot.size() && i < reference.size(); ++i)
            if (picture.getPixelAt ((int) i % KUVTempo::kWidth, (int) i / KUVTempo::kWidth).getAlpha() == 255)
                n += shot[i] != reference[i] ? 1 : 0;
        return n;
    };

    // Drag the tempo field 50 pixels up, as a user does; the screenshot shows the field drawn with
    // 130.00 once the program has taken the drag in (and before the drag with 120.00).
    const int tx = contentX + 1 + 687, ty = contentY + 493 + 3;
    waitPainted (tx, ty, KUVTempo::kWidth, KUVTempo::kHeight); // again where the dialog was, if it was there
    const auto before = XDisplay::grab (tx, ty, KUVTempo::kWidth, KUVTempo::kHeight);
    xdotool ({ "mousemove", juce::String (tx + 20), juce::String (ty + 7), "mousedown", "1" });
    for (int step = 1; step <= 10; ++step)
        xdotool ({ "mousemove", juce::String (tx + 20), juce::String (ty + 7 - 5 * step) });
    xdotool ({ "mouseup", "1" });
    const auto shown130 = render ("130.00");
    std::vector<uint32_t> after;
    waitFor ([&] { after = XDisplay::grab (tx, ty, KUVTempo::kWidth, KUVTempo::kHeight); return differing (after, shown130) == 0; }, 10000ms);

    EXPECT_EQ (differing (before, render ("120.00")), 0);
    EXPECT_EQ (differing (after, shown130), 0);
    EXPECT_GT (differing (after, render ("120.00")), 3); // the digit 2 became a 3
}

TEST_F (Program, QuittingWritesThePreferencesAndARestartOpensCentred)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    // With the device, so that the setup saved is JACK's, and with no alert up: while the
    // program's alert says no device could be opened, the window's close button does nothing.
    unsigned long window = 0;
    XDisplay::Bounds moved {};
    ASSERT_NO_FATAL_FAILURE (startWithDeviceMovedTo40And30 (window, moved));

    ASSERT_TRUE (clickClose (moved));
    EXPECT_EQ (program->waitForExit (15000ms), 0) << logText ("program");

    const auto saved = juce::parseXML (preferencesFile());
    ASSERT_NE (saved, nullptr);
    juce::StringPairArray values;
    const juce::XmlElement* setup = nullptr;
    for (auto* e : saved->getChildWithTagNameIterator ("VALUE"))
    {
        values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        if (e->getStringAttribute ("name") == "AudioSetup")
            setup = e->getFirstChildElement();
    }
    EXPECT_EQ (values["WindowX"], "40");
    EXPECT_EQ (values["WindowY"], "30");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");

    // The next start opens centred again, whatever position was saved.
    window = startWithDevice();
    ASSERT_NE (window, 0u) << logText ("program");
    const auto bounds = XDisplay::windowBounds (window);
    const auto expected = centred (782, 543);
    EXPECT_NEAR (bounds.x, expected.x, 1);
    EXPECT_NEAR (bounds.y, expected.y, 1);
}

TEST_F (Program, TheCloseButtonQuitsWhileAnAlertIsUpAndThePreferencesAreWritten)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    unsigned long window = 0;
    XDisplay::Bounds moved {};
    ASSERT_NO_FATAL_FAILURE (startWithDeviceMovedTo40And30 (window, moved));

    // The server stops under the program: its alert says so, and blocks the window.
    jack.reset();
    ASSERT_TRUE (waitFor ([] { return XDisplay::countWindows ("Tarvo2") == 2; }, 10000ms)) << logText ("program");

    // The close button answers the alert and quits, as at any quit.
    ASSERT_TRUE (clickClose (moved));
    EXPECT_EQ (program->waitForExit (15000ms), 0) << logText ("program");
    const auto saved = juce::parseXML (preferencesFile());
    ASSERT_NE (saved, nullptr) << "no preferences written";
    juce::StringPairArray values;
    for (auto* e : saved->getChildWithTagNameIterator ("VALUE"))
        values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    EXPECT_EQ (values["WindowX"], "40");
    EXPECT_EQ (values["WindowY"], "30");
}

TEST_F (Program, StoppingJackUnderTheProgramIsToldAtOnce)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    const auto window = startWithDevice();
    ASSERT_NE (window, 0u) << logText ("program");
    ASSERT_EQ (XDisplay::countWindows ("Tarvo2"), 1) << logText ("program") << logText ("jackd");

    jack.reset(); // the server stops while the program runs
    const auto told = [this]
    {
        return juce::String (logText ("program")).contains ("No audio device could be opened: the JACK device \"system\" stopped. "
                                                            "Choose a device in Options > Audio & MIDI Configuration...");
    };
    EXPECT_TRUE (waitFor (told, 10000ms)) << logText ("program");
    // An alert titled with the program's name opens beside the window, and the program runs on.
    EXPECT_TRUE (waitFor ([] { return XDisplay::countWindows ("Tarvo2") == 2; }, 10000ms));
    EXPECT_TRUE (program->isRunning());
}

TEST_F (Program, WhileTheAboutBoxShowsTheEditorIsPaintedWhereTheOptionsMenuWas)
{
    // Without audio nothing on the screen moves (the meters stay down), so the program gets no
    // event but the ones the test makes.
    jack.reset();
    const auto window = start();
    ASSERT_NE (window, 0u) << logText ("program");
    const auto b = XDisplay::windowBounds (window);
    const int contentX = b.x + 1, contentY = b.y + 27;
    // It says no device could be opened; Return closes that alert.
    ASSERT_TRUE (waitFor ([] { return XDisplay::countWindows ("Tarvo2") == 2; }, 10000ms)) << logText ("program");
    ASSERT_TRUE (pressUntil ({ "mousemove", juce::String (b.x + b.width / 2), juce::String (b.y + b.height / 2), "key", "Return" },
                             [] { return XDisplay::countWindows ("Tarvo2") == 1; }))
        << "the alert stayed";

    // Below the Options button, where its menu opens ("Audio & MIDI Configuration...", "Visit
    // Vesker Website...", "About..."): the logo and the top of the grid.
    const int areaX = contentX + 1 + 462, areaY = contentY + 1 + 4 + 20 + 2, areaWidth = 150, areaHeight = 60;
    const auto changed = [] (const std::vector<uint32_t>& shot, const std::vector<uint32_t>& reference)
    {
        int n = 0;
        for (size_t i = 0; i < shot.size() && i < reference.size(); ++i)
            for (int shift : { 0, 8, 16 })
                if (std::abs ((int) ((shot[i] >> shift) & 0xff) - (int) ((reference[i] >> shift) & 0xff)) > 40)
                {
                    ++n;
                    break;
                }
        return n;
    };
    ASSERT_TRUE (waitPainted (areaX, areaY, areaWidth, areaHeight));
    const auto before = XDisplay::grab (areaX, areaY, areaWidth, areaHeight);

    // A stale menu shows only when the window's repaint request stays unread, which depends on
    // timing: a few rounds.
    const int optionsX = contentX + 1 + 462 + 26, optionsY = contentY + 1 + 4 + 10;
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (click (optionsX, optionsY));
        ASSERT_TRUE (waitFor ([&] { return changed (XDisplay::grab (areaX, areaY, areaWidth, areaHeight), before) > 500; }, 10000ms))
            << "no menu where the test looks";
        // "About...", the last item, lit with the keys; Return again while the menu stays up.
        ASSERT_TRUE (lightTheLastItem (shotOfTheMenu())) << "the keys did not light \"About...\"";
        ASSERT_TRUE (pressUntil ({ "key", "Return" }, [] {
            return XDisplay::findWindow ("About Tarvo2") != 0 || XDisplay::findWindow ("menu") == 0;
        })) << "the menu stayed";
        ASSERT_TRUE (waitFor ([] { return XDisplay::findWindow ("About Tarvo2") != 0; }, 10000ms)) << "no About box";

        // With the box up, and nothing else happening on the screen, the menu's place comes to show
        // the editor (a menu left painted there stays).
        std::vector<uint32_t> shown;
        waitFor ([&] { shown = XDisplay::grab (areaX, areaY, areaWidth, areaHeight); return changed (shown, before) < 20; }, 10000ms);
        const auto screen = XDisplay::screenBounds();
        saveScreen (0, 0, screen.width, screen.height, ("about_box_over_the_program_" + std::to_string (round) + ".png").c_str());
        EXPECT_NE (XDisplay::findWindow ("About Tarvo2"), 0u);
        EXPECT_LT (changed (shown, before), 20) << "the Options menu stays painted behind the About box";

        // A click on the box closes it.
        const auto about = XDisplay::windowBounds (XDisplay::findWindow ("About Tarvo2"));
        ASSERT_TRUE (click (about.x + about.width / 2, about.y + about.height / 2));
        ASSERT_TRUE (waitFor ([] { return XDisplay::findWindow ("About Tarvo2") == 0; }, 10000ms)) << "the About box stayed";
        ASSERT_TRUE (waitFor ([&] { return changed (XDisplay::grab (areaX, areaY, areaWidth, areaHeight), before) < 20; }, 10000ms))
            << "the editor did not come back";
    }
}

TEST_F (Program, AfterJackReturnsChoosingTheShownTypeInTheDialogBringsTheSoundBack)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    const auto window = startWithDevice();
    ASSERT_NE (window, 0u) << logText ("program");
    ASSERT_EQ (XDisplay::countWindows ("Tarvo2"), 1) << logText ("program") << logText ("jackd");
    const auto b = XDisplay::windowBounds (window);
    const int contentX = b.x + 1, contentY = b.y + 27;

    // The server stops; the program says so in an alert over its window, which Return closes.
    jack.reset();
    ASSERT_TRUE (waitFor ([] { return XDisplay::countWindows ("Tarvo2") == 2; }, 10000ms)) << logText ("program");
    ASSERT_TRUE (pressUntil ({ "mousemove", juce::String (b.x + b.width / 2), juce::String (b.y + b.height / 2), "key", "Return" },
                             [] { return XDisplay::countWindows ("Tarvo2") == 1; }))
        << "the alert stayed";
    EXPECT_TRUE (JackProbe ("no_server").ports ("^Tarvo2:").empty());

    // The server starts again; the settings, opened from the Options menu, show JACK still chosen.
    ASSERT_TRUE (startServer()) << logText ("jackd");
    const int optionsX = contentX + 1 + 462 + 26, optionsY = contentY + 1 + 4 + 10;
    ASSERT_TRUE (chooseFromOptionsMenu (optionsX, optionsY, contentY + 1 + 4 + 20 + 2 + 8, "Audio & MIDI Configuration"))
        << logText ("program");
    const auto d = XDisplay::windowBounds (XDisplay::findWindow ("Audio & MIDI Configuration"));
    waitPainted (d.x, d.y, d.width, d.height);
    saveScreen (d.x, d.y, d.width, d.height, "settings_after_jack_returned.png");

    // The type box (its content is 500 x 450, the box at (175, 15), 150 x 24) opens its menu with
    // the shown type, JACK, highlighted; Return chooses it again.
    const int left = d.x + (d.width - 500) / 2, top = d.y + d.height - 450 - (d.width - 500) / 2;
    ASSERT_TRUE (click (left + 175 + 75, top + 15 + 12));
    ASSERT_TRUE (waitFor ([] { return XDisplay::findWindow ("menu") != 0; }, 10000ms)) << "the type box opened no menu";
    saveScreen (d.x, d.y, d.width, d.height, "settings_type_menu.png");
    ASSERT_TRUE (pressUntil ({ "key", "Return" }, [] { return XDisplay::findWindow ("menu") == 0; })) << "the menu stayed";

    // JACK's default output and input open: the program's ports are back and a tone comes through.
    ASSERT_TRUE (waitFor ([] { return JackProbe ("ports_check").ports ("^Tarvo2:").size() == 4; }, 10000ms))
        << "no device opened; the program said:\n" << logText ("program");
    waitPainted (d.x, d.y, d.width, d.height);
    saveScreen (d.x, d.y, d.width, d.height, "settings_after_choosing_jack_again.png");
    const auto opened = openProbe();
    auto& probe = *opened;
    ASSERT_TRUE (probe.isOpen());
    ASSERT_TRUE (probe.connectTo ("Tarvo2"));
    probe.play (440.0, 0.5f, 2.0);
    ASSERT_TRUE (waitFor ([&] { return probe.isDone(); }, 20000ms));
    const auto& out = probe.getRecording();
    double power = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        power += (double) out[i] * out[i];
    EXPECT_GT (power / (double) (out.size() / 2), 1e-3);

    xdotool ({ "mousemove", juce::String (d.x + d.width / 2), juce::String (d.y + 5), "key", "Escape" });
}

TEST_F (Program, WhenJackStartsAgainChoosingItsTypeOpensItsDefaultPorts)
{
    ASSERT_TRUE (serverUp) << logText ("jackd");
    ignoreHarmlessXErrors();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray deviceErrors;
    KUVAudioDeviceSelector::setDeviceErrorHandler ([&] (const juce::String& text) { deviceErrors.add (text); });
    // Messages run until the condition holds, at most ms on a quiet machine (times the
    // machine's time scale).
    const auto dispatchUntil = [] (auto condition, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (ms));
        while (! condition() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the step between two looks, inside the wait
        return condition();
    };

    // The window as the program makes it, on this machine's device types (JACK and ALSA). JACK
    // can refuse a client for a moment while other tests' servers start and stop: a window whose
    // device did not open is made again, at most twice, as the program is started again above.
    auto w = std::make_unique<StandaloneFilterWindow> ("Tarvo2", juce::Colour (255, 128, 64));
    for (int again = 0; again < 2 && w->getDeviceManager()->getCurrentAudioDevice() == nullptr; ++again)
    {
        std::cout << "The device did not open; making the window again. It said: " << w->getDeviceProblem()
                  << "\nThe server said:\n" << logText ("jackd") << std::endl;
        w.reset();
        w = std::make_unique<StandaloneFilterWindow> ("Tarvo2", juce::Colour (255, 128, 64));
    }
    auto& devices = *w->getDeviceManager();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (openProbe()->ports ("^Tarvo2:").size(), 4u);

    // The server stops: the window tells at once and leaves no dead device in place.
    jack.reset();
    EXPECT_TRUE (dispatchUntil ([&] { return w->getDeviceProblem().isNotEmpty(); }, 10000));
    EXPECT_TRUE (w->getDeviceProblem().startsWith ("No audio device could be opened: the JACK device")) << w->getDeviceProblem();
    EXPECT_TRUE (dispatchUntil ([&] { return devices.getCurrentAudioDevice() == nullptr; }, 5000));

    // The settings dialog opened meanwhile reads an empty JACK list; then the server starts.
    KUVAudioDeviceSelector::AudioDeviceSelectorComponent selector (devices, 2, 2, 2, 2);
    selector.setSize (500, 450);
    auto* typeBox = selector.getDeviceTypeBox();
    ASSERT_NE (typeBox, nullptr);
    ASSERT_TRUE (startServer()) << logText ("jackd");
    int jackId = 0, otherId = 0;
    for (int i = 0; i < typeBox->getNumItems(); ++i)
        (typeBox->getItemText (i) == "JACK" ? jackId : otherId) = typeBox->getItemId (i);
    ASSERT_NE (jackId, 0);
    ASSERT_NE (otherId, 0);

    // Another type, then JACK again: its default input and output open.
    typeBox->setSelectedId (otherId, juce::sendNotificationSync);
    EXPECT_TRUE (dispatchUntil ([&] { return devices.getCurrentAudioDeviceType() != "JACK"; }, 5000));
    typeBox->setSelectedId (jackId, juce::sendNotificationSync);
    EXPECT_TRUE (dispatchUntil ([&] { return devices.getCurrentAudioDevice() != nullptr; }, 5000));
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    const auto setup = devices.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "system");
    EXPECT_EQ (setup.inputDeviceName, "system");
    EXPECT_TRUE (deviceErrors.isEmpty()) << deviceErrors.joinIntoString ("\n");
    EXPECT_TRUE (dispatchUntil ([&] { return w->getDeviceProblem().isEmpty(); }, 2000)) << w->getDeviceProblem();

    // Sound comes back through the program's ports.
    const auto opened = openProbe();
    auto& probe = *opened;
    ASSERT_TRUE (probe.isOpen());
    EXPECT_EQ (probe.ports ("^Tarvo2:").size(), 4u);
    ASSERT_TRUE (probe.connectTo ("Tarvo2"));
    probe.play (440.0, 0.5f, 2.0);
    ASSERT_TRUE (dispatchUntil ([&] { return probe.isDone(); }, 20000));
    const auto& out = probe.getRecording();
    double power = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        power += (double) out[i] * out[i];
    EXPECT_GT (power / (double) (out.size() / 2), 1e-3);

    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alert->exitModalState (0);
    w.reset();
    KUVAudioDeviceSelector::setDeviceErrorHandler ({});
}
