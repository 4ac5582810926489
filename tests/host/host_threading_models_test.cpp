// The ways hosts really thread a plug-in, one row each, through the built plug-in: instances made
// on one thread while other instances' editors are idled on another; the host's own suspend and
// resume, block-size changes and two threads setting the rate while its audio thread plays;
// effClose from inside the host's callback for each notice; effClose while a callback on another
// thread waits for the closing thread or for the host's own lock; a block after effClose.
//
// Each run of a row is a child process (this program again, for that row alone), so that a crash
// is a counted failure of the row and not the end of the run, and a hang is stopped: every row
// reports its runs, crashes, hangs and failed checks. TARVO2_THREADING_RUNS sets the runs of
// every row, for a longer run. Under ThreadSanitizer a child stops at the first race it reports,
// which the row counts too.

#include "editor_host.h"
#include "product_editor_fixture.h"
#include "tests/support/this_test_again.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
constexpr const char* kChildVariable = "TARVO2_THREADING_ROW_CHILD";
/** What a child's exit status means besides 0 (clean) and 1 (a check failed). */
constexpr int kHungInChild = 3;
constexpr int kSanitizerReport = 66;

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
 #else
constexpr bool kUnderThreadSanitizer = false;
 #endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

/** A quiet machine's bound in milliseconds, as long as it is on this one (its load, and the
    emulator that runs the 32-bit build). */
int boundMs (int quietMs) { return tarvo2::test::scaledMs (quietMs) * tarvo2::test::emulatorFactor(); }

/** Ends the child with kHungInChild, saying what hung, when nothing has progressed within the
    bound: a call that never returns cannot be joined, and the row counts it as a hang. A watch
    over many calls is told of each one's return (progressed), so the bound is for one call, not
    for all of them on a machine where each is slow. */
class HangWatch
{
public:
    HangWatch (std::string what, int quietMs) : what (std::move (what))
    {
        watcher = std::thread ([this, limit = std::chrono::milliseconds (boundMs (quietMs))] {
            std::unique_lock<std::mutex> lock (mutex);
            for (;;)
            {
                const auto seen = progress;
                if (wake.wait_for (lock, limit, [&] { return done || progress != seen; }))
                {
                    if (done)
                        return;
                    continue;
                }
                std::printf ("hung: %s (no return within %d ms, %ld returned before)\n", this->what.c_str(),
                             (int) limit.count(), progress);
                std::fflush (stdout);
                std::_Exit (kHungInChild);
            }
        });
    }

    ~HangWatch() { disarm(); }

    /** One more of the watched calls has returned: the bound starts again. */
    void progressed()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++progress;
        }
        wake.notify_all();
    }

    void disarm()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
    }

private:
    std::string what;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    long progress = 0;
    std::thread watcher;
};

Chunk programChunk (const char* name)
{
    const auto program = bankProgram (readFile (factoryBankPath (TARVO2_SOURCE_DIR)), name);
    return program.empty() ? Chunk() : chunkOf (program);
}

//==============================================================================
// Instances made and closed on one thread while four editors are idled on another.

/** The host's GUI thread opens the four editors, idles them all every few milliseconds and
    closes them at the end; the host's loading thread meanwhile makes and closes instances. Making
    one must leave the open editors alone: they run on the GUI thread. */
