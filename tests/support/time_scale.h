#pragma once
// The machine's time scale: how many times longer than on a quiet machine a test waits, at
// most, for an event (a window, a timer, a child process, a thread) before it counts it as
// missing. A wait ends as soon as its event comes, so a larger factor costs time only when the
// event never comes. tests/support/time_scale.sh computes the same factor for the scripts.
//
// TARVO2_TIME_SCALE (a whole number from 1 to 50), when set, is the factor. Otherwise it is
// 1 plus the load per core this process may run on, whole cores only: 1 on a quiet machine, 3
// on eight cores with a load of 16 (another build beside the tests), 6 on two cores with a load
// of 10. The load is the average of the last minute, or the tasks ready to run now when they
// are more. It is read again as each wait starts, so that the bounds of a test process grow
// with a machine that gets busier while it runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace tarvo2::test
{
inline int computeTimeScale()
{
    constexpr int kMaxScale = 50;
    if (const char* fixed = std::getenv ("TARVO2_TIME_SCALE"); fixed != nullptr && *fixed != '\0')
    {
        char* end = nullptr;
        const long value = std::strtol (fixed, &end, 10);
        if (*end == '\0' && value >= 1)
            return (int) std::min<long> (value, kMaxScale);
    }
    // The average of the last minute lags behind work that has just started; the tasks ready to
    // run now (less this one) tell of it at once.
    double load = 0.0;
    if (std::FILE* file = std::fopen ("/proc/loadavg", "r"))
    {
        double average = 0.0;
        int running = 0;
        if (std::fscanf (file, "%lf %*f %*f %d/", &average, &running) == 2)
            load = std::max (average, (double) (running - 1));
        else
            load = average;
        std::fclose (file);
    }
    int cores = (int) std::max (1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity (0, sizeof set, &set) == 0 && CPU_COUNT (&set) > 0)
        cores = CPU_COUNT (&set);
#endif
    return std::clamp (1 + (int) (load / cores), 1, kMaxScale);
}

/** The factor now: a wait takes it as it starts (a look at /proc/loadavg, no more). */
inline int timeScale() { return computeTimeScale(); }

/** A wait's upper bound on a quiet machine, in milliseconds, as long as it is on this one. */
inline int scaledMs (int quietMs) { return quietMs * timeScale(); }

inline std::chrono::milliseconds scaled (std::chrono::milliseconds quiet) { return quiet * timeScale(); }

// The emulator that runs a test program where the kernel cannot start it (QEMU's user mode for
// the 32-bit build, cmake/i386.cmake): its command line when the build gives one in
// TARVO2_TEST_EMULATOR, otherwise none. A test program's sources share one definition.
#ifdef TARVO2_TEST_EMULATOR
inline constexpr const char* kTestEmulator = TARVO2_TEST_EMULATOR;
#else
inline constexpr const char* kTestEmulator = "";
#endif

/** Whether this test program runs under an emulator. */
constexpr bool underEmulator() { return kTestEmulator[0] != '\0'; }

/** How many times longer than natively a wait for an event may take under the emulator, which
    runs the program 20 to 40 times slower: 40 there, 1 natively. It multiplies a bound on top of
    the machine's time scale, which tells of the load, not of the emulator. */
constexpr int emulatorFactor() { return underEmulator() ? 40 : 1; }
} // namespace tarvo2::test
