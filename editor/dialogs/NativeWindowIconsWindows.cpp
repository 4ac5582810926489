/*
 * Loads the program's icon resource in two sizes and hands both to a window with WM_SETICON. Icons
 * loads the pair as it is constructed, and nothing is sent unless both loaded. apply() takes a raw
 * handle; applyTo() finds the handle through the component's peer.
 */
#include "editor/dialogs/NativeWindowIcons.h"

#if JUCE_WINDOWS

 #include "core/platform/OwnModuleWindows.h"

namespace NativeWindowIcons
{
namespace
{
HICON loadIcon (int widthMetric, int heightMetric)
{
    // Shared: the system keeps the icon for as long as the module is loaded; never destroyed here.
    return static_cast<HICON> (LoadImageA (PlatformModule::ownModule(), MAKEINTRESOURCEA (kIconResourceId),
                                           IMAGE_ICON, GetSystemMetrics (widthMetric),
                                           GetSystemMetrics (heightMetric), LR_SHARED));
}

struct Icons
{
    HICON big = loadIcon (SM_CXICON, SM_CYICON);
    HICON smallOne = loadIcon (SM_CXSMICON, SM_CYSMICON);

    bool loaded() const noexcept { return big != nullptr && smallOne != nullptr; }

    /** The window's answer to the second message. */
    LRESULT sendTo (HWND window) const
    {
        // The small icon goes last because its answer is the one returned.
        SendMessageA (window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM> (big));
        return SendMessageA (window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM> (smallOne));
    }
};
} // namespace

void* apply (void* nativeWindow)
{
    const Icons icons;
    if (! icons.loaded())
        return nullptr;
    if (nativeWindow == nullptr)
        return icons.smallOne;
    return reinterpret_cast<void*> (icons.sendTo (static_cast<HWND> (nativeWindow)));
}

bool applyTo (juce::Component* window)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;
    // apply()'s result would not do as the success sign: WM_SETICON answers with the previous
    // icon, which is null for a window that had none.
    const Icons icons;
    if (! icons.loaded())
        return false;
    icons.sendTo (static_cast<HWND> (peer->getNativeHandle()));
    return true;
}
} // namespace NativeWindowIcons

#endif
