// A host whose callback, called during an editor idle on a thread of the host's own, waits for the
// host's main thread (to pass the call on to its window code, as some hosts do), while that main
// thread asks for the editor's size (effEditGetRect). Neither may wait for the other for good:
// the plug-in's notifications from the idle (here the display update after a state load) must
// not keep the main thread out of the editor while the host holds them. The same holds whatever
// callbacks the process's other instances were made with (a scanner's beside the host's own, one
// per instance), and each instance's notifications reach its own callback.

#include "editor_host.h"
#include "message_queue_marker.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
/** What the host's callback and its main thread tell each other; made anew for each test. */
struct MainThreadHandOff
{
    std::atomic<std::thread::id> idleThread {};
    std::atomic<bool> waiting { false }, served { false }, gaveUp { false };
    std::atomic<int> waitMs { 10000 };
    std::atomic<int> notifications { 0 };
};
std::atomic<MainThreadHandOff*> handOff { nullptr };

bool isNotification (VstInt32 opcode)
{
    return opcode == audioMasterUpdateDisplay || opcode == audioMasterIOChanged || opcode == audioMasterAutomate
        || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit;
}

/** The host's callback: a notification on its idle thread waits until the main thread has taken
    it (at most waitMs, after which the host would have hung). */
VstIntPtr waitingHost (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    auto* h = handOff.load();
    if (h == nullptr || ! isNotification (opcode))
        return 0;
    ++h->notifications;
    if (std::this_thread::get_id() == h->idleThread.load() && ! h->served.load())
    {
        h->waiting = true;
        if (! eventually ([h] { return h->served.load(); }, h->waitMs.load()))
            h->gaveUp = true;
    }
    return 0;
}

/** The callback of another host in the same process (a scanner's): it only counts notifications. */
std::atomic<int> otherHostNotifications { 0 };
VstIntPtr otherHost (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (isNotification (opcode))
        ++otherHostNotifications;
    return 0;
}

/** Which instance of another callback the process holds while the waiting host's runs. */
enum class Other
{
    none,
    openBeside,
    madeAndClosedBefore
};

struct Case
{
    const char* name;
    Other other;
};

/** The case's name in the test's listing. */
[[maybe_unused]] void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

Chunk dubDelay()
{
    const auto program = bankProgram (readFile (factoryBankPath (TARVO2_SOURCE_DIR)), "Dub Delay");
    return program.empty() ? Chunk() : chunkOf (program);
}
} // namespace

class IdleCallbackInHost : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        handOff = &state;
        otherHostNotifications = 0;
    }
    void TearDown() override { handOff = nullptr; }

    MainThreadHandOff state;
};

TEST_P (IdleCallbackInHost, AnIdleWhoseCallbackWaitsForTheMainThreadDoesNotKeepItOutOfTheEditor)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const bool emulated = ! std::string (TARVO2_TEST_EMULATOR).empty();
    state.waitMs = emulated ? 100000 : 10000;
    const auto program = dubDelay();
    ASSERT_FALSE (program.empty());

    std::string error;
    AEffect* other = nullptr;
    if (GetParam().other != Other::none)
    {
        other = loadPlugin (TARVO2_VST_PATH, otherHost, 48000.0f, 256, error);
        ASSERT_NE (other, nullptr) << error;
        if (GetParam().other == Other::madeAndClosedBefore)
        {
            closePlugin (other);
            other = nullptr;
        }
    }

    AEffect* effect = loadPlugin (TARVO2_VST_PATH, waitingHost, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;

    // The editor, made and opened on the main thread: JUCE's own message thread stops, and the
    // idle thread runs JUCE's messages from now on.
    const auto window = openEditorInBareWindow (effect);
    ASSERT_NE (window, 0u) << "no editor";

    std::atomic<bool> idling { true };
    std::thread idler ([&] {
        state.idleThread = std::this_thread::get_id();
        while (idling.load())
        {
            dispatch (effect, effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // the host's idle timer: time by design
        }
    });

    // A load: its display update reaches the host from the idle thread, whose callback waits.
    setChunk (effect, program);
    EXPECT_TRUE (eventually ([this] { return state.waiting.load(); }, state.waitMs.load()))
        << "no notification reached the host from its idle thread";

    // Meanwhile the main thread asks for the editor's size, then takes the callback's call.
    const auto start = std::chrono::steady_clock::now();
    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    state.served = true;

    idling = false;
    idler.join();
    dispatch (effect, effEditClose);
    closePlugin (effect);
    destroyBareWindow (window);
    // A notification of this instance's sent to the other host would come from JUCE's message
    // thread, which runs again once the editor has gone: it has run since.
    EXPECT_TRUE (juceMessagesBeforeRan (program)) << "JUCE's message queue did not run after the close";

    EXPECT_NE (rect, nullptr);
    EXPECT_FALSE (state.gaveUp.load()) << "effEditGetRect waited " << tookMs
                                       << " ms for the idle, whose callback waited for it: a host would hang";
    EXPECT_EQ (otherHostNotifications.load(), 0) << "the other host was told of this instance's load";

    // The other instance's own load is told to its own host, not to this one.
    if (other != nullptr)
    {
        const int before = state.notifications.load();
        setChunk (other, program);
        EXPECT_TRUE (eventually ([] { return otherHostNotifications.load() > 0; }))
            << "the other instance's load never reached its host";
        EXPECT_EQ (state.notifications.load(), before) << "the other instance's load was told to this host";
        closePlugin (other);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Callbacks, IdleCallbackInHost,
    ::testing::Values (Case { "OnlyCallbackOfTheProcess", Other::none },
                       Case { "BesideAnInstanceOfAnotherCallback", Other::openBeside },
                       Case { "AfterAnInstanceOfAnotherCallbackClosed", Other::madeAndClosedBefore }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
