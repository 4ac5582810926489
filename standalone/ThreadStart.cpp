#include "standalone/ThreadStart.h"

#if defined (__linux__)
 #include <condition_variable>
 #include <mutex>

namespace
{
struct Start
{
    void* (*routine) (void*);
    void* argument;
    std::mutex lock;
    std::condition_variable ran;
    bool entered = false;
};

// The new thread's first frame. Nothing here may be cleaned up or be noexcept: libjack cancels
// its threads asynchronously, and their unwinding passes through here.
void* enter (void* p)
{
    auto* start = static_cast<Start*> (p);
    auto* const routine = start->routine;
    auto* const argument = start->argument;
    start->lock.lock();
    start->entered = true;
    start->ran.notify_one();
    start->lock.unlock(); // `start` is the creator's, and may be gone from here on
    return routine (argument);
}
} // namespace

int startThreadOnceRunning (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                            void* argument, ThreadCreateFunction create)
{
    Start start { routine, argument, {}, {}, false };
    const int result = create (thread, attributes, enter, &start);
    if (result != 0)
        return result;
    std::unique_lock<std::mutex> held (start.lock);
    start.ran.wait (held, [&] { return start.entered; });
    return 0;
}

int startJackThread (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*), void* argument)
{
    return startThreadOnceRunning (thread, attributes, routine, argument, pthread_create);
}

#endif
