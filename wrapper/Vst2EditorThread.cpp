#if defined(__linux__) || defined(__FreeBSD__)
 // JUCE's stand-in for its message thread while a host drives the editor names JUCE's X11 layer.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "wrapper/Vst2EditorThread.h"

#include "editor/toolkit/ModalLoops.h"
#include "editor/toolkit/ModalOwners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

 #include <atomic>
 #include <chrono>
 #include <memory>
 #include <mutex>
 #include <optional>
 #include <thread>
#endif

namespace Vst2EditorThread
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** Recursive: a host may call in again from a callback made inside the scope, on that thread. */
std::recursive_mutex& scopeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

thread_local int idleDepth = 0;
/** How many scopes this thread holds. */
thread_local int heldDepth = 0;

/** How long a waiting close sleeps before it looks again: a modal loop runs JUCE's messages
    about every 20 ms. */
constexpr auto kCloseWaitSlice = std::chrono::milliseconds (20);

/** The scope's lock within the slice, taken with try_lock alone: a timed lock goes through
    pthread_mutex_clocklock, which ThreadSanitizer does not see, so it reported the scope's
    later unlock as one by a wrong thread and lost the order the lock gives. */
bool tryLockWithin (std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds slice)
{
    const auto end = std::chrono::steady_clock::now() + slice;
    while (! lock.try_lock())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** A close handed to the thread inside the scope. Whoever moves it out of `idle` or `queued`
    first runs it (the thread inside) or takes it back (the closing thread, once it holds the
    scope itself); the closing thread only returns once it is done or taken back, so `close` is
    never run after that. */
struct HandedClose
{
    enum State
    {
        idle,
        queued,
        running,
        done,
        takenBack
    };
    std::atomic<int> state { idle };
    const std::function<bool (Scope&)>* close = nullptr;
};
} // namespace

struct Scope::Held
{
    explicit Held (std::unique_lock<std::recursive_mutex>&& l) : lock (std::move (l))
    {
        // Made after the lock is taken and gone before it is left. While one exists, JUCE's own
        // message thread is stopped; the last one to go starts it again.
        loop.emplace();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ++heldDepth;
    }

    ~Held() { --heldDepth; }

    std::unique_lock<std::recursive_mutex> lock;
    std::optional<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> loop;
};

Scope::Scope (Entry entry) : idle (entry == Entry::idle)
{
    std::unique_lock<std::recursive_mutex> lock (scopeLock(), std::defer_lock);
    switch (entry)
    {
        case Entry::wait:
            lock.lock();
            break;
        case Entry::ifFree:
        case Entry::idle:
            lock.try_lock();
            break;
    }
    if (! lock.owns_lock())
        return;
    held = new Held (std::move (lock));
    if (idle)
        ++idleDepth;
}

Scope::~Scope()
{
    if (held == nullptr)
        return;
    if (idle)
        --idleDepth;
    delete held;
}

bool Scope::entered() const noexcept { return held != nullptr; }

void Scope::endModalWindows (const juce::Component* editorWindow)
{
    if (held == nullptr)
        return;
    if (ModalLoops::runningForOnThisThread (editorWindow))
    {
        ModalOwners::endModalWindowsOf (editorWindow);
        return;
    }
    // A dismissed window is deleted, and a modal loop's callback told, by a message; a message
    // delivered meanwhile may open another window, which the next round ends.
    for (int round = 0; round < 8; ++round)
    {
        ModalOwners::endModalWindowsOf (editorWindow);
        (*held->loop)->processPendingEvents();
        if (ModalOwners::modalWindowOf (editorWindow) == nullptr)
            break;
    }
}

namespace
{
/** Posts the close to JUCE's queue, unless it waits there already: a thread inside that runs no
    messages (blocked in the host's callback) does not pile them up. */
void hand (const std::shared_ptr<HandedClose>& handed)
{
    int expected = HandedClose::idle;
    if (! handed->state.compare_exchange_strong (expected, HandedClose::queued))
        return;
    const bool posted = juce::MessageManager::callAsync ([handed] {
        // Only a thread inside the scope runs it: JUCE's own message thread, started again once
        // the scope is left, leaves it to the closing thread.
        int queued = HandedClose::queued;
        if (heldDepth == 0)
        {
            handed->state.compare_exchange_strong (queued, HandedClose::idle);
            return;
        }
        if (! handed->state.compare_exchange_strong (queued, HandedClose::running))
            return;
        Scope scope (Scope::Entry::wait); // this thread's already: enters at once
        const bool ran = (*handed->close) (scope);
        handed->state = ran ? HandedClose::done : HandedClose::idle;
    });
    if (! posted)
    {
        int queued = HandedClose::queued;
        handed->state.compare_exchange_strong (queued, HandedClose::idle);
    }
}
} // namespace

void Scope::runInScope (const std::function<bool (Scope&)>& close)
{
    std::unique_lock<std::recursive_mutex> lock (scopeLock(), std::try_to_lock);
    if (! lock.owns_lock())
    {
        auto handed = std::make_shared<HandedClose>();
        handed->close = &close;
        for (;;)
        {
            if (handed->state.load() == HandedClose::done)
                return;
            hand (handed);
            if (tryLockWithin (lock, kCloseWaitSlice))
            {
                // The thread inside has left: the close is this thread's unless it already ran.
                int expected = HandedClose::idle;
                if (handed->state.compare_exchange_strong (expected, HandedClose::takenBack))
                    break;
                expected = HandedClose::queued;
                if (handed->state.compare_exchange_strong (expected, HandedClose::takenBack))
                    break;
                return; // done
            }
        }
    }
    Scope scope (Entry::wait); // entered at once: this thread holds the lock
    lock.unlock();
    close (scope);
}

bool Scope::insideIdleCall() noexcept { return idleDepth > 0; }
#else
struct Scope::Held
{
};

Scope::Scope (Entry entry) : idle (entry == Entry::idle) {}
Scope::~Scope() {}
bool Scope::entered() const noexcept { return true; }
void Scope::endModalWindows (const juce::Component*) {}

void Scope::runInScope (const std::function<bool (Scope&)>& close)
{
    Scope scope (Entry::wait);
    close (scope);
}
bool Scope::insideIdleCall() noexcept { return false; }
#endif
} // namespace Vst2EditorThread
