#include "malloc_counter.h"

// The host executable's malloc, calloc and realloc stand in for the C library's in every loaded
// object (the C library allows replacing them); they count and pass on to its own allocator, so
// free, memalign and the rest keep working unchanged.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

namespace
{
thread_local std::size_t allocations = 0;
}

extern "C" void* malloc (std::size_t size)
{
    ++allocations;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    ++allocations;
    return __libc_realloc (p, size);
}

MallocScope::MallocScope() : startCount (allocations) {}
std::size_t MallocScope::count() const { return allocations - startCount; }
