#pragma once
// The system's alerts, titled with the product name, and the pending-message helpers that let
// a sequence of steps keep its first problem and report it once at the end, as an alert while
// a window is open or on standard output where no window should appear.

#include <juce_core/juce_core.h>

#include <functional>

/** Shows an alert titled "Tarvo2" with OK, and Cancel too when withCancel.
    With Cancel it is a question: it returns true only when the user chose OK. Asked off the
    message thread, the question is shown there and the caller waits for the answer; it is
    answered false without being shown when it cannot be asked: no message manager, or the
    caller holds the message-manager lock (the message thread is waiting for it). A waiting
    juce::Thread that is told to stop gives up with false.
    Without Cancel it returns true at once and the alert appears on the message thread;
    without a message manager the text goes to standard output. */
bool showMessage (const juce::String& message, bool withCancel);

namespace juce
{
class AlertWindow;
}

/** Message thread: the alert showMessage shows without Cancel, on the screen now, and its window
    to keep: it deletes itself when the user closes it, and is closed with closeAlert. Null
    without a message manager (the text then goes to standard output). onClosed, when given, is
    called on the message thread once the alert has closed, with 1 when the user answered it
    (OK, Return or Escape) and 0 when it was closed otherwise (closeAlert, the windows closed with
    the editor); it is not called when no alert was opened. */
juce::AlertWindow* openAlert (const juce::String& message, std::function<void (int)> onClosed = {});

/** Message thread: the alert's text replaced, its window sized for the new text around the same
    centre, as a new alert of that text would be. */
void replaceAlertText (juce::AlertWindow& alert, const juce::String& message);

/** Message thread: closes the alert as its OK button does (it then deletes itself). */
void closeAlert (juce::AlertWindow& alert);

/** When pending holds text: shows it (showMessage without Cancel) if showAlert, else writes
    it and a line feed to standard output; then empties pending. */
void reportMessage (juce::String& pending, bool showAlert);

/** Stores the text only while pending is empty, so the first message of a sequence wins. */
void setMessageIfEmpty (juce::String& pending, const juce::String& text);

/** Empties pending. */
void clearMessage (juce::String& pending);

/** True when pending holds text. */
bool hasMessage (const juce::String& pending);

/** showMessage (message, false); returns 0. */
int alertMessage (const juce::String& message);

/** Writes the text and a line feed to standard output; returns 0. */
int printMessage (const juce::String& message);
