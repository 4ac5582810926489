#pragma once
// Counts the heap allocations made on the calling thread, at the C library's malloc: the
// plug-in's C++ allocations and JUCE's direct malloc calls alike, inside the loaded .so too.

#include <cstddef>

class MallocScope
{
public:
    MallocScope();
    /** Allocations made on this thread since the scope opened. */
    std::size_t count() const;

private:
    std::size_t startCount;
};
