#pragma once
// Thread creation for libjack that returns only once the new thread runs. libjack starts a
// thread, then gives it about a second to report itself started; on a busy machine a thread
// can wait longer than that for its first turn, and libjack then deletes the object the thread
// is about to use (its message thread: the program crashed inside libjack at start, with no
// window yet). With the wait here its second begins when the thread already runs.

#if defined (__linux__)
 #include <pthread.h>

using ThreadCreateFunction = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);

/** Creates the thread with `create` and returns its result once the thread has entered its
    start routine (at once when the creation fails). */
int startThreadOnceRunning (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                            void* argument, ThreadCreateFunction create);

/** startThreadOnceRunning() with pthread_create: the creator handed to libjack. */
int startJackThread (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*), void* argument);

#endif