void madeBesideEditorsIdledOnAnotherThread()
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    constexpr int kEditors = 4;
    const int made = tarvo2::test::underEmulator() ? 3 : 16;

    std::vector<AEffect*> shown;
    std::string error;
    for (int i = 0; i < kEditors; ++i)
    {
        shown.push_back (loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error));
        ASSERT_NE (shown.back(), nullptr) << error;
    }

    std::atomic<bool> opened { false }, idling { true };
    std::atomic<int> painted { 0 };
    std::vector<unsigned long> windows ((size_t) kEditors, 0);
    std::thread gui ([&] {
        for (int i = 0; i < kEditors; ++i)
            windows[(size_t) i] = openEditorInBareWindow (shown[(size_t) i]);
        opened = true;
        while (idling.load())
        {
            for (auto* e : shown)
                dispatch (e, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the host's idle timer: time by design
        }
        // The editors still paint after the making: each is idled until it shows its picture.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (boundMs (5000));
        for (int i = 0; i < kEditors; ++i)
        {
            while (! bareWindowPainted (windows[(size_t) i]) && std::chrono::steady_clock::now() < end)
            {
                for (auto* e : shown)
                    dispatch (e, effEditIdle);
                std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
            }
            painted += bareWindowPainted (windows[(size_t) i]) ? 1 : 0;
        }
        for (int i = 0; i < kEditors; ++i)
        {
            dispatch (shown[(size_t) i], effEditClose);
            destroyBareWindow (windows[(size_t) i]);
        }
    });
    EXPECT_TRUE (eventually ([&] { return opened.load(); }, 20000));

    HangWatch watch ("making and closing instances beside the open editors", 120000);
    int good = 0;
    for (int i = 0; i < made; ++i)
    {
        AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 48000.0f, 256, error);
        EXPECT_NE (effect, nullptr) << error;
        good += effect != nullptr ? 1 : 0;
        closePlugin (effect);
    }
    idling = false;
    gui.join();
    watch.disarm();

    for (auto* e : shown)
        closePlugin (e);
    EXPECT_EQ (good, made);
    for (int i = 0; i < kEditors; ++i)
        EXPECT_NE (windows[(size_t) i], 0u) << "editor " << i << " did not open";
    // The four bare windows lie on top of each other at the screen's corner: a count, not a check.
    std::printf ("%d of %d editors seen painted after the instances were made\n", painted.load(), kEditors);
}

//==============================================================================
// Restarts of the instance while the host's audio thread plays.

enum class Restart
{
    suspendResume, // effMainsChanged 0 then 1, every few milliseconds
    blockSize,     // off, effSetBlockSize, on; blocks played at the size announced
    twoThreadsRate // two threads setting the rate at once
};

/** What the audio thread played. */
struct Played
{
    long blocks = 0, badSamples = 0;
    std::string firstBad;
};

/** Blocks of a tone, float or double (the double rows wait for a build that offers double
    precision: effFlagsCanDoubleReplacing, which hosts look at before they call it), at the size blockSize() gives before each, until stop; a
    sample not finite, beyond any program's output, or left unwritten is counted bad. */
template <typename Sample, typename Size>
Played play (AEffect* effect, Size&& blockSize, const std::atomic<bool>& stop, int pauseUs)
{
    constexpr int kMaxBlock = 2048;
    constexpr double kUnwritten = 1.0e30; // what a block that writes nothing leaves
    constexpr double kBound = 8.0;        // half-scale input: no program makes it 16 times louder
    const int channels = std::max (effect->numInputs, effect->numOutputs);
    std::vector<std::vector<Sample>> in ((size_t) channels, std::vector<Sample> (kMaxBlock)),
        out ((size_t) channels, std::vector<Sample> (kMaxBlock));
    std::vector<Sample*> inputs, outputs;
    for (int c = 0; c < channels; ++c)
    {
        inputs.push_back (in[(size_t) c].data());
        outputs.push_back (out[(size_t) c].data());
    }
    // Kept from before: the host plays on with the pointers it has.
    const auto processFloat = effect->processReplacing;
    const auto processDouble = effect->processDoubleReplacing;

    Played played;
    long t = 0;
    while (! stop.load())
    {
        const int n = std::min (kMaxBlock, (int) blockSize (played.blocks));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                in[(size_t) c][(size_t) i] = (Sample) (0.5 * std::sin (6.283185307179586 * 440.0 * (double) (t + i) / 48000.0));
                out[(size_t) c][(size_t) i] = (Sample) kUnwritten;
            }
        if constexpr (std::is_same_v<Sample, double>)
            processDouble (effect, inputs.data(), outputs.data(), n);
        else
            processFloat (effect, inputs.data(), outputs.data(), n);
        ++played.blocks;
        t += n;
        if (pauseUs > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (pauseUs)); // a device's period, by design (above)
        for (int c = 0; c < effect->numOutputs; ++c)
            for (int i = 0; i < n; ++i)
            {
                const double x = (double) out[(size_t) c][(size_t) i];
                if (! std::isfinite (x) || std::abs (x) > kBound)
                    if (played.badSamples++ == 0)
                        played.firstBad = "block " + std::to_string (played.blocks) + " of " + std::to_string (n)
                                        + ", channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": "
                                        + std::to_string (x);
            }
    }
    return played;
}

