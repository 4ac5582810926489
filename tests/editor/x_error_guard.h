#pragma once
// A bare X server runs no window manager, and JUCE then sends a few requests the server rejects
// (harmless, but Xlib's default handler ends the process). JUCE installs its own handler only
// inside an application object; tests that put windows on screen install this one instead.

#include <dlfcn.h>

inline void ignoreHarmlessXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    static bool installed = false;
    if (installed)
        return;
    installed = true;

    if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
