#pragma once
// Whether a thread of this process is blocked (asleep in the kernel, waiting for a lock or an
// event), read from /proc. A test that checks that a thread waits for something first waits
// until the thread is blocked, instead of sleeping and supposing it got there by then.
#include "tests/support/time_scale.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tarvo2::test
{
/** The kernel's id of the calling thread. */
inline long currentThreadId() { return (long) syscall (SYS_gettid); }

/** The state letter of a /proc stat file (R running, S sleeping, D uninterruptible, Z ended but
    not yet reaped, ...); 0 when there is none. */
inline char stateLetter (const std::string& statPath)
{
    std::ifstream in (statPath);
    std::string line;
    if (! std::getline (in, line))
        return 0;
    const auto end = line.rfind (')'); // the name in parentheses may hold spaces
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : 0;
}

/** The state letter of a thread of this process; 0 once it has ended or when the id is 0. */
inline char threadState (long threadId)
{
    return threadId != 0 ? stateLetter ("/proc/self/task/" + std::to_string (threadId) + "/stat") : 0;
}

/** The state letter of a process; 0 once it has ended and was reaped. */
inline char processState (long processId)
{
    return processId > 0 ? stateLetter ("/proc/" + std::to_string (processId) + "/stat") : 0;
}

/** The ids of this process's children, running or ended and not yet reaped, from /proc (a
    child made by any of its threads has the process as its parent). */
inline std::set<long> childProcesses()
{
    std::set<long> found;
    const long self = (long) getpid();
    if (DIR* all = opendir ("/proc"))
    {
        while (const dirent* entry = readdir (all))
        {
            const long id = std::atol (entry->d_name);
            if (id <= 0)
                continue;
            std::ifstream in ("/proc/" + std::to_string (id) + "/stat");
            std::string line;
            if (! std::getline (in, line))
                continue;
            const auto end = line.rfind (')');
            long parent = 0;
            char state = 0;
            if (end != std::string::npos && std::sscanf (line.c_str() + end + 1, " %c %ld", &state, &parent) == 2
                && parent == self)
                found.insert (id);
        }
        closedir (all);
    }
    return found;
}

/** The id of a thread of this process with the given name (as the thread named itself, at most
    15 characters); 0 when none runs. */
inline long threadIdNamed (const std::string& name)
{
    long found = 0;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const dirent* entry = readdir (tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream in (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string comm;
            if (std::getline (in, comm) && comm == name)
            {
                found = std::stol (entry->d_name);
                break;
            }
        }
        closedir (tasks);
    }
    return found;
}

/** Waits until the thread whose id `threadId()` gives (0 until the thread has set it) has been
    asleep for several polls in a row, so a moment's wait on the way (a page, an allocator's
    lock) does not count; true then, false when it ended first or the time ran out (the limit on
    a quiet machine, times the machine's time scale). */
template <typename ThreadId>
bool waitUntilBlocked (ThreadId threadId, std::chrono::milliseconds limit = std::chrono::milliseconds (5000))
{
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + scaled (limit);
    bool started = false;
    int asleep = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        const char state = threadState (threadId());
        started = started || state != 0;
        if (started && state == 0)
            return false; // it ended without waiting
        asleep = state == 'S' ? asleep + 1 : 0;
        if (asleep >= 5)
            return true;
        std::this_thread::sleep_for (10ms); // the step between two looks, inside the wait
    }
    return false;
}
} // namespace tarvo2::test
