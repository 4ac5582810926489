#include "editor/toolkit/Messages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
constexpr const char* kTitle = "Tarvo2";

void showAlertLater (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, kTitle, message, "OK");
}
} // namespace

bool showMessage (const juce::String& message, bool withCancel)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
    {
        printMessage (message);
        return true;
    }
    if (! mm->isThisTheMessageThread())
    {
        // Waiting here for the message thread could deadlock a caller that holds a lock the
        // message thread needs: post the alert and confirm nothing.
        juce::MessageManager::callAsync ([message] { showAlertLater (message); });
        return ! withCancel;
    }
    if (withCancel)
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, kTitle, message, "OK", "Cancel",
                                                   nullptr, nullptr);
    showAlertLater (message);
    return true;
}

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
