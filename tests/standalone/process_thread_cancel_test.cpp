// libjack stops a client's process thread with an asynchronous pthread_cancel and waits for it
// (jack_deactivate, jack_client_close). A process thread that is still inside the program's
// audio callback then, waiting for a lock inside code that may not throw, must not take the
// program down: the cancel has to wait until the callback has returned.
//
// The process thread is played here as libjack runs it: asynchronous cancellation, a loop that
// waits for the next cycle and runs the callback. The test runs in a child process, since the
// fault ends the whole process.
#include "standalone/CancellationHeldOff.h"
#include "tests/support/thread_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

struct ProcessThread
{
    std::mutex audioLock;                // what the callback waits for
    std::atomic<long> threadId { 0 };
    std::atomic<bool> inCallback { false };

    // A lock taken where nothing may throw, as the audio callbacks of JUCE and ours do.
    void waitForTheLock() noexcept
    {
        inCallback = true;
        std::lock_guard<std::mutex> held (audioLock);
        inCallback = false;
    }

    void cycle() { withCancellationHeldOff ([this] { waitForTheLock(); }); }

    static void* run (void* self)
    {
        auto& t = *static_cast<ProcessThread*> (self);
        pthread_setcanceltype (PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        t.threadId = tarvo2::test::currentThreadId();
        for (;;)
        {
            t.cycle();
            usleep (1000); // the next cycle
        }
        return nullptr;
    }
};

/** Whether the thread has a cancel signal still to take (glibc's, signal 32, below the real-time
    signals it leaves to programs). glibc sends it only to a thread that acts on a cancel at
    once; a thread holding cancellation off is only marked, and takes it when it restores. */
bool cancelSignalPending (long threadId)
{
    std::ifstream in ("/proc/self/task/" + std::to_string (threadId) + "/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("SigPnd:", 0) == 0)
            return (std::stoull (line.substr (7), nullptr, 16) >> 31 & 1) != 0;
    return false;
}

/** In the child: cancels the process thread while its callback waits, lets the callback go,
    and waits for the thread to end. Exit code 0 when the thread ended so; 2 to 5 when the
    scene could not be set or the join failed. */
[[noreturn]] void cancelWhileTheCallbackWaits()
{
    ProcessThread t;
    t.audioLock.lock();
    pthread_t thread {};
    if (pthread_create (&thread, nullptr, ProcessThread::run, &t) != 0)
        _exit (2);
    if (! tarvo2::test::waitUntilBlocked ([&] { return t.threadId.load(); }) || ! t.inCallback)
        _exit (3);

    pthread_cancel (thread);
    // Any cancel signal has been taken (without the hold the process has ended by now), and
    // the callback waits on.
    const auto end = std::chrono::steady_clock::now() + tarvo2::test::scaled (5000ms);
    while (cancelSignalPending (t.threadId) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (5ms); // the step between two looks, inside the wait
    if (! tarvo2::test::waitUntilBlocked ([&] { return t.threadId.load(); }))
        _exit (4);

    t.audioLock.unlock();
    // The thread never returns by itself, so its end is the cancel's. (glibc 2.36 leaves the
    // result null for a cancel taken as the state is restored, not PTHREAD_CANCELED.)
    _exit (pthread_join (thread, nullptr) == 0 ? 0 : 5);
}
} // namespace

TEST (ProcessThreadCancel, ACancelWhileTheCallbackWaitsForALockTakesEffectWhenItReturns)
{
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        cancelWhileTheCallbackWaits();

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_FALSE (WIFSIGNALED (status)) << "the child ended by signal " << WTERMSIG (status)
                                        << " (the cancel unwound through the callback)";
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
