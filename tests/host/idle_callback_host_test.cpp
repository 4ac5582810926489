// A host whose callback, called during an editor idle on a thread of the host's own, waits for the
// host's main thread (to pass the call on to its window code, as some hosts do), while that main
// thread asks for the editor's size (effEditGetRect). Neither may wait for the other for good:
// the plug-in's notifications from the idle (here the display update after a state load) must
// not keep the main thread out of the editor while the host holds them.

#include "editor_host.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
/** What the host's callback and its main thread tell each other. */
struct MainThreadHandOff
{
    std::atomic<std::thread::id> idleThread {};
    std::atomic<bool> waiting { false }, served { false }, gaveUp { false };
    std::atomic<int> waitMs { 10000 };
} handOff;

/** The host's callback: a notification on its idle thread waits until the main thread has taken
    it (at most waitMs, after which the host would have hung). */
VstIntPtr waitingHost (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    const bool notification = opcode == audioMasterUpdateDisplay || opcode == audioMasterIOChanged
                           || opcode == audioMasterAutomate || opcode == audioMasterBeginEdit
                           || opcode == audioMasterEndEdit;
    if (notification && std::this_thread::get_id() == handOff.idleThread.load() && ! handOff.served.load())
    {
        handOff.waiting = true;
        if (! eventually ([] { return handOff.served.load(); }, handOff.waitMs.load()))
            handOff.gaveUp = true;
    }
    return 0;
}
} // namespace

TEST (IdleCallbackInHost, AnIdleWhoseCallbackWaitsForTheMainThreadDoesNotKeepItOutOfTheEditor)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const bool emulated = ! std::string (TARVO2_TEST_EMULATOR).empty();
    handOff.waitMs = emulated ? 100000 : 10000;

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, waitingHost, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    const auto program = bankProgram (readFile (factoryBankPath (TARVO2_SOURCE_DIR)), "Dub Delay");
    ASSERT_FALSE (program.empty());

    // The editor, made and opened on the main thread: JUCE's own message thread stops, and the
    // idle thread runs JUCE's messages from now on.
    const auto window = openEditorInBareWindow (effect);
    ASSERT_NE (window, 0u) << "no editor";

    std::atomic<bool> idling { true };
    std::thread idler ([&] {
        handOff.idleThread = std::this_thread::get_id();
        while (idling.load())
        {
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // A load: its display update reaches the host from the idle thread, whose callback waits.
    setChunk (effect, chunkOf (program));
    EXPECT_TRUE (eventually ([] { return handOff.waiting.load(); }, handOff.waitMs.load()))
        << "no notification reached the host from its idle thread";

    // Meanwhile the main thread asks for the editor's size, then takes the callback's call.
    const auto start = std::chrono::steady_clock::now();
    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    handOff.served = true;

    idling = false;
    idler.join();
    dispatch (effect, effEditClose);
    closePlugin (effect);
    destroyBareWindow (window);

    EXPECT_NE (rect, nullptr);
    EXPECT_FALSE (handOff.gaveUp.load()) << "effEditGetRect waited " << tookMs
                                         << " ms for the idle, whose callback waited for it: a host would hang";
}