void restartsWhilePlaying (Restart restart, bool doublePrecision)
{
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 48000.0f, 2048, error);
    ASSERT_NE (effect, nullptr) << error;
    ASSERT_GE (effect->numOutputs, 2);
    if (doublePrecision)
    {
        ASSERT_NE (effect->flags & effFlagsCanDoubleReplacing, 0);
        dispatch (effect, effMainsChanged, 0, 0);
        dispatch (effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        dispatch (effect, effMainsChanged, 0, 1);
    }

    // The block sizes a host plays: 64 to 2048, one after another.
    static constexpr int kSizes[] = { 64, 2048, 128, 1024, 256, 512, 2048, 64 };
    std::atomic<int> announced { 2048 };
    const auto blockSize = [&] (long block) {
        return restart == Restart::blockSize ? announced.load() : kSizes[block % (long) std::size (kSizes)];
    };

    std::atomic<bool> stop { false };
    Played played;
    // Each restart frees and makes again the delay lines for the new rate: tens of milliseconds
    // on a quiet machine. The bound is for one restart (or the audio thread's last block).
    HangWatch watch ("restarts while the audio thread plays", 20000);
    std::thread audio ([&] {
        // Blocks back to back, except beside two restarting threads, which a tight loop of blocks
        // (each kept out and back at once) slows to a crawl: there a pause, as of a device's period.
        const int pauseUs = restart == Restart::twoThreadsRate ? 500 : 0;
        played = doublePrecision ? play<double> (effect, blockSize, stop, pauseUs)
                                 : play<float> (effect, blockSize, stop, pauseUs);
    });

    // Restarts every few milliseconds: a count of them, the same on any machine.
    const int restarts = tarvo2::test::underEmulator() ? 30 : 300;
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 88200.0f };
    std::thread second;
    if (restart == Restart::twoThreadsRate)
        second = std::thread ([&] {
            for (int i = 0; i < restarts; ++i)
            {
                dispatch (effect, effSetSampleRate, 0, 0, nullptr, rates[(i + 2) % std::size (rates)]);
                watch.progressed();
                std::this_thread::sleep_for (std::chrono::microseconds (1500 + 700 * (i % 3))); // the pace of the restarts: by design
            }
        });
    for (int i = 0; i < restarts; ++i)
    {
        switch (restart)
        {
            case Restart::suspendResume:
                dispatch (effect, effMainsChanged, 0, 0);
                std::this_thread::sleep_for (std::chrono::microseconds (300 * (i % 4))); // off a moment: by design
                dispatch (effect, effMainsChanged, 0, 1);
                break;
            case Restart::blockSize:
            {
                // The host plays no block larger than the size it has announced: a larger size is
                // told before it is played, a smaller one played before it is told.
                // As at a change of the device's buffer: off, the new size, on again.
                const int next = kSizes[i % std::size (kSizes)];
                dispatch (effect, effMainsChanged, 0, 0);
                if (next > announced.load())
                {
                    dispatch (effect, effSetBlockSize, 0, next);
                    announced = next;
                }
                else
                {
                    announced = next;
                    dispatch (effect, effSetBlockSize, 0, next);
                }
                dispatch (effect, effMainsChanged, 0, 1);
                break;
            }
            case Restart::twoThreadsRate:
                dispatch (effect, effSetSampleRate, 0, 0, nullptr, rates[i % std::size (rates)]);
                break;
        }
        watch.progressed();
        std::this_thread::sleep_for (std::chrono::microseconds (2000 + 1000 * (i % 3))); // the pace of the restarts: by design
    }
    if (second.joinable())
        second.join();
    stop = true;
    audio.join();
    watch.disarm();
    closePlugin (effect);

    std::printf ("%d restarts, %ld blocks played\n", restarts, played.blocks);
    EXPECT_GT (played.blocks, 0);
    EXPECT_EQ (played.badSamples, 0) << "first: " << played.firstBad;
}

//==============================================================================
// effClose from inside the host's callback for a notice.

enum class Notice
{
    updateDisplayAfterLoad,
    automateAfterDrag,
    beginEditAtDrag,
    endEditAfterDrag
};

