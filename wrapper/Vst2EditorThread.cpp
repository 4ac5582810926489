#if defined(__linux__) || defined(__FreeBSD__)
 // JUCE's stand-in for its message thread while a host drives the editor names JUCE's X11 layer.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "wrapper/Vst2EditorThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

 #include <atomic>
 #include <chrono>
 #include <mutex>
 #include <optional>
#endif

namespace Vst2EditorThread
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** Recursive: a host may call in again from a callback made inside the scope, on that thread. */
std::recursive_timed_mutex& scopeLock()
{
    static std::recursive_timed_mutex lock;
    return lock;
}

thread_local int idleDepth = 0;

/** Closes waiting for the thread inside the scope to leave it. */
std::atomic<int> closesWaiting { 0 };
/** Whether a request to end the modal windows waits in JUCE's queue: one at a time, so a thread
    inside that runs no messages (blocked in the host's callback) does not pile them up. */
std::atomic<bool> endRequestQueued { false };

/** How long a waiting close sleeps before it asks again: a modal loop runs JUCE's messages
    about every 20 ms. */
constexpr auto kCloseWaitSlice = std::chrono::milliseconds (20);

void endModalWindowsOnThisThread()
{
    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
}

/** Asks the thread inside the scope, through JUCE's queue, to end its modal windows. Its modal
    loops run JUCE's messages, and each returns once its window has left the modal state. */
void askTheThreadInsideToEndModalWindows()
{
    if (endRequestQueued.exchange (true))
        return;
    const bool posted = juce::MessageManager::callAsync ([] {
        endRequestQueued = false;
        if (closesWaiting.load() > 0)
            endModalWindowsOnThisThread();
    });
    if (! posted)
        endRequestQueued = false;
}
} // namespace

struct Scope::Held
{
    explicit Held (std::unique_lock<std::recursive_timed_mutex>&& l) : lock (std::move (l))
    {
        // Made after the lock is taken and gone before it is left. While one exists, JUCE's own
        // message thread is stopped; the last one to go starts it again.
        loop.emplace();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    std::unique_lock<std::recursive_timed_mutex> lock;
    std::optional<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> loop;
};

Scope::Scope (Entry entry) : idle (entry == Entry::idle)
{
    std::unique_lock<std::recursive_timed_mutex> lock (scopeLock(), std::defer_lock);
    switch (entry)
    {
        case Entry::wait:
            lock.lock();
            break;
        case Entry::waitEndingModalWindows:
            if (! lock.try_lock())
            {
                ++closesWaiting;
                do
                    askTheThreadInsideToEndModalWindows();
                while (! lock.try_lock_for (kCloseWaitSlice));
                --closesWaiting;
                // A request the thread inside left undelivered must not keep the next close
                // from asking: at worst two wait in the queue, and the second does nothing.
                endRequestQueued = false;
            }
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

void Scope::endModalWindows()
{
    if (held == nullptr)
        return;
    if (idleDepth > 0)
    {
        endModalWindowsOnThisThread();
        return;
    }
    // A dismissed window is deleted, and a modal loop's callback told, by a message; a message
    // delivered meanwhile may open another window, which the next round ends.
    for (int round = 0; round < 8; ++round)
    {
        endModalWindowsOnThisThread();
        (*held->loop)->processPendingEvents();
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        if (modal == nullptr || modal->getNumModalComponents() == 0)
            break;
    }
}

bool Scope::insideIdleCall() noexcept { return idleDepth > 0; }
#else
struct Scope::Held
{
};

Scope::Scope (Entry entry) : idle (entry == Entry::idle) {}
Scope::~Scope() {}
bool Scope::entered() const noexcept { return true; }
void Scope::endModalWindows() {}
bool Scope::insideIdleCall() noexcept { return false; }
#endif
} // namespace Vst2EditorThread
