/*
 * Takes milliseconds from the multimedia timer and ticks from the performance counter, whose rate
 * turns tick differences into seconds.
 */
#include "core/platform/PlatformClock.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_WINDOWS

 #include <windows.h>
 #include <mmsystem.h>

namespace PlatformClock
{
uint32_t milliseconds() noexcept { return (uint32_t) timeGetTime(); }

int64_t ticks() noexcept
{
    LARGE_INTEGER t;
    QueryPerformanceCounter (&t);
    return (int64_t) t.QuadPart;
}

int64_t ticksPerSecond() noexcept
{
    // Fixed at boot; read once.
    static const int64_t frequency = []
    {
        LARGE_INTEGER f;
        // A failed query or a zero rate becomes 1, so secondsBetween never divides by zero.
        return QueryPerformanceFrequency (&f) && f.QuadPart > 0 ? (int64_t) f.QuadPart : (int64_t) 1;
    }();
    return frequency;
}
} // namespace PlatformClock

#endif