VstInt32 opcodeOf (Notice n)
{
    switch (n)
    {
        case Notice::updateDisplayAfterLoad: return audioMasterUpdateDisplay;
        case Notice::automateAfterDrag: return audioMasterAutomate;
        case Notice::beginEditAtDrag: return audioMasterBeginEdit;
        case Notice::endEditAfterDrag: return audioMasterEndEdit;
    }
    return -1;
}

/** The host that closes the instance when the notice comes, inside its callback. */
struct ClosingHost
{
    std::atomic<AEffect*> effect { nullptr };
    std::atomic<VstInt32> closeOn { -1 };
    std::atomic<bool> closing { false }, closed { false };
    std::atomic<int> callsAfterClose { 0 };
    std::string callAfterClose;
};
ClosingHost* closingHost = nullptr;

VstIntPtr closingCallback (AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    auto* h = closingHost;
    if (h == nullptr || effect == nullptr || effect != h->effect.load())
        return 0;
    if (h->closed.load())
    {
        if (h->callsAfterClose++ == 0)
            h->callAfterClose = "opcode " + std::to_string (opcode);
        return 0;
    }
    if (opcode == h->closeOn.load() && ! h->closing.exchange (true))
    {
        closePlugin (effect);
        h->closed = true;
    }
    return 0;
}

/** A drag of voice 1's Feedback knob, in an editor in a bare window at the screen's top left,
    as a hand makes it: press, a run of moves up, release. */
void dragFeedbackKnob()
{
    const auto knob = areaOf (EditorLayout::voicePanel (1) + EditorLayout::VoiceOffset::feedback);
    const int x = knob.x + 24, y = knob.y + 24;
    runProgram ({ "xdotool", "mousemove", std::to_string (x + 40), std::to_string (y + 40) });
    runProgram ({ "xdotool", "mousemove", "--sync", std::to_string (x), std::to_string (y) });
    runProgram ({ "xdotool", "mousedown", "1" });
    for (int step = 1; step <= 10; ++step)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30)); // a hand's drag, step by step: time by design
        runProgram ({ "xdotool", "mousemove", std::to_string (x), std::to_string (y - 4 * step) });
    }
    runProgram ({ "xdotool", "mouseup", "1" });
}

void closeFromInsideCallback (Notice notice, bool idleOnOwnThread)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const auto program = programChunk ("Dub Delay");
    ASSERT_FALSE (program.empty());
    ClosingHost host;
    closingHost = &host;

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, closingCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    host.effect = effect;
    const auto window = openEditorInBareWindow (effect);
    ASSERT_NE (window, 0u) << "no editor";
    const auto idleOnce = [&] {
        if (! host.closing.load())
            dispatch (effect, effEditIdle);
    };
    // Painted first, so that the pointer finds the knobs.
    const auto paintEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds (boundMs (10000));
    while (! bareWindowPainted (window) && std::chrono::steady_clock::now() < paintEnd)
    {
        idleOnce();
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
    }
    ASSERT_TRUE (bareWindowPainted (window)) << "the editor never painted";

    std::atomic<bool> idling { true };
    std::thread idler;
    if (idleOnOwnThread)
        idler = std::thread ([&] {
            while (idling.load() && ! host.closing.load())
            {
                idleOnce();
                std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the host's idle timer: time by design
            }
        });

    HangWatch watch ("effClose from inside the host's callback", 20000);
    host.closeOn = opcodeOf (notice);
    std::future<void> user;
    if (notice == Notice::updateDisplayAfterLoad)
        setChunk (effect, program);
    else
        user = std::async (std::launch::async, dragFeedbackKnob);

    // The host idles (on this thread or its own) until the notice has come and the close in its
    // callback has returned; the notice comes within the bound or the row fails.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (boundMs (15000));
    while (! host.closing.load() && std::chrono::steady_clock::now() < end)
    {
        if (! idleOnOwnThread)
            idleOnce();
        std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the step between two looks, inside the wait
    }
    const bool noticeCame = host.closing.load();
    if (noticeCame)
        while (! host.closed.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // bounded by the watch
    idling = false;
    if (idler.joinable())
        idler.join();
    watch.disarm();
    if (user.valid())
        user.wait();
    destroyBareWindow (window);
    if (! noticeCame)
        closePlugin (effect);

    EXPECT_TRUE (noticeCame) << "the notice never reached the host";
    EXPECT_EQ (host.callsAfterClose.load(), 0) << "the host was called for the instance after effClose, first "
                                               << host.callAfterClose;
    closingHost = nullptr;
}

