/*
 * Reads the monotonic clock afresh on each call and scales it to milliseconds or to nanosecond
 * ticks.
 */
#include "core/platform/PlatformClock.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if ! JUCE_WINDOWS

 #include <ctime>

namespace PlatformClock
{
namespace
{
timespec now() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return t;
}
} // namespace

uint32_t milliseconds() noexcept
{
    const auto t = now();
    // Summed in 64 bits, then cut to the low 32, which makes the wrap: 4294967 s and 296 ms give
    // 0.
    return (uint32_t) ((uint64_t) t.tv_sec * 1000u + (uint64_t) t.tv_nsec / 1000000u);
}

int64_t ticks() noexcept
{
    const auto t = now();
    return (int64_t) t.tv_sec * 1000000000 + (int64_t) t.tv_nsec;
}

int64_t ticksPerSecond() noexcept { return 1000000000; }
} // namespace PlatformClock

#endif
