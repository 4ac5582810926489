#include "engine/mox_utils.h"

#include <cstdlib>

namespace mox
{
void* alignedAlloc (std::size_t bytes) noexcept
{
    const std::size_t rounded = (bytes + 15u) & ~std::size_t (15u);
    return std::aligned_alloc (16, rounded == 0 ? 16 : rounded);
}

void alignedFree (void* p) noexcept { std::free (p); }
} // namespace mox
