// The creator handed to libjack returns only once the new thread runs: libjack gives a thread it
// started about a second to report, counted from the creator's return, and deletes what the
// thread works on when that runs out.
#include "standalone/ThreadStart.h"
#include "tests/support/thread_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace
{
// A creation whose thread gets its first turn only when the test lets it, as on a machine too
// busy to run it for a while.
struct SlowStart
{
    static inline std::atomic<bool> mayRun { false };
    static inline void* (*routine) (void*) = nullptr;
    static inline void* argument = nullptr;

    static void* waitThenRun (void*)
    {
        while (! mayRun.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the step between two looks, inside the wait
        return routine (argument);
    }

    static int create (pthread_t* thread, const pthread_attr_t* attributes, void* (*r) (void*), void* a)
    {
        routine = r;
        argument = a;
        return pthread_create (thread, attributes, waitThenRun, nullptr);
    }
};

void* markRan (void* ran)
{
    static_cast<std::atomic<bool>*> (ran)->store (true);
    return nullptr;
}

int refuse (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*) { return EAGAIN; }
} // namespace

TEST (ThreadStart, TheCreatorReturnsOnlyOnceTheNewThreadRuns)
{
    std::atomic<bool> ran { false }, returned { false };
    std::atomic<long> creatorId { 0 };
    pthread_t thread {};
    int result = -1;
    std::thread creator ([&]
    {
        creatorId = tarvo2::test::currentThreadId();
        result = startThreadOnceRunning (&thread, nullptr, markRan, &ran, SlowStart::create);
        returned = true;
    });

    // The creator waits for the thread, which has not had its turn yet.
    const bool waited = tarvo2::test::waitUntilBlocked ([&] { return creatorId.load(); });
    EXPECT_TRUE (waited && ! returned) << "the creator returned before its thread ran";

    SlowStart::mayRun = true;
    creator.join();
    EXPECT_EQ (result, 0);
    pthread_join (thread, nullptr);
    EXPECT_TRUE (ran);
}

TEST (ThreadStart, ACreationThatFailsIsReportedAtOnce)
{
    pthread_t thread {};
    std::atomic<bool> ran { false };
    EXPECT_EQ (startThreadOnceRunning (&thread, nullptr, markRan, &ran, refuse), EAGAIN);
    EXPECT_FALSE (ran);
}
