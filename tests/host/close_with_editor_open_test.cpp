// A host that closes an instance while its editor is still open, as hosts do when they close a
// session with plug-in windows open and take the windows down themselves: effClose without
// effEditClose first. Whether the host idled the editor on its main thread (the one that
// closes) or on a thread of its own that it stopped before closing, effClose must return, and
// nothing may be used after it is freed (run this under AddressSanitizer too). Ten instances one
// after another for each way, with and without effEditClose first.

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
struct CloseCase
{
    const char* name;
    bool idleOnOwnThread; // else on the thread that opens and closes
    bool editCloseFirst;
};

/** The editor idled about every 10 ms for a while (its first paints, its timers), on this thread
    or on a thread of the host's own that has ended when this returns. */
void idleFor (AEffect* effect, bool onOwnThread, int idles)
{
    auto idling = [effect, idles] {
        for (int i = 0; i < idles; ++i)
        {
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the idle timer's period: time by design
        }
    };
    if (onOwnThread)
        std::thread (idling).join();
    else
        idling();
}

/** One instance: made, its editor opened and idled, then closed as the case says. */
bool oneInstance (const CloseCase& c)
{
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    if (effect == nullptr)
    {
        ADD_FAILURE() << error;
        return false;
    }
    const auto window = openEditorInBareWindow (effect);
    idleFor (effect, c.idleOnOwnThread, 30);
    if (c.editCloseFirst)
        dispatch (effect, effEditClose);
    closePlugin (effect);
    // The host takes its window down after the plug-in is gone, as a closing session does.
    destroyBareWindow (window);
    return window != 0;
}
} // namespace

class CloseWithEditorOpenInHost : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P (CloseWithEditorOpenInHost, TenInstancesCloseOneAfterAnother)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const auto& c = GetParam();
    // An instance takes about a second on a busy machine; under an emulator 20 to 40 times as long.
    const int boundMs = tarvo2::test::scaledMs (60000 * tarvo2::test::emulatorFactor());

    std::atomic<int> done { 0 }, opened { 0 };
    auto host = std::async (std::launch::async, [&] {
        for (int round = 0; round < 10; ++round)
        {
            opened += oneInstance (c) ? 1 : 0;
            ++done;
        }
    });
    // A hang in effClose is the host's hang: the test ends in bounded time instead, once no
    // instance has closed for a long while (the hung thread cannot be joined).
    for (int last = -1, sinceMs = 0; host.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready;)
    {
        sinceMs = done.load() == last ? sinceMs + 100 : 0;
        last = done.load();
        if (sinceMs > boundMs)
        {
            ADD_FAILURE() << c.name << ": effClose did not return, after " << last << " instances closed";
            std::fflush (stdout);
            std::_Exit (1);
        }
    }
    EXPECT_EQ (opened.load(), 10) << "some instances had no editor";
}

INSTANTIATE_TEST_SUITE_P (
    IdleAndClose, CloseWithEditorOpenInHost,
    ::testing::Values (CloseCase { "IdleOnMainThread", false, false }, CloseCase { "IdleOnMainThreadEditCloseFirst", false, true },
                       CloseCase { "IdleOnOwnThread", true, false }, CloseCase { "IdleOnOwnThreadEditCloseFirst", true, true }),
    [] (const ::testing::TestParamInfo<CloseCase>& info) { return std::string (info.param.name); });
