#pragma once
// A wake-up that any thread may raise without a lock (the audio thread too), and that one
// waiting thread sleeps on without polling: a POSIX semaphore (WakeSignalPosix.cpp), a Windows
// auto-reset event (WakeSignalWindows.cpp; the C runtime's POSIX semaphore on Windows takes a
// lock in every post).

#include <juce_core/juce_core.h>

#include <cstddef>

class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    /** Lock-free and allocation-free. */
    void post() noexcept;
    /** Sleeps until posted; a post that came earlier returns at once. Extra posts are merged. */
    void wait() noexcept;

    /** Room for the system's own object (a sem_t, or an event handle). */
    static constexpr size_t kStorageBytes = 64;

private:
    alignas (std::max_align_t) unsigned char storage[kStorageBytes];

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
