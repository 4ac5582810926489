#include "editor/toolkit/Messages.h"
#include "editor/toolkit/ModalLoops.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
constexpr const char* kTitle = "Tarvo2";
/** How often a thread waiting for an answer looks whether it should give up. */
constexpr int kWaitSliceMs = 20;

void showAlertLater (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, kTitle, message, "OK");
}

bool askOnMessageThread (const juce::String& message)
{
    const ModalLoops::Running loop;
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, kTitle, message, "OK", "Cancel",
                                               nullptr, nullptr);
}

/** A question asked for another thread: posted to the message thread, answered there, and
    waited for by the asking thread. Shared, so either side may be the last to let go. */
struct PendingQuestion
{
    juce::WaitableEvent answered;
    std::atomic<bool> answer { false };
    std::atomic<bool> abandoned { false };
};

/** Another thread's question: it waits for the user's answer on the message thread. It cannot
    be asked (false, nothing confirmed) when that thread holds the message-manager lock, since
    the message thread then waits for it; it gives up (false) when the message manager goes
    away or when the asking juce::Thread is told to stop before the answer came. */
bool askFromAnotherThread (juce::MessageManager& mm, const juce::String& message)
{
    if (mm.currentThreadHasLockedMessageManager())
        return false;

    auto question = std::make_shared<PendingQuestion>();
    const bool posted = juce::MessageManager::callAsync ([question, message]
                                                         {
                                                             if (question->abandoned.load())
                                                                 return;
                                                             question->answer.store (askOnMessageThread (message));
                                                             question->answered.signal();
                                                         });
    if (! posted)
        return false;

    auto* thread = juce::Thread::getCurrentThread();
    while (! question->answered.wait (kWaitSliceMs))
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
            || (thread != nullptr && thread->threadShouldExit()))
        {
            question->abandoned.store (true);
            return false;
        }
    }
    return question->answer.load();
}
} // namespace

bool showMessage (const juce::String& message, bool withCancel)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
    {
        // Nobody can be asked: a question is not confirmed.
        printMessage (message);
        return ! withCancel;
    }
    if (! mm->isThisTheMessageThread())
    {
        if (withCancel)
            return askFromAnotherThread (*mm, message);
        juce::MessageManager::callAsync ([message] { showAlertLater (message); });
        return true;
    }
    if (withCancel)
        return askOnMessageThread (message);
    showAlertLater (message);
    return true;
}

juce::AlertWindow* openAlert (const juce::String& message, std::function<void (int)> onClosed)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        printMessage (message);
        return nullptr;
    }
    // As JUCE's own asynchronous message box is made and shown, but with its window at hand.
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    auto* alert = lookAndFeel.createAlertWindow (kTitle, message, "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1,
                                                 nullptr);
    if (alert == nullptr)
        return nullptr;
    alert->enterModalState (true, onClosed ? juce::ModalCallbackFunction::create (std::move (onClosed)) : nullptr,
                            true);
    return alert;
}

void replaceAlertText (juce::AlertWindow& alert, const juce::String& message)
{
    alert.setMessage (message);
    // setMessage only ever grows the window; laying it out afresh fits it to the new text.
    alert.sendLookAndFeelChange();
}

void closeAlert (juce::AlertWindow& alert) { alert.exitModalState (0); }

void reportMessage (juce::String& pending, bool showAlert)
{
    if (pending.isEmpty())
        return;
    if (showAlert)
        showMessage (pending, false);
    else
        printMessage (pending);
    pending.clear();
}

void setMessageIfEmpty (juce::String& pending, const juce::String& text)
{
    if (pending.isEmpty())
        pending = text;
}

void clearMessage (juce::String& pending)
{
    pending.clear();
}

bool hasMessage (const juce::String& pending)
{
    return pending.isNotEmpty();
}

int alertMessage (const juce::String& message)
{
    showMessage (message, false);
    return 0;
}

int printMessage (const juce::String& message)
{
    std::printf ("%s\n", message.toRawUTF8());
    std::fflush (stdout);
    return 0;
}
