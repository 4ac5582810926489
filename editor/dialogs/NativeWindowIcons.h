#pragma once
// The program's icon as the system itself keeps it. On Windows the icon is resource 101 of the
// program's own module, loaded at the system's large and small icon sizes (LoadImageA,
// GetSystemMetrics) and handed to the window with WM_SETICON (SendMessageA):
// NativeWindowIconsWindows.cpp. Linux keeps no icon resources; its windows are given a
// picture instead (NativeWindowIconsPosix.cpp answers that nothing was set).

#include <juce_gui_basics/juce_gui_basics.h>

namespace NativeWindowIcons
{
/** The icon resource's id in the program's module. */
constexpr int kIconResourceId = 101;

/** Sets the large and small icon of the native window (a window handle, or null) and returns
    the last answer of the window, or the small icon when there is no window; null when this
    system has no icon resource or it could not be loaded, and then nothing was set. */
void* apply (void* nativeWindow);

/** apply() on the component's native window; true when the icons were set. */
bool applyTo (juce::Component* window);
} // namespace NativeWindowIcons
