#pragma once
// Counts heap allocations made on the calling thread while a scope is open.

#include <cstddef>

class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    /** Allocations made on this thread since the scope opened. */
    std::size_t count() const;

private:
    std::size_t startCount;
};
