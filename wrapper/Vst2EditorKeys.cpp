/*
 * Turns the host's key calls into JUCE key presses and hands them to the editor window's peer. The
 * window is found by comparing the desktop's components before and after the editor opens, so
 * beforeEditorOpens and afterEditorOpened have to bracket the opening. From then on keyDown
 * translates each key with toKeyPress, using the shift state that keyDown and keyUp keep between
 * calls, and reaches the window through onMessageThread.
 */
#include "wrapper/Vst2EditorKeys.h"

#include "editor/toolkit/TextEntry.h"

namespace Vst2EditorKeys
{
namespace
{
// Gives 0 for a virtual key without an entry here, such as vkClear or vkHelp; toKeyPress turns
// that into an invalid key press.
int keyCodeFor (int virtualKey)
{
    using K = juce::KeyPress;
    switch (virtualKey)
    {
        case vkBack: return K::backspaceKey;
        case vkTab: return K::tabKey;
        case vkReturn:
        case vkEnter: return K::returnKey;
        case vkEscape: return K::escapeKey;
        case vkSpace: return K::spaceKey;
        case vkEnd: return K::endKey;
        case vkHome: return K::homeKey;
        case vkLeft: return K::leftKey;
        case vkUp: return K::upKey;
        case vkRight: return K::rightKey;
        case vkDown: return K::downKey;
        case vkNext:
        case vkPageDown: return K::pageDownKey;
        case vkPageUp: return K::pageUpKey;
        case vkInsert: return K::insertKey;
        case vkDelete: return K::deleteKey;
        case vkMultiply: return K::numberPadMultiply;
        case vkAdd: return K::numberPadAdd;
        case vkSeparator: return K::numberPadSeparator;
        case vkSubtract: return K::numberPadSubtract;
        case vkDecimal: return K::numberPadDecimalPoint;
        case vkDivide: return K::numberPadDivide;
        case vkEquals: return '=';
        default: break;
    }
    // Relies on the digits being consecutive in both numberings: vkNumpad0 + 5 becomes numberPad0
    // + 5.
    if (virtualKey >= vkNumpad0 && virtualKey <= vkNumpad9)
        return K::numberPad0 + (virtualKey - vkNumpad0);
    if (virtualKey >= vkF1 && virtualKey <= vkF12)
        return K::F1Key + (virtualKey - vkF1);
    return 0;
}

/** The text a key types, where it types one. */
juce::juce_wchar textFor (int virtualKey)
{
    switch (virtualKey)
    {
        case vkSpace: return ' ';
        case vkEquals: return '=';
        case vkMultiply: return '*';
        case vkAdd: return '+';
        case vkSubtract: return '-';
        case vkDecimal: return '.';
        case vkDivide: return '/';
        default: break;
    }
    if (virtualKey >= vkNumpad0 && virtualKey <= vkNumpad9)
        return (juce::juce_wchar) ('0' + (virtualKey - vkNumpad0));
    return 0;
}

/** Runs f on the message thread's terms: directly there, else under the message-manager lock. */
template <typename Fn>
void onMessageThread (Fn&& f)
{
    // Without a message manager f is skipped, so callers must set their results to a sensible
    // default beforehand.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        f();
        return;
    }
    const juce::MessageManagerLock lock;
    if (lock.lockWasGained())
        f();
}
} // namespace

juce::KeyPress toKeyPress (int character, int virtualKey, int modifierFlags, bool shiftHeld)
{
    int modifiers = 0;
    if (shiftHeld || (modifierFlags & modShift) != 0)
        modifiers |= juce::ModifierKeys::shiftModifier;
    if ((modifierFlags & modAlternate) != 0)
        modifiers |= juce::ModifierKeys::altModifier;
    // Command and control both end up as JUCE's ctrl modifier.
    if ((modifierFlags & (modCommand | modControl)) != 0)
        modifiers |= juce::ModifierKeys::ctrlModifier;
    const bool shift = (modifiers & juce::ModifierKeys::shiftModifier) != 0;

    // A virtual key takes precedence: character is then ignored, even if the virtual key has no
    // JUCE equivalent.
    if (virtualKey != 0)
    {
        const int code = keyCodeFor (virtualKey);
        if (code == 0)
            return {};
        return juce::KeyPress (code, juce::ModifierKeys (modifiers), textFor (virtualKey));
    }
    if (character <= 0 || character > 0x10ffff)
        return {};

    // With shift, 'a' (97) gives text 'A' and code 65; without it, the text stays 'a' and the code
    // is still 65. Shift changes no other characters, so '1' remains '1'.
    auto text = (juce::juce_wchar) character;
    if (shift && text >= 'a' && text <= 'z')
        text = (juce::juce_wchar) (text - 'a' + 'A');
    // JUCE's key codes for letters are their capitals; every other character is its own code.
    const int code = (text >= 'a' && text <= 'z') ? (int) (text - 'a' + 'A') : (int) text;
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), text);
}

void Forwarder::beforeEditorOpens()
{
    // These pointers are only compared, never dereferenced, and afterEditorOpened drops them
    // again.
    desktopBefore.clear();
    onMessageThread ([this]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            desktopBefore.add (desktop.getComponent (i));
    });
}

void Forwarder::afterEditorOpened()
{
    onMessageThread ([this]
    {
        // The window JUCE's wrapper has just put on the desktop, inside the host's window.
        auto& desktop = juce::Desktop::getInstance();
        // Searches from the end of the desktop's list, so the last of several new components is
        // chosen. If there is none, window keeps its value.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); ! desktopBefore.contains (c))
            {
                window = c;
                break;
            }
    });
    desktopBefore.clear();
}

void Forwarder::editorClosed()
{
    window = nullptr;
    // The key-up may never arrive once the editor is gone; a shift left held would capitalise
    // letters in the next one.
    shiftHeld = false;
}

int Forwarder::keyDown (int character, int virtualKey, int modifierFlags)
{
    if (virtualKey == vkShift)
    {
        shiftHeld = true;
        return 1;
    }
    const auto key = toKeyPress (character, virtualKey, modifierFlags, shiftHeld);
    if (! key.isValid())
        return 0;
    // The space bar is the host's transport key unless text is being typed.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && ! isTextEntryActive())
        return 0;

    // Stays false, leaving the key with the host, if there is no message manager, lock, window or
    // peer.
    bool taken = false;
    onMessageThread ([&]
    {
        if (window == nullptr)
            return;
        if (auto* peer = window->getPeer())
        {
            // The result of handleKeyPress is not consulted: a key counts as taken once it reaches
            // the peer, even if no component uses it.
            peer->handleKeyPress (key);
            taken = true;
        }
    });
    return taken ? 1 : 0;
}

int Forwarder::keyUp (int virtualKey)
{
    if (virtualKey == vkShift)
        shiftHeld = false;
    return 1;
}
} // namespace Vst2EditorKeys
