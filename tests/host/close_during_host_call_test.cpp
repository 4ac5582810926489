// A host that closes an instance on its main thread while the plug-in's notice from an editor
// idle (delivered once the idle has left JUCE, on the host's idle thread) is still in the host's
// callback: effClose returns without waiting for that callback (a host whose callback waits for
// its main thread, or for a lock the closing thread holds, would wait for itself), the callback
// returns into the plug-in without harm once the host lets it, and no call reaches the host for
// the instance after effClose has returned.

#include "editor_host.h"
#include "message_queue_marker.h"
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
struct HostSide
{
    std::atomic<std::thread::id> idleThread {};
    std::atomic<bool> inCallback { false }, release { false }, closeReturned { false };
    std::atomic<int> callsAfterClose { 0 }, closeReturnedDuringCall { 0 };
};
std::atomic<HostSide*> host { nullptr };

/** A notification on the idle thread stays in the callback until released. */
VstIntPtr slowHost (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    auto* h = host.load();
    if (h == nullptr)
        return 0;
    if (h->closeReturned.load())
        ++h->callsAfterClose;
    if (opcode == audioMasterUpdateDisplay && std::this_thread::get_id() == h->idleThread.load() && ! h->release.load())
    {
        h->inCallback = true;
        eventually ([h] { return h->release.load(); }, 20000);
        if (h->closeReturned.load())
            ++h->closeReturnedDuringCall;
        h->inCallback = false;
    }
    return 0;
}
} // namespace

TEST (CloseDuringHostCall, EffCloseReturnsWhileTheHostsCallbackIsUnderWayAndNoCallFollows)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    HostSide side;
    host = &side;
    const auto program = bankProgram (readFile (factoryBankPath (TARVO2_SOURCE_DIR)), "Dub Delay");
    ASSERT_FALSE (program.empty());

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, slowHost, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    const auto window = openEditorInBareWindow (effect);
    ASSERT_NE (window, 0u) << "no editor";

    std::atomic<bool> idling { true };
    std::thread idler ([&] {
        side.idleThread = std::this_thread::get_id();
        while (idling.load())
        {
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the host's idle timer: time by design
        }
    });

    // A load: its display update reaches the host from the idle thread, and stays there.
    setChunk (effect, chunkOf (program));
    ASSERT_TRUE (eventually ([&] { return side.inCallback.load(); }, 10000)) << "no display update reached the host";

    // The host stops idling (the tick under way is the one in the callback) and closes.
    idling = false;
    auto closing = std::async (std::launch::async, [&] {
        closePlugin (effect);
        side.closeReturned = true;
    });
    // effClose returns while the callback is still held.
    const bool returnedDuringCall =
        closing.wait_for (tarvo2::test::scaled (std::chrono::seconds (10))) == std::future_status::ready;
    const bool callbackStillHeld = side.inCallback.load();
    side.release = true;
    const bool returned = closing.wait_for (tarvo2::test::scaled (std::chrono::seconds (20))) == std::future_status::ready;
    if (! returned)
    {
        // The hung close cannot be joined: the test ends in bounded time instead.
        ADD_FAILURE() << "effClose did not return once the callback had";
        std::fflush (stdout);
        std::_Exit (1);
    }
    // The held callback comes back into the plug-in, which makes no call for the closed instance.
    ASSERT_TRUE (eventually ([&] { return ! side.inCallback.load(); }, 10000)) << "the held callback never returned";
    idler.join();
    destroyBareWindow (window);
    // A call for the closed instance would come from JUCE's message thread, which has run since.
    EXPECT_TRUE (juceMessagesBeforeRan (chunkOf (program))) << "JUCE's message queue did not run after the close";

    EXPECT_TRUE (returnedDuringCall) << "effClose waited for the host's callback under way on another thread";
    EXPECT_TRUE (callbackStillHeld);
    EXPECT_EQ (side.closeReturnedDuringCall.load(), 1) << "the callback was not under way when effClose returned";
    EXPECT_EQ (side.callsAfterClose.load(), 0) << "the host was called for the instance after effClose";
    host = nullptr;
}
