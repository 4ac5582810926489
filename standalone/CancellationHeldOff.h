#pragma once
// Runs a function with the calling thread's cancellation held off. A thread that another stops
// with an asynchronous pthread_cancel (libjack stops its process thread so) would otherwise
// unwind from wherever it was, and unwinding through code that may not throw ends the program.
// A cancel that arrives meanwhile takes effect as the state is restored, where the unwinding
// passes only this function and its callers. Not a destructor: one may not throw either.

#include <pthread.h>

#include <utility>

template <typename Fn>
void withCancellationHeldOff (Fn&& fn)
{
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);
    std::forward<Fn> (fn)();
    pthread_setcancelstate (previous, nullptr);
}