//==============================================================================
// effClose while a host callback on another thread waits for the closing thread, or for the
// host's own lock that the closing thread holds.

enum class Waits
{
    forTheClosingThread,
    forTheHostsLock
};

/** The host: a notice on a thread other than its main one waits until the main thread takes it,
    or takes the host's plug-in list lock; either gives up after waitMs, as a host's own limit. */
struct WaitingHost
{
    Waits waits = Waits::forTheClosingThread;
    std::thread::id mainThread;
    std::atomic<AEffect*> effect { nullptr };
    std::atomic<bool> waiting { false }, served { false };
    std::atomic<int> notices { 0 }, gaveUp { 0 };
    std::timed_mutex pluginList;
    int waitMs = 3000;
};
WaitingHost* waitingHost = nullptr;

bool isNotice (VstInt32 opcode)
{
    return opcode == audioMasterUpdateDisplay || opcode == audioMasterIOChanged || opcode == audioMasterAutomate
        || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit;
}

VstIntPtr waitingCallback (AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    auto* h = waitingHost;
    if (h == nullptr || effect == nullptr || effect != h->effect.load() || ! isNotice (opcode))
        return 0;
    ++h->notices;
    if (std::this_thread::get_id() == h->mainThread)
        return 0;
    h->waiting = true;
    if (h->waits == Waits::forTheClosingThread)
    {
        if (! eventually ([h] { return h->served.load(); }, h->waitMs))
            ++h->gaveUp;
    }
    else if (h->pluginList.try_lock_for (std::chrono::milliseconds (tarvo2::test::scaledMs (h->waitMs))))
        h->pluginList.unlock();
    else
        ++h->gaveUp;
    return 0;
}

