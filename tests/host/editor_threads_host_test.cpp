// The editor made, opened and closed by a host whose effEditIdle runs on a timer thread of its own
// the whole time, as some hosts do. The host's main thread asks for the editor's size
// (effEditGetRect, which makes the editor), opens it in a window of its own (effEditOpen), asks
// for the size again as many hosts do, and closes it (effEditClose), over and over, while the
// idle thread keeps running JUCE's messages: the editors' timers and the core's change messages,
// which read the program under the preset store's lock.

#include "editor_host.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
/** The editor's size as effEditGetRect gives it; false when there is none. */
bool editorSize (AEffect* effect, int& width, int& height)
{
    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

/** One round of the host's main thread: size, window, open, a moment shown, size, close. The
    moment is time by design: rounds of different lengths meet the idle thread at different
    points of its work. */
bool openAndClose (AEffect* effect, int shownMs)
{
    const auto window = openEditorInBareWindow (effect);
    if (window == 0)
        return false;
    std::this_thread::sleep_for (std::chrono::milliseconds (shownMs)); // how long the editor shows: by design
    int width = 0, height = 0;
    const bool sized = editorSize (effect, width, height);
    dispatch (effect, effEditClose);
    destroyBareWindow (window);
    return sized;
}
} // namespace

// A hundred rounds; ten under an emulator (the 32-bit build where the kernel cannot start it),
// where a round takes 20 to 40 times as long.
TEST (EditorThreadsInHost, OpeningAndClosingWhileTheHostIdlesOnItsOwnThreadNeverHangs)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;

    std::atomic<bool> idling { true };
    // The host's idle timer, at uneven intervals of a few milliseconds.
    std::thread idler ([&] {
        for (int tick = 0; idling.load(); ++tick)
        {
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (2 + tick % 9)); // the idle timer: time by design
        }
    });

    const int rounds = tarvo2::test::underEmulator() ? 10 : 100;
    std::atomic<int> done { 0 }, good { 0 };
    auto host = std::async (std::launch::async, [&] {
        for (int round = 0; round < rounds; ++round)
        {
            good += openAndClose (effect, (round * 7) % 40) ? 1 : 0;
            ++done;
        }
    });
    // A hang here would be the host's hang: the test fails in bounded time instead, once no round
    // has ended for two minutes (the hung threads cannot be joined).
    for (int last = -1, sinceMs = 0; host.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready;)
    {
        sinceMs = done.load() == last ? sinceMs + 100 : 0;
        last = done.load();
        if (sinceMs > tarvo2::test::scaledMs (120000))
        {
            ADD_FAILURE() << "the host's main thread and its idle thread hung in the editor after " << last
                          << " rounds";
            std::fflush (stdout);
            std::_Exit (1);
        }
    }
    EXPECT_EQ (good.load(), rounds) << "some rounds had no editor";

    idling = false;
    idler.join();
    closePlugin (effect);
}
