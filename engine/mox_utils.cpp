/*
 * Allocates 16-byte aligned memory and filters samples that come from outside. Blocks must go back
 * through alignedFree, because the Windows allocator used here does not pair with free. The sample
 * copy runs four lanes at a time where SSE2 exists and leaves the remainder to a scalar helper
 * with the same results.
 */
#include "engine/mox_utils.h"

#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef _WIN32
 #include <malloc.h>
#endif

namespace mox
{
void* alignedAlloc (std::size_t bytes) noexcept
{
    if (bytes > std::numeric_limits<std::size_t>::max() - 15u)
        return nullptr; // rounding up would wrap to a tiny block
    // 20 bytes become 32, and 0 bytes still request 16 below.
    const std::size_t rounded = (bytes + 15u) & ~std::size_t (15u);
   #ifdef _WIN32
    // Windows' C runtime has no aligned_alloc; its aligned blocks go back through _aligned_free.
    return _aligned_malloc (rounded == 0 ? 16 : rounded, 16);
   #else
    return std::aligned_alloc (16, rounded == 0 ? 16 : rounded);
   #endif
}

float* alignedAllocFloats (std::uint64_t count) noexcept
{
    // Tested before the multiplication, which could otherwise wrap to a small size.
    if (count > (std::uint64_t) (std::numeric_limits<std::size_t>::max() / sizeof (float)))
        return nullptr;
    return static_cast<float*> (alignedAlloc ((std::size_t) count * sizeof (float)));
}

void alignedFree (void* p) noexcept
{
   #ifdef _WIN32
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}

namespace
{
inline float finiteInput (float x) noexcept
{
    // Written as a negation because NaN fails every comparison and would slip through the direct
    // test.
    if (! (std::fabs (x) <= std::numeric_limits<float>::max()))
        return 0.0f; // NaN or an infinity
    return x < -kInputLimit ? -kInputLimit : x > kInputLimit ? kInputLimit : x;
}
} // namespace

void copyFiniteInput (float* dst, const float* src, int count) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const __m128 hi = _mm_set1_ps (kInputLimit);
    const __m128 lo = _mm_set1_ps (-kInputLimit);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (src + i);
        // false for NaN and the infinities: those lanes become +0
        const __m128 finite = _mm_cmple_ps (_mm_and_ps (x, absMask), largest);
        const __m128 kept = _mm_and_ps (x, finite);
        // The cleared lanes are 0 and pass the clamp unchanged.
        _mm_storeu_ps (dst + i, _mm_min_ps (_mm_max_ps (kept, lo), hi));
    }
#endif
    for (; i < count; ++i)
        dst[i] = finiteInput (src[i]);
}
} // namespace mox
