#include "engine/mox_simd.h"

#include <atomic>

namespace
{
bool detectAvx() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    // also checks that the operating system saves the wide registers
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

std::atomic<bool> avxAllowed { true };
} // namespace

namespace mox
{
bool avxSupported() noexcept
{
    static const bool supported = detectAvx();
    return supported;
}

bool useAvx() noexcept { return avxSupported() && avxAllowed.load (std::memory_order_relaxed); }

void allowAvx (bool allowed) noexcept { avxAllowed.store (allowed, std::memory_order_relaxed); }
} // namespace mox
