#include "engine/mox_simd.h"

#include <atomic>
#include <cstdlib>

namespace
{
bool detectAvx() noexcept
{
    // TARVO2_NO_AVX=1 in the environment keeps the baseline forms (to compare them in a host)
    const char* off = std::getenv ("TARVO2_NO_AVX");
    if (off != nullptr && off[0] != '\0' && off[0] != '0')
        return false;
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    // also checks that the operating system saves the wide registers
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

std::atomic<bool> avxAllowed { true };

// Detected as the library loads, not at the first use on an audio thread. Code that runs before
// (another library's static initialiser) reads false: the baseline forms, which always work.
const bool avxHere = detectAvx();
} // namespace

namespace mox
{
bool avxSupported() noexcept { return avxHere; }

bool useAvx() noexcept { return avxSupported() && avxAllowed.load (std::memory_order_relaxed); }

void allowAvx (bool allowed) noexcept { avxAllowed.store (allowed, std::memory_order_relaxed); }
} // namespace mox
