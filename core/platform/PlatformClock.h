#pragma once
// The program's own clocks. Windows: timeGetTime for milliseconds, QueryPerformanceCounter and
// QueryPerformanceFrequency for fine time (PlatformClockWindows.cpp); POSIX: the monotonic
// clock for both (PlatformClockPosix.cpp). Any thread, the audio thread included: no lock, no
// allocation, no system call that can block.

#include <cstdint>

namespace PlatformClock
{
/** Milliseconds since some fixed moment, wrapping around after about 49.7 days (compare
    differences, never absolute values). */
uint32_t milliseconds() noexcept;

/** The fine counter: ticks since some fixed moment, never going back. */
int64_t ticks() noexcept;

/** Ticks in one second (fixed while the program runs). */
int64_t ticksPerSecond() noexcept;

/** Seconds between two readings of ticks(). */
inline double secondsBetween (int64_t start, int64_t end) noexcept
{
    return (double) (end - start) / (double) ticksPerSecond();
}
} // namespace PlatformClock