void closeWhileCallbackWaits (Waits waits, bool editorOpen)
{
    if (editorOpen)
        ASSERT_TRUE (XConnection::available()) << "no X display";
    const auto program = programChunk ("Dub Delay");
    ASSERT_FALSE (program.empty());
    WaitingHost host;
    host.waits = waits;
    host.mainThread = std::this_thread::get_id();
    waitingHost = &host;

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, waitingCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    host.effect = effect;

    unsigned long window = 0;
    std::atomic<bool> idling { true };
    std::thread idler;
    if (editorOpen)
    {
        window = openEditorInBareWindow (effect);
        ASSERT_NE (window, 0u) << "no editor";
        idler = std::thread ([&] {
            while (idling.load())
            {
                dispatch (effect, effEditIdle);
                std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the host's idle timer: time by design
            }
        });
    }

    // The host's main thread holds its plug-in list while it loads and closes.
    std::unique_lock<std::timed_mutex> list (host.pluginList, std::defer_lock);
    if (waits == Waits::forTheHostsLock)
        list.lock();
    setChunk (effect, program);
    // The load's notice reaches the host: on a thread of the host's where it waits, or on the
    // main thread at once. Either comes soon; a plug-in that holds it for a later call of the host
    // sends none.
    eventually ([&] { return host.waiting.load() || host.notices.load() > 0; }, 2000);

    idling = false;
    HangWatch watch ("effClose while a host callback waits", 4 * host.waitMs + 60000);
    const auto start = std::chrono::steady_clock::now();
    closePlugin (effect);
    const auto tookMs =
        (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    if (list.owns_lock())
        list.unlock();
    host.served = true;
    if (idler.joinable())
        idler.join();
    watch.disarm();
    destroyBareWindow (window);

    std::printf ("effClose took %d ms; %d notices, %s\n", tookMs, host.notices.load(),
                 host.waiting.load() ? "one waited on another thread" : "none on another thread");
    EXPECT_LE (tookMs, boundMs (1000)) << "effClose waited for the host's callback, which waited for it";
    EXPECT_EQ (host.gaveUp.load(), 0) << "the host's callback waited until its own limit";
    waitingHost = nullptr;
}

//==============================================================================
// A block after effClose.

void blockAfterClose (bool doublePrecision)
{
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    if (doublePrecision)
    {
        dispatch (effect, effMainsChanged, 0, 0);
        dispatch (effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        dispatch (effect, effMainsChanged, 0, 1);
    }
    // The host's audio thread keeps what it plays with; after the close it uses only these, never
    // the freed effect's fields.
    const auto processFloat = effect->processReplacing;
    const auto processDouble = effect->processDoubleReplacing;
    constexpr int kBlock = 512;
    std::vector<float> f[2] = { std::vector<float> (kBlock, 0.25f), std::vector<float> (kBlock, 0.25f) };
    std::vector<double> d[2] = { std::vector<double> (kBlock, 0.25), std::vector<double> (kBlock, 0.25) };
    float* fp[] = { f[0].data(), f[1].data() };
    double* dp[] = { d[0].data(), d[1].data() };
    const auto block = [&] {
        if (doublePrecision)
            processDouble (effect, dp, dp, kBlock);
        else
            processFloat (effect, fp, fp, kBlock);
    };
    for (int i = 0; i < 8; ++i)
        block();
    closePlugin (effect);
    // One more, as an audio thread that has not yet heard of the close makes it.
    std::thread audio (block);
    audio.join();
}

//==============================================================================

struct Row
{
    const char* name;
    void (*body)();
    int runs;
    /** Under the emulator (20 to 40 times slower) too: the editors' row, whose one run there
        outlasts the test's limit, is the x86-64 build's alone. */
    bool underTheEmulatorToo = true;
};

[[maybe_unused]] void PrintTo (const Row& r, std::ostream* os) { *os << r.name; }

const Row kRows[] = {
    { "MadeBesideFourEditorsIdledOnAnotherThread", [] { madeBesideEditorsIdledOnAnotherThread(); }, 6, false },
    { "SuspendResumeWhilePlaying_Float", [] { restartsWhilePlaying (Restart::suspendResume, false); }, 3 },
    { "BlockSizeChangesWhilePlaying_Float", [] { restartsWhilePlaying (Restart::blockSize, false); }, 3 },
    { "TwoThreadsSetTheRateWhilePlaying_Float", [] { restartsWhilePlaying (Restart::twoThreadsRate, false); }, 3 },
    { "CloseInUpdateDisplay_IdleOnMainThread", [] { closeFromInsideCallback (Notice::updateDisplayAfterLoad, false); }, 2 },
    { "CloseInUpdateDisplay_IdleOnOwnThread", [] { closeFromInsideCallback (Notice::updateDisplayAfterLoad, true); }, 2 },
    { "CloseInAutomate_IdleOnMainThread", [] { closeFromInsideCallback (Notice::automateAfterDrag, false); }, 2 },
    { "CloseInAutomate_IdleOnOwnThread", [] { closeFromInsideCallback (Notice::automateAfterDrag, true); }, 2 },
    { "CloseInBeginEdit_IdleOnMainThread", [] { closeFromInsideCallback (Notice::beginEditAtDrag, false); }, 2 },
    { "CloseInBeginEdit_IdleOnOwnThread", [] { closeFromInsideCallback (Notice::beginEditAtDrag, true); }, 2 },
    { "CloseInEndEdit_IdleOnMainThread", [] { closeFromInsideCallback (Notice::endEditAfterDrag, false); }, 2 },
    { "CloseInEndEdit_IdleOnOwnThread", [] { closeFromInsideCallback (Notice::endEditAfterDrag, true); }, 2 },
    { "CloseWhileCallbackWaitsForIt_EditorOpen", [] { closeWhileCallbackWaits (Waits::forTheClosingThread, true); }, 2 },
    { "CloseWhileCallbackWaitsForIt_NoEditor", [] { closeWhileCallbackWaits (Waits::forTheClosingThread, false); }, 2 },
    { "CloseHoldingTheHostsLock_EditorOpen", [] { closeWhileCallbackWaits (Waits::forTheHostsLock, true); }, 2 },
    { "CloseHoldingTheHostsLock_NoEditor", [] { closeWhileCallbackWaits (Waits::forTheHostsLock, false); }, 2 },
    { "BlockAfterClose_Float", [] { blockAfterClose (false); }, 3 },
};

struct Outcome
{
    int runs = 0, clean = 0, crashed = 0, hung = 0, failed = 0, raced = 0;
    std::string signals;
};

int runsOf (const Row& row)
{
    const char* text = std::getenv ("TARVO2_THREADING_RUNS");
    const int runs = text != nullptr ? std::atoi (text) : 0;
    // Under the emulator, 20 to 40 times slower, one run of each row: the repeats that make a
    // rare fault likely are the x86-64 build's.
    return runs > 0 ? runs : (tarvo2::test::underEmulator() ? 1 : row.runs);
}

/** Runs the row in child processes, one run each, and counts how each ended. */
Outcome runInChildren (const Row& row)
{
    Outcome o;
    tarvo2::test::ThisTestAgain again;
    if (! again.valid())
        return o;

    ::setenv (kChildVariable, "1", 1);
    std::string sanitizerOptions;
    if (kUnderThreadSanitizer)
    {
        // The child stops at its first race report, with an exit status of its own.
        const char* given = std::getenv ("TSAN_OPTIONS");
        sanitizerOptions = given != nullptr ? given : "";
        ::setenv ("TSAN_OPTIONS", (sanitizerOptions + " halt_on_error=1 exitcode=" + std::to_string (kSanitizerReport)).c_str(), 1);
    }
    // A run takes seconds to a minute (the rows of many restarts); the child's own watch stops it
    // when a call does not return, and a hang that watch misses is stopped here.
    const auto limit = std::chrono::milliseconds (boundMs (kUnderThreadSanitizer ? 1800000 : 600000));
    for (int run = 0, runs = runsOf (row); run < runs; ++run)
    {
        std::fflush (stdout);
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::execv (again.argv()[0], again.argv());
            _exit (91);
        }
        if (child < 0)
            break;
        ++o.runs;
        int status = 0;
        pid_t ended = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the step between two looks, inside the wait
        if (ended == 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            ++o.hung;
        }
        else if (WIFSIGNALED (status))
        {
            ++o.crashed;
            o.signals += std::string (o.signals.empty() ? "" : ", ") + strsignal (WTERMSIG (status));
        }
        else if (WEXITSTATUS (status) == 0)
            ++o.clean;
        else if (WEXITSTATUS (status) == kHungInChild)
            ++o.hung;
        else if (WEXITSTATUS (status) == kSanitizerReport)
            ++o.raced;
        else
            ++o.failed;
    }
    ::unsetenv (kChildVariable);
    if (kUnderThreadSanitizer)
        ::setenv ("TSAN_OPTIONS", sanitizerOptions.c_str(), 1);
    return o;
}
} // namespace

