#include "engine/mox_utils.h"

#include <cstdlib>

#ifdef _WIN32
 #include <malloc.h>
#endif

namespace mox
{
void* alignedAlloc (std::size_t bytes) noexcept
{
    const std::size_t rounded = (bytes + 15u) & ~std::size_t (15u);
   #ifdef _WIN32
    // Windows' C runtime has no aligned_alloc; its aligned blocks go back through _aligned_free.
    return _aligned_malloc (rounded == 0 ? 16 : rounded, 16);
   #else
    return std::aligned_alloc (16, rounded == 0 ? 16 : rounded);
   #endif
}

void alignedFree (void* p) noexcept
{
   #ifdef _WIN32
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}
} // namespace mox
