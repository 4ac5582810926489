// A test program that ends through std::terminate (an exception leaving a noexcept function, a
// joinable std::thread destroyed, a thread cancelled or ended while inside a noexcept function)
// prints the stack of the thread that called it first, then ends as it would have: a rare end
// on a busy machine then says where it came from. The frames are offsets into the binaries
// named (addr2line -f -C -e BINARY OFFSET).

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>

namespace
{
std::terminate_handler previousHandler = nullptr;

[[noreturn]] void printStackAndEnd()
{
    std::fputs ("std::terminate was called; the calling thread's stack:\n", stderr);
    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), 2);
    if (previousHandler != nullptr)
        previousHandler(); // prints what it knows (the exception, if any) and aborts
    std::abort();
}

const bool installed = []
{
    previousHandler = std::set_terminate (printStackAndEnd);
    return true;
}();
} // namespace
