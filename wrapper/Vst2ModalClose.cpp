#include "wrapper/Vst2ModalClose.h"

#include "editor/toolkit/ModalLoops.h"
#include "editor/toolkit/ModalOwners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
 #include <windows.h>

 #include <utility>
 #include <vector>

namespace juce
{
/** JUCE's hidden message window, which runs JUCE's own queue when it gets its message. */
extern HWND juce_messageWindowHandle;
} // namespace juce
#endif

namespace Vst2ModalClose
{
#if JUCE_WINDOWS
namespace
{
/** The message JUCE posts its message window for its queue (juce_win32_Messaging.cpp). */
constexpr UINT kJuceQueueMessage = WM_USER + 123;

struct Kept
{
    AEffect* effect;
    std::function<void()> close;
};

// Only the host's window thread, JUCE's message thread, touches these.
std::vector<Kept> kept;
UINT_PTR timer = 0;

/** Runs the closes kept for the instance (all of them for null), in the order they came. */
void runKept (AEffect* effect)
{
    std::vector<Kept> now;
    for (auto it = kept.begin(); it != kept.end();)
    {
        if (effect == nullptr || it->effect == effect)
        {
            now.push_back (std::move (*it));
            it = kept.erase (it);
        }
        else
        {
            ++it;
        }
    }
    for (auto& k : now)
        k.close();
}

/** The thread's timer, delivered by whichever loop runs the thread's messages: by the host's own
    once the modal loops have unwound. One delivered inside a loop (a new one opened meanwhile)
    leaves the closes for that loop's end. */
void CALLBACK carryOut (HWND, UINT, UINT_PTR id, DWORD)
{
    if (ModalLoops::runningOnThisThread())
        return;
    KillTimer (nullptr, id);
    if (id == timer)
        timer = 0;
    runKept (nullptr);
}

/** The last modal loop on this thread has returned, inside the code that opened it: the closes
    are carried out from the host's message loop, after that code has returned too. */
void unwound()
{
    if (kept.empty() || timer != 0)
        return;
    timer = SetTimer (nullptr, 0, USER_TIMER_MINIMUM, carryOut);
}

/** Keeps this module loaded until the process ends. */
void pinThisModule()
{
    static bool pinned = false;
    HMODULE module = nullptr;
    if (! pinned)
        pinned = GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     reinterpret_cast<LPCWSTR> (&pinThisModule), &module)
                 != 0;
}

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

bool putOff (AEffect* effect, const juce::Component* editorWindow, std::function<void()> close)
{
    if (! onMessageThread())
        return false;
    if (! ModalLoops::runningOnThisThread())
    {
        runKept (effect);
        return false;
    }
    pinThisModule();
    ModalLoops::setUnwoundHandler (unwound);
    kept.push_back ({ effect, std::move (close) });
    // Each loop returns once its window has left the modal state, when it next runs messages.
    ModalOwners::endModalWindowsOf (editorWindow);
    return true;
}

bool beforeEditorOpens (AEffect* effect)
{
    if (! onMessageThread())
        return true;
    for (const auto& k : kept)
        if (k.effect == effect)
        {
            if (ModalLoops::runningOnThisThread())
                return false;
            runKept (effect);
            break;
        }
    return true;
}

void endModalWindows (const juce::Component* editorWindow)
{
    if (! onMessageThread() || ModalLoops::runningOnThisThread())
        return;
    // A dismissed window is deleted, and a modal callback told, by a message of JUCE's queue; one
    // delivered meanwhile may open another window, which the next round ends.
    for (int round = 0; round < 8; ++round)
    {
        ModalOwners::endModalWindowsOf (editorWindow);
        if (juce::juce_messageWindowHandle != nullptr)
            SendMessageW (juce::juce_messageWindowHandle, kJuceQueueMessage, 0, 0);
        if (ModalOwners::modalWindowOf (editorWindow) == nullptr)
            break;
    }
}
#else
bool putOff (AEffect*, const juce::Component*, std::function<void()>) { return false; }
bool beforeEditorOpens (AEffect*) { return true; }
void endModalWindows (const juce::Component*) {}
#endif
} // namespace Vst2ModalClose
