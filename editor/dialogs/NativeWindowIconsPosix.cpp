/*
 * Reports that no icon was set, whatever the window, so setWindowIcons() falls back to the
 * picture.
 */
#include "editor/dialogs/NativeWindowIcons.h"

#if ! JUCE_WINDOWS

namespace NativeWindowIcons
{
void* apply (void* nativeWindow)
{
    juce::ignoreUnused (nativeWindow);
    return nullptr;
}

bool applyTo (juce::Component* window)
{
    juce::ignoreUnused (window);
    return false;
}
} // namespace NativeWindowIcons

#endif
