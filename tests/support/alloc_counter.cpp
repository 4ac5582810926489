/*
 * Replaces the global new and delete operators so that allocations raise a counter, which
 * AllocationScope reads when it opens and again in count(), returning the difference. Deletes
 * leave the counter alone, so memory freed inside a scope still counts.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace
{
// One counter for each thread: a scope has to be read on the thread that opened it.
thread_local std::size_t allocations = 0;

void* counted (std::size_t size)
{
    ++allocations;
    // malloc may return null for size 0, which would look like a failure here.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAligned (std::size_t size, std::align_val_t al)
{
    ++allocations;
    const auto a = static_cast<std::size_t> (al);
    // The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 32.
    if (void* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

AllocationScope::AllocationScope() : startCount (allocations) {}
AllocationScope::~AllocationScope() = default;
std::size_t AllocationScope::count() const { return allocations - startCount; }

void* operator new (std::size_t size) { return counted (size); }
void* operator new[] (std::size_t size) { return counted (size); }
// Reports failure by returning null, where counted() would throw.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t al) { return countedAligned (size, al); }
void* operator new[] (std::size_t size, std::align_val_t al) { return countedAligned (size, al); }
// free takes memory from both malloc and aligned_alloc, so the delete forms can all be alike.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
