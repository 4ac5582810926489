/*
 * Wakes a waiting thread through a Win32 event whose handle is kept as raw bytes in the object's
 * storage and copied out for each use.
 */
#include "core/platform/WakeSignal.h"

#if JUCE_WINDOWS

 #include <cstring>
 #include <windows.h>

namespace
{
static_assert (sizeof (HANDLE) <= WakeSignal::kStorageBytes);

HANDLE eventIn (const unsigned char* storage) noexcept
{
    HANDLE h;
    // Copying the bytes needs no alignment of the storage, which a pointer cast would.
    std::memcpy (&h, storage, sizeof (h));
    return h;
}
} // namespace

WakeSignal::WakeSignal()
{
    // Auto-reset: a wait takes the signal, and posts that came meanwhile are one.
    const HANDLE h = CreateEventW (nullptr, FALSE, FALSE, nullptr);
    std::memcpy (storage, &h, sizeof (h));
}

WakeSignal::~WakeSignal()
{
    if (const HANDLE h = eventIn (storage))
        CloseHandle (h);
}

void WakeSignal::post() noexcept
{
    if (const HANDLE h = eventIn (storage))
        SetEvent (h);
}

void WakeSignal::wait() noexcept
{
    // When CreateEventW failed the stored handle is null, and wait returns at once instead of
    // blocking.
    if (const HANDLE h = eventIn (storage))
        WaitForSingleObject (h, INFINITE);
}

#endif