class HostThreadingModels : public ::testing::TestWithParam<Row>
{
};

TEST_P (HostThreadingModels, NoCrashNoHangNoBadOutput)
{
    const Row& row = GetParam();
    if (std::getenv (kChildVariable) != nullptr)
    {
        // The child: one run. It ends here, without the plug-in's process teardown, with what the
        // run's checks found (a call left hung on another thread cannot be joined).
        row.body();
        std::fflush (stdout);
        std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
    }
    const auto o = runInChildren (row);
    std::printf ("%s: %d runs, %d clean, %d crashed%s%s%s, %d hung, %d failed a check, %d with a race reported\n", row.name,
                 o.runs, o.clean, o.crashed, o.signals.empty() ? "" : " (", o.signals.c_str(),
                 o.signals.empty() ? "" : ")", o.hung, o.failed, o.raced);
    EXPECT_EQ (o.crashed, 0) << "of " << o.runs << " runs";
    EXPECT_EQ (o.hung, 0) << "of " << o.runs << " runs";
    EXPECT_EQ (o.raced, 0) << "of " << o.runs << " runs: ThreadSanitizer reported a race";
    EXPECT_EQ (o.failed, 0) << "of " << o.runs << " runs: the runs' output says which checks failed";
    EXPECT_EQ (o.clean, runsOf (row));
}

std::vector<Row> rowsOfThisBuild()
{
    std::vector<Row> rows;
    for (const auto& row : kRows)
        if (row.underTheEmulatorToo || ! tarvo2::test::underEmulator())
            rows.push_back (row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P (Rows, HostThreadingModels, ::testing::ValuesIn (rowsOfThisBuild()),
                          [] (const ::testing::TestParamInfo<Row>& info) { return std::string (info.param.name); });
